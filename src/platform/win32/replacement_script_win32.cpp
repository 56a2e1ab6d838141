#include "platform/win32/windows_api.h"

#include <vector>

#include "platform/code_page.h"
#include "platform/replacement_script.h"
#include "platform/win32/wide.h"

namespace kestrow::platform {
namespace {

// The script is written in code page 866.
constexpr char kScriptCodePage[] = "CP866";

std::optional<std::wstring> ShortPath(const std::wstring& path) {
    const DWORD size = ::GetShortPathNameW(path.c_str(), nullptr, 0);
    if (size == 0)
        return std::nullopt;
    std::vector<wchar_t> buffer(size);
    const DWORD n = ::GetShortPathNameW(path.c_str(), buffer.data(), size);
    if (n == 0 || n >= size)
        return std::nullopt;
    return std::wstring(buffer.data(), n);
}

bool Holds(const std::string& text) {
    return CodePageHolds(text, kScriptCodePage);
}

}  // namespace

std::optional<std::string> ScriptCommandLine(const std::string& path) {
    const std::size_t percent = path.find('%');
    if (percent != std::string::npos && path.find('%', percent + 1) != std::string::npos)
        return std::nullopt;
    // Unquoted, cmd would split at & , ; = and ( ), and drop a ^.
    if (path.find_first_of("&^(),;=%") == std::string::npos)
        return path;
    return "\"" + path + "\"";
}

bool StartReplacementScript(const ReplacementScript& script) {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_HIDE;
    PROCESS_INFORMATION started{};
    // The script's own path is the whole command line. It runs in the folder
    // the new launcher starts in (the launcher's own: the game directory),
    // which its "start" passes on.
    const std::optional<std::string> command_line = ScriptCommandLine(script.cmd_path);
    if (!command_line)
        return false;
    std::wstring line = win32::Wide(*command_line);
    const std::wstring directory = win32::Wide(script.working_directory);
    if (!::CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, IDLE_PRIORITY_CLASS,
                          nullptr, directory.empty() ? nullptr : directory.c_str(), &startup,
                          &started)) {
        return false;
    }
    ::CloseHandle(started.hThread);
    ::CloseHandle(started.hProcess);
    return true;
}

std::optional<std::string> CmdScriptPath(const std::string& path) {
    if (Holds(path))
        return path;
    const std::wstring wide = win32::Wide(path);
    if (const std::optional<std::wstring> whole = ShortPath(wide)) {
        const std::string text = win32::Narrow(*whole);
        if (Holds(text))
            return text;
    }
    // A file that does not exist yet: the short form of its folder.
    const std::size_t slash = wide.find_last_of(L"\\/");
    if (slash != std::wstring::npos) {
        if (const std::optional<std::wstring> folder = ShortPath(wide.substr(0, slash))) {
            const std::string text = win32::Narrow(*folder + wide.substr(slash));
            if (Holds(text))
                return text;
        }
    }
    return std::nullopt;
}

}  // namespace kestrow::platform
