/*
 * Starts programs and ends them by name through Win32. StartProcess launches a command line with
 * CreateProcessW and keeps no handle, WineCommand is empty here, and KillProcessesByName walks a
 * process snapshot and terminates every other process whose executable name matches.
 */
#include "platform/win32/windows_api.h"
// After windows.h, which it needs.
#include <tlhelp32.h>

#include <string_view>

#include "platform/ascii_case.h"
#include "platform/path_rules.h"
#include "platform/process.h"
#include "platform/win32/wide.h"

namespace kestrow::platform {

bool StartProcess(const std::string& command_line, const std::string& working_directory) {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    // STARTF_FORCEONFEEDBACK shows the busy cursor while the new program starts.
    startup.dwFlags = STARTF_USESHOWWINDOW | STARTF_FORCEONFEEDBACK;
    startup.wShowWindow = SW_SHOWNORMAL;
    PROCESS_INFORMATION started{};
    // CreateProcessW may write into the command line.
    std::wstring line = win32::Wide(command_line);
    const std::wstring directory = win32::Wide(working_directory);
    // With no application name, the program is taken from the start of the command line; an empty
    // directory lets the child inherit the caller's.
    if (!::CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, NORMAL_PRIORITY_CLASS,
                          nullptr, directory.empty() ? nullptr : directory.c_str(), &startup,
                          &started)) {
        return false;
    }
    ::CloseHandle(started.hThread);
    ::CloseHandle(started.hProcess);
    return true;
}

// Windows runs Windows programs itself.
std::vector<std::string> WineCommand() {
    return {};
}

int KillProcessesByName(const std::string& name) {
    if (name.empty())
        return 0;
    win32::UniqueHandle snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot.Valid())
        return 0;
    const DWORD self = ::GetCurrentProcessId();
    int ended = 0;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = ::Process32FirstW(snapshot.Get(), &entry); more;
         more = ::Process32NextW(snapshot.Get(), &entry)) {
        // The caller itself is never ended; names compare by file name only and ignore ASCII case,
        // so "Game.EXE" matches "game.exe".
        if (entry.th32ProcessID == self ||
            !EqualsIgnoringAsciiCase(FileNameOf(win32::Narrow(entry.szExeFile)), name)) {
            continue;
        }
        win32::UniqueHandle process(::OpenProcess(PROCESS_TERMINATE, FALSE, entry.th32ProcessID));
        // Processes that cannot be opened or ended are skipped and not counted.
        if (process.Valid() && ::TerminateProcess(process.Get(), 0))
            ++ended;
    }
    return ended;
}

}  // namespace kestrow::platform
