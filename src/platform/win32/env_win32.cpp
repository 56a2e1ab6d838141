/*
 * Reads and sets environment variables and finds the user's folders, the temp and current
 * directories and the executable's path through the Windows wide-character calls, converting each
 * text to and from UTF-8. An environment value is preferred where one is read, with the shell's
 * known folder as the fallback; a failed lookup gives an empty string, or "." with a separator for
 * the temp and current directories.
 */
#include <shlobj.h>
#include "platform/win32/windows_api.h"

#include <vector>

#include "platform/env.h"
#include "platform/win32/wide.h"

namespace kestrow::platform {
namespace {

std::string KnownFolder(int csidl) {
    wchar_t buffer[MAX_PATH] = {};
    if (FAILED(::SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, buffer)))
        return {};
    return WithoutTrailingSeparator(win32::Narrow(buffer));
}

}  // namespace

std::string GetEnv(const std::string& name) {
    const std::wstring wide_name = win32::Wide(name);
    std::vector<wchar_t> buffer(256);
    for (;;) {
        ::SetLastError(ERROR_SUCCESS);
        const DWORD n = ::GetEnvironmentVariableW(wide_name.c_str(), buffer.data(),
                                                  static_cast<DWORD>(buffer.size()));
        // Zero covers an unset variable as well as an empty value; both give an empty string.
        if (n == 0)
            return {};
        if (n < buffer.size())
            return win32::Narrow(std::wstring_view(buffer.data(), n));
        // When the buffer is too small, n is the size needed including the terminating null; the
        // loop repeats should the variable grow in between.
        buffer.resize(n);
    }
}

void SetEnv(const std::string& name, const std::optional<std::string>& value) {
    const std::wstring wide_name = win32::Wide(name);
    // An absent value deletes the variable: a null pointer for the system, an empty string for the
    // C runtime.
    const std::wstring wide_value = value ? win32::Wide(*value) : std::wstring();
    ::SetEnvironmentVariableW(wide_name.c_str(), value ? wide_value.c_str() : nullptr);
    // The C runtime keeps a copy of its own for getenv.
    ::_wputenv_s(wide_name.c_str(), wide_value.c_str());
}

std::string LocalAppDataFolder() {
    std::string value = GetEnv("LOCALAPPDATA");
    if (!value.empty())
        return WithoutTrailingSeparator(value);
    return KnownFolder(CSIDL_LOCAL_APPDATA);
}

std::string RoamingAppDataFolder() {
    return KnownFolder(CSIDL_APPDATA);
}

std::string UserProfileFolder() {
    std::string value = GetEnv("USERPROFILE");
    return value.empty() ? KnownFolder(CSIDL_PROFILE) : value;
}

std::string TempPath() {
    wchar_t buffer[MAX_PATH + 1] = {};
    const DWORD n = ::GetTempPathW(MAX_PATH + 1, buffer);
    // A result above MAX_PATH means the path did not fit the buffer.
    if (n == 0 || n > MAX_PATH)
        return WithTrailingSeparator(".");
    return WithTrailingSeparator(win32::Narrow(std::wstring_view(buffer, n)));
}

std::string CurrentDirectory() {
    const DWORD size = ::GetCurrentDirectoryW(0, nullptr);
    std::vector<wchar_t> buffer(size + 1);
    const DWORD n = ::GetCurrentDirectoryW(static_cast<DWORD>(buffer.size()), buffer.data());
    if (n == 0 || n >= buffer.size())
        return WithTrailingSeparator(".");
    return WithTrailingSeparator(win32::Narrow(std::wstring_view(buffer.data(), n)));
}

std::string ExecutablePath() {
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD n =
            ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0)
            return {};
        if (n < buffer.size())
            return win32::Narrow(std::wstring_view(buffer.data(), n));
        // A result equal to the buffer size means the path was cut, so the buffer doubles and the
        // call repeats.
        buffer.resize(buffer.size() * 2);
    }
}

const char* PlatformName() {
    return "win32";
}

}  // namespace kestrow::platform
