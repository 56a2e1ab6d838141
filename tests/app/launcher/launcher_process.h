#pragma once
// kestrow-launcher started as a player starts it: in the game directory, with
// a settings folder and options addresses of the test's; and the request to
// close that the desktop sends it (POSIX: SIGTERM; Windows: WM_CLOSE to its
// window, the program having no console to get Ctrl-C on).

#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/temp_dir.h"

namespace kestrow::test {

struct LauncherStart {
    std::string program;
    std::string game;         // the working directory
    std::string options_url;  // both addresses
    std::string config_dir;   // POSIX: XDG_CONFIG_HOME
    std::string data_dir;     // XDG_DATA_HOME, LOCALAPPDATA when not empty (the log folder)
    std::string runtime_dir;  // POSIX: XDG_RUNTIME_DIR (made, mode 0700)
    std::string profile_dir;  // USERPROFILE when not empty
    std::string tsan_suppressions;
    std::string stderr_path;
};

// A start whose folders (settings, runtime, standard error) and TSan
// suppressions file lie in the test's folder.
LauncherStart LauncherStartIn(const TempDir& dir, std::string program, std::string game,
                              std::string options_url);

ChildProcess StartLauncher(const LauncherStart& start);

// Waits (up to 60 s) for the launcher's window, then asks it to close; false
// when no window showed.
bool RequestClose(ChildProcess& launcher);

// Processes whose executable is path, also those that are not our children
// (a launcher the installer script started).
std::vector<int> ProcessesRunning(const std::string& path);
// Whether the process shows its window within 60 s. POSIX: the launcher runs
// on the offscreen platform, whose windows nobody outside can see: true.
bool ShowsAWindow(int pid);
// Asks the process to close as RequestClose does, or (at_once) ends it.
void EndProcess(int pid, bool at_once);

}  // namespace kestrow::test
