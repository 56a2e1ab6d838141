/*
 * Opens the path read-only, refuses anything fstat does not show as a regular file, and hands the
 * open descriptor to whole_file::ReadCapped through a read callback, so the size cap and chunked
 * reading are shared with the other host. Opening and each read retry on EINTR, and UniqueFd
 * closes the descriptor on return or throw.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/error.h"
#include "platform/posix/unique_fd.h"
#include "platform/whole_file.h"
#include "platform/whole_file_capped.h"

namespace kestrow::platform {

std::string ReadWholeRegularFile(const std::string& path, std::size_t cap, Links links) {
    // O_NONBLOCK: opening a FIFO must not wait for a writer; it is refused
    // below like any other file that is not regular.
    const int flags =
        O_RDONLY | O_CLOEXEC | O_NONBLOCK | (links == Links::kRefuse ? O_NOFOLLOW : 0);
    UniqueFd fd;
    do {
        fd = UniqueFd(::open(path.c_str(), flags));
    } while (fd.get() < 0 && errno == EINTR);
    if (fd.get() < 0) {
        // With O_NOFOLLOW, ELOOP means the last component is a symbolic link, which is reported as
        // not a regular file rather than as a failed open.
        if (errno == ELOOP && links == Links::kRefuse)
            whole_file::RefuseNotRegular(path);
        throw EFOpenError("Cannot open file \"" + path + "\". " + SystemErrorMessage(errno));
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
        whole_file::RefuseNotRegular(path);
    return whole_file::ReadCapped(
        path, cap, static_cast<std::uint64_t>(st.st_size),
        [&](char* buffer, std::size_t count) -> std::size_t {
            for (;;) {
                const ssize_t n = ::read(fd.get(), buffer, count);
                if (n >= 0)
                    return static_cast<std::size_t>(n);
                if (errno != EINTR)
                    throw EReadError("Stream read error: " + SystemErrorMessage(errno));
            }
        });
}

}  // namespace kestrow::platform
