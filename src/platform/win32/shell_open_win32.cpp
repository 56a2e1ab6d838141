/*
 * Opens a file, folder or link with its associated program through ShellExecuteW's open verb.
 */
#include "platform/win32/windows_api.h"
// After windows.h, which it needs.
#include <shellapi.h>

#include <cstdint>

#include "platform/shell_open.h"
#include "platform/win32/wide.h"

namespace kestrow::platform {

bool ShellOpen(const std::string& target) {
    const HINSTANCE result = ::ShellExecuteW(nullptr, L"open", win32::Wide(target).c_str(), nullptr,
                                             nullptr, SW_SHOWNORMAL);
    // A result above 32 means success; 32 or less is an error code.
    return reinterpret_cast<std::intptr_t>(result) > 32;
}

}  // namespace kestrow::platform
