/*
 * Drives the launcher under test as a child process on Windows and watches it from outside.
 * StartLauncher sets the environment, working directory and registry state that the child
 * inherits, then puts the test's own working directory back once the child exists. A static
 * remembers which config folder the registry settings were last cleared for. VisibleWindowsOf
 * lists a process's visible top-level windows, and the waiting, closing and ending helpers build
 * on it. ProcessesRunning finds processes by their executable's full path, compared after
 * normalising separators and letter case.
 */
#include <windows.h>
// After windows.h, which it needs.
#include <tlhelp32.h>

#include <algorithm>
#include <cwctype>
#include <filesystem>
#include <optional>
#include <string>

#include "launcher_process.h"
#include "platform/isolated_env.h"
#include "support/wait_for.h"
#include "top_window.h"

namespace kestrow::test {

// EnumWindows visits top-level windows and hands the callback the address of search through
// LPARAM; returning TRUE keeps the walk going, so every matching window is collected.
std::vector<HWND> VisibleWindowsOf(int pid) {
    struct Search {
        DWORD pid;
        std::vector<HWND> found;
    } search{static_cast<DWORD>(pid), {}};
    ::EnumWindows(
        [](HWND window, LPARAM data) -> BOOL {
            auto* s = reinterpret_cast<Search*>(data);
            DWORD owner = 0;
            ::GetWindowThreadProcessId(window, &owner);
            if (owner == s->pid && ::IsWindowVisible(window))
                s->found.push_back(window);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

HWND AwaitVisibleWindow(int pid, std::chrono::milliseconds limit) {
    std::vector<HWND> windows;
    // WaitFor polls until the list is non-empty or limit passes; the assignment keeps the latest
    // poll, so a timeout leaves it empty and yields nullptr.
    WaitFor([&] { return !(windows = VisibleWindowsOf(pid)).empty(); }, limit);
    return windows.empty() ? nullptr : windows.front();
}

// The environment and working directory are the test's own for the moment
// of the start; the launcher inherits them.
ChildProcess StartLauncher(const LauncherStart& s) {
    // The launcher's settings live in the prefix's registry, not in the test's
    // config folder: each test starts from none, as a new config folder gives
    // on POSIX (a stored critical version would stop the start-up update).
    static std::string settings_of;
    // The key is cleared only when the config folder changes, so two starts with one folder, as
    // when a test starts a second copy, share the settings the first one stored.
    if (s.config_dir != settings_of) {
        ::RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\KestrowUpdater");
        settings_of = s.config_dir;
    }
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    // A platform already chosen in the test's environment is kept; otherwise Qt's windows plugin
    // is named.
    ScopedEnvVar qpa("QT_QPA_PLATFORM", platform ? platform : "windows");
    ScopedEnvVar primary("KESTROW_OPTIONS_URL", s.options_url);
    // Primary and fallback point at the same address, so either request reaches the test's server.
    ScopedEnvVar fallback("KESTROW_OPTIONS_FALLBACK_URL", s.options_url);
    std::optional<ScopedEnvVar> profile, data;
    if (!s.profile_dir.empty())
        profile.emplace("USERPROFILE", s.profile_dir);
    if (!s.data_dir.empty())
        data.emplace("LOCALAPPDATA", s.data_dir);
    // "/work/..." names the current drive's folder: resolved before the move.
    const std::string program = Utf8String(std::filesystem::absolute(Utf8Path(s.program)));
    const std::filesystem::path here = std::filesystem::current_path();
    // The launcher starts in the game folder; Back's destructor returns the test to its own folder
    // when this function returns or the start throws.
    std::filesystem::current_path(Utf8Path(s.game));
    struct Back {
        std::filesystem::path dir;
        ~Back() { std::filesystem::current_path(dir); }
    } back{here};
    return ChildProcess(program, {}, s.stderr_path);
}

// True means a window appeared within 60 s and WM_CLOSE was posted to each visible one; it does
// not wait for the process to end.
bool RequestClose(ChildProcess& launcher) {
    if (!AwaitVisibleWindow(launcher.Pid(), std::chrono::seconds(60)))
        return false;
    for (HWND window : VisibleWindowsOf(launcher.Pid()))
        ::PostMessageW(window, WM_CLOSE, 0, 0);
    return true;
}

namespace {

// A full path as one string to compare: the host's separators, one case.
std::wstring Comparable(const std::filesystem::path& path) {
    // For example C:/Game/./Bin/App.EXE becomes c:\game\bin\app.exe.
    std::wstring text = path.lexically_normal().make_preferred().wstring();
    std::transform(text.begin(), text.end(), text.begin(),
                   [](wchar_t c) { return static_cast<wchar_t>(std::towlower(c)); });
    return text;
}

}  // namespace

std::vector<int> ProcessesRunning(const std::string& path) {
    const std::wstring wanted = Comparable(std::filesystem::absolute(Utf8Path(path)));
    std::vector<int> pids;
    const HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return pids;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = ::Process32FirstW(snapshot, &entry); more;
         more = ::Process32NextW(snapshot, &entry)) {
        // Processes this account cannot open for querying are skipped, as are those whose image
        // name does not fit the buffer.
        const HANDLE process =
            ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ProcessID);
        if (!process)
            continue;
        wchar_t image[MAX_PATH * 2] = {};
        DWORD size = MAX_PATH * 2;
        if (::QueryFullProcessImageNameW(process, 0, image, &size) &&
            Comparable(std::filesystem::path(image)) == wanted) {
            pids.push_back(static_cast<int>(entry.th32ProcessID));
        }
        ::CloseHandle(process);
    }
    ::CloseHandle(snapshot);
    return pids;
}

bool ShowsAWindow(int pid) {
    return AwaitVisibleWindow(pid, std::chrono::seconds(60)) != nullptr;
}

// The gentle way posts WM_CLOSE and returns at once, doing nothing to a process with no visible
// window; the forced way terminates with exit code 1 and does nothing when the process cannot be
// opened.
void EndProcess(int pid, bool at_once) {
    if (!at_once) {
        for (HWND window : VisibleWindowsOf(pid))
            ::PostMessageW(window, WM_CLOSE, 0, 0);
        return;
    }
    const HANDLE process = ::OpenProcess(PROCESS_TERMINATE, FALSE, static_cast<DWORD>(pid));
    if (process) {
        ::TerminateProcess(process, 1);
        ::CloseHandle(process);
    }
}

}  // namespace kestrow::test
