/*
 * Holds the refusals and the capped read loop shared by each host's ReadWholeRegularFile.
 * ReadCapped sizes its buffer from the size seen at open, then keeps calling the host's read
 * callback until it returns 0, so a file that changed since then is still read to its end, though
 * never past cap.
 */
#include <algorithm>

#include "platform/error.h"
#include "platform/whole_file_capped.h"

namespace kestrow::platform::whole_file {
namespace {

constexpr std::size_t kChunk = 64 * 1024;

[[noreturn]] void RefuseTooLarge(const std::string& path, std::size_t cap) {
    throw EFOpenError("Cannot open file \"" + path + "\". It is larger than " +
                      std::to_string(cap) + " bytes.");
}

}  // namespace

void RefuseNotRegular(const std::string& path) {
    throw EFOpenError("Cannot open file \"" + path + "\". It is not a regular file.");
}

std::string ReadCapped(const std::string& path, std::size_t cap, std::uint64_t size,
                       const std::function<std::size_t(char*, std::size_t)>& read) {
    if (size > cap)
        RefuseTooLarge(path, cap);
    std::string bytes(static_cast<std::size_t>(size), '\0');
    std::size_t done = 0;
    for (;;) {
        if (done == bytes.size()) {
            // done exceeds cap only once the buffer has grown to cap + 1 and filled; with cap 10
            // and size 10, the buffer grows to 11 and one more byte refuses the file.
            if (done > cap)
                RefuseTooLarge(path, cap);
            // Room past the size: the end shows as a read of nothing, growth
            // as more.
            bytes.resize(std::min(done + kChunk, cap + 1));
        }
        const std::size_t n = read(bytes.data() + done, std::min(bytes.size() - done, kChunk));
        if (n == 0)
            break;
        done += n;
    }
    bytes.resize(done);
    return bytes;
}

}  // namespace kestrow::platform::whole_file
