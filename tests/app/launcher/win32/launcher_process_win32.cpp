#include <windows.h>

#include <filesystem>
#include <optional>

#include "launcher_process.h"
#include "platform/isolated_env.h"
#include "support/wait_for.h"
#include "top_window.h"

namespace kestrow::test {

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
    WaitFor([&] { return !(windows = VisibleWindowsOf(pid)).empty(); }, limit);
    return windows.empty() ? nullptr : windows.front();
}

// The environment and working directory are the test's own for the moment
// of the start; the launcher inherits them.
ChildProcess StartLauncher(const LauncherStart& s) {
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    ScopedEnvVar qpa("QT_QPA_PLATFORM", platform ? platform : "windows");
    ScopedEnvVar primary("KESTROW_OPTIONS_URL", s.options_url);
    ScopedEnvVar fallback("KESTROW_OPTIONS_FALLBACK_URL", s.options_url);
    std::optional<ScopedEnvVar> profile;
    if (!s.profile_dir.empty())
        profile.emplace("USERPROFILE", s.profile_dir);
    // "/work/..." names the current drive's folder: resolved before the move.
    const std::string program = Utf8String(std::filesystem::absolute(Utf8Path(s.program)));
    const std::filesystem::path here = std::filesystem::current_path();
    std::filesystem::current_path(Utf8Path(s.game));
    struct Back {
        std::filesystem::path dir;
        ~Back() { std::filesystem::current_path(dir); }
    } back{here};
    return ChildProcess(program, {}, s.stderr_path);
}

bool RequestClose(ChildProcess& launcher) {
    if (!AwaitVisibleWindow(launcher.Pid(), std::chrono::seconds(60)))
        return false;
    for (HWND window : VisibleWindowsOf(launcher.Pid()))
        ::PostMessageW(window, WM_CLOSE, 0, 0);
    return true;
}

}  // namespace kestrow::test
