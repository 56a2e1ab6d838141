/*
 * Implements FileStream on POSIX descriptors. The constructor opens with flags chosen by OpenMode
 * and refuses directories. The raw read, write and seek calls loop over the system calls, retry on
 * EINTR and turn other errors into the stream exception types. The object owns the descriptor, and
 * the destructor closes it. The share mode has no effect here.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/error.h"
#include "platform/file_stream.h"

namespace kestrow::platform {
namespace {

// Create truncates an existing file, while OpenOrCreate keeps its bytes; both open read-write. The
// final return is reached only for a value outside the listed modes.
int OpenFlags(OpenMode mode) {
    switch (mode) {
        case OpenMode::Read:
            return O_RDONLY;
        case OpenMode::ReadWrite:
            return O_RDWR;
        case OpenMode::OpenOrCreate:
            return O_RDWR | O_CREAT;
        case OpenMode::Create:
            return O_RDWR | O_CREAT | O_TRUNC;
    }
    return O_RDONLY;
}

}  // namespace

FileStream::FileStream(const std::string& path, OpenMode mode, ShareMode /*share: none on POSIX*/)
    : path_(path) {
    do {
        // O_CLOEXEC keeps the descriptor out of spawned children. The 0644 mode applies only when
        // the file is created, and the process umask still narrows it.
        handle_ = ::open(path.c_str(), OpenFlags(mode) | O_CLOEXEC, 0644);
    } while (handle_ < 0 && errno == EINTR);
    if (handle_ < 0) {
        const std::string reason = SystemErrorMessage(errno);
        if (mode == OpenMode::Create) {
            throw EFCreateError("Cannot create file \"" + path + "\". " + reason);
        }
        throw EFOpenError("Cannot open file \"" + path + "\". " + reason);
    }
    // A directory opens read-only on POSIX; it is not a file stream.
    struct stat st {};
    if (fstat(handle_, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(handle_);
        handle_ = -1;
        const std::string reason = SystemErrorMessage(EISDIR);
        if (mode == OpenMode::Create) {
            throw EFCreateError("Cannot create file \"" + path + "\". " + reason);
        }
        throw EFOpenError("Cannot open file \"" + path + "\". " + reason);
    }
}

FileStream::~FileStream() {
    if (handle_ >= 0)
        ::close(handle_);
}

std::int64_t FileStream::RawRead(void* buffer, std::int64_t count) {
    auto* out = static_cast<char*>(buffer);
    std::int64_t done = 0;
    // A short read is continued until count bytes arrive. Only end of file (n == 0) stops the loop
    // early, so the result is below count only at end of file.
    while (done < count) {
        ssize_t n = ::read(handle_, out + done, static_cast<size_t>(count - done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw EReadError("Stream read error: " + SystemErrorMessage(errno));
        }
        if (n == 0)
            break;
        done += n;
    }
    return done;
}

std::int64_t FileStream::RawWrite(const void* buffer, std::int64_t count) {
    auto* in = static_cast<const char*>(buffer);
    std::int64_t done = 0;
    while (done < count) {
        ssize_t n = ::write(handle_, in + done, static_cast<size_t>(count - done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw EWriteError("Stream write error: " + SystemErrorMessage(errno));
        }
        // A regular file that takes nothing without an error would loop for ever.
        if (n == 0)
            throw EWriteError("Stream write error: the file system took no bytes");
        done += n;
    }
    return done;
}

std::int64_t FileStream::RawSeek(std::int64_t offset, SeekOrigin origin) {
    // The return value is the new position measured from the file's start, whatever origin was
    // used.
    int whence = origin == SeekOrigin::Begin     ? SEEK_SET
                 : origin == SeekOrigin::Current ? SEEK_CUR
                                                 : SEEK_END;
    off_t pos = ::lseek(handle_, static_cast<off_t>(offset), whence);
    if (pos < 0)
        throw EStreamError("Seek error: " + SystemErrorMessage(errno));
    return static_cast<std::int64_t>(pos);
}

std::int64_t FileStream::Size() const {
    struct stat st {};
    if (fstat(handle_, &st) != 0)
        throw EStreamError("Stream size error: " + SystemErrorMessage(errno));
    return static_cast<std::int64_t>(st.st_size);
}

// An offset and length of 0 cover the whole file. The result is discarded because the advice only
// tunes read-ahead and changes no data.
void FileStream::Advise(AccessHint hint) {
    (void)posix_fadvise(handle_, 0, 0,
                        hint == AccessHint::Sequential ? POSIX_FADV_SEQUENTIAL : POSIX_FADV_NORMAL);
}

}  // namespace kestrow::platform
