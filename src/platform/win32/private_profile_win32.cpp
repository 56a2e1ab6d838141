#include "platform/win32/windows_api.h"

#include "platform/code_page.h"
#include "platform/private_profile.h"
#include "platform/win32/wide.h"

namespace kestrow::platform {
namespace {

// A bare file name would be looked for in the Windows directory.
std::wstring FullPath(const std::string& path) {
    const std::wstring wide = win32::Wide(path);
    wchar_t buffer[MAX_PATH * 4] = {};
    const DWORD n = ::GetFullPathNameW(wide.c_str(), MAX_PATH * 4, buffer, nullptr);
    return n == 0 || n >= MAX_PATH * 4 ? wide : std::wstring(buffer, n);
}

}  // namespace

std::string ReadProfileString(std::string_view section, std::string_view key,
                              std::string_view default_value, const std::string& path) {
    wchar_t buffer[kProfileValueMax + 1] = {};
    const DWORD n = ::GetPrivateProfileStringW(
        win32::Wide(section).c_str(), win32::Wide(key).c_str(), win32::Wide(default_value).c_str(),
        buffer, static_cast<DWORD>(kProfileValueMax + 1), FullPath(path).c_str());
    std::wstring_view value(buffer, n);
    // Cut between the halves of a surrogate pair: drop the orphan.
    if (!value.empty() && value.back() >= 0xD800 && value.back() <= 0xDBFF)
        value.remove_suffix(1);
    return win32::Narrow(value);
}

bool WriteProfileStringAnsi(std::string_view section, std::string_view key, std::string_view value,
                            const std::string& path) {
    // The A function takes the path in the ANSI code page too: a path outside
    // it is taken by its short (8.3) name, which every code page holds.
    std::wstring full = FullPath(path);
    std::string ansi_path = Utf8ToAnsi(win32::Narrow(full));
    if (AnsiToUtf8(ansi_path) != win32::Narrow(full)) {
        const std::wstring dir = full.substr(0, full.find_last_of(L"\\/"));
        wchar_t short_dir[MAX_PATH * 4] = {};
        if (::GetShortPathNameW(dir.c_str(), short_dir, MAX_PATH * 4) == 0)
            return false;
        ansi_path = Utf8ToAnsi(win32::Narrow(short_dir) + "\\" +
                               win32::Narrow(full.substr(full.find_last_of(L"\\/") + 1)));
    }
    const std::string ansi_section = Utf8ToAnsi(section);
    const std::string ansi_key = Utf8ToAnsi(key);
    const std::string ansi_value = Utf8ToAnsi(value);
    return ::WritePrivateProfileStringA(ansi_section.c_str(), ansi_key.c_str(), ansi_value.c_str(),
                                        ansi_path.c_str()) != 0;
}

}  // namespace kestrow::platform
