#include "platform/file_stream.h"
#include "platform/files.h"

namespace kestrow::platform {

void WriteWholeFile(const std::string& path, std::string_view bytes) {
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
