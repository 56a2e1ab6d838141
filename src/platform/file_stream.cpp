/*
 * Read, Write and Seek forward to the raw handle calls; ReadBuffer and WriteWholeFile add
 * all-or-nothing rules on top of them.
 */
#include "platform/file_stream.h"
#include "platform/error.h"
#include "platform/files.h"

namespace kestrow::platform {

std::int64_t FileStream::Read(void* buffer, std::int64_t count) {
    return RawRead(buffer, count);
}

std::int64_t FileStream::Write(const void* buffer, std::int64_t count) {
    return RawWrite(buffer, count);
}

std::int64_t FileStream::Seek(std::int64_t offset, SeekOrigin origin) {
    return RawSeek(offset, origin);
}

void FileStream::ReadBuffer(void* buffer, std::int64_t count) {
    // A zero count skips the read; any short read, end of file included, raises.
    if (count != 0 && Read(buffer, count) != count)
        throw EReadError("Stream read error");
}

void WriteWholeFile(const std::string& path, std::string_view bytes) {
    // out lives inside the try, so its destructor closes the file before the handler deletes it
    // and rethrows the original error.
    try {
        FileStream out(path, OpenMode::Create, ShareMode::DenyWrite);
        out.Write(bytes.data(), static_cast<std::int64_t>(bytes.size()));
    } catch (...) {
        // Half an executable or half a script must never be run by mistake.
        DeleteFile(path);
        throw;
    }
}

}  // namespace kestrow::platform
