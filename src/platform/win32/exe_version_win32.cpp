/*
 * Reads the fixed version block of an executable's version resource into a VsFixedFileInfo,
 * returning false and leaving info zeroed whenever any step fails.
 */
#include "platform/win32/windows_api.h"
// After windows.h, which it needs.
#include <winver.h>

#include <cstring>
#include <vector>

#include "platform/exe_version.h"
#include "platform/win32/wide.h"

namespace kestrow::platform {

bool GetFileVersion(const std::string& FileName, VsFixedFileInfo& info) {
    // Reset first, so each false return below leaves a zeroed record.
    info = VsFixedFileInfo{};
    const std::wstring path = win32::Wide(FileName);
    DWORD handle = 0;
    const DWORD size = ::GetFileVersionInfoSizeW(path.c_str(), &handle);
    if (size == 0)
        return false;
    std::vector<unsigned char> block(size);
    if (!::GetFileVersionInfoW(path.c_str(), 0, size, block.data()))
        return false;
    void* fixed = nullptr;
    UINT length = 0;
    // The "\\" query asks for the root block; its length is checked before copying, so a short
    // block is never read past its end.
    if (!::VerQueryValueW(block.data(), L"\\", &fixed, &length) || fixed == nullptr ||
        length < sizeof(VsFixedFileInfo)) {
        return false;
    }
    VsFixedFileInfo found{};
    std::memcpy(&found, fixed, sizeof found);
    // A block whose signature does not match is rejected, and info keeps its zeroed state.
    if (found.dwSignature != kFixedFileInfoSignature)
        return false;
    info = found;
    return true;
}

}  // namespace kestrow::platform
