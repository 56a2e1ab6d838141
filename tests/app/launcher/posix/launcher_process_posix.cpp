/*
 * POSIX side of the launcher under test: StartLauncher runs it through one shell command that
 * enters the game directory and sets the offscreen platform, the test's folders and the options
 * addresses in its environment; ProcessesRunning finds processes by their /proc executable link;
 * RequestClose and EndProcess send signals.
 */
#include <signal.h>
#include <sys/stat.h>

#include <filesystem>

#include "launcher_process.h"

namespace kestrow::test {

namespace {

// Each embedded single quote becomes '\'' (close, escaped quote, reopen): a'b gives 'a'\''b'.
std::string Quoted(const std::string& s) {
    std::string q = "'";
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

}  // namespace

ChildProcess StartLauncher(const LauncherStart& s) {
    ::mkdir(s.runtime_dir.c_str(), 0700);
    std::string command = "cd " + Quoted(s.game) + " && QT_QPA_PLATFORM=offscreen";
    if (!s.profile_dir.empty())
        command += " USERPROFILE=" + Quoted(s.profile_dir);
    if (!s.data_dir.empty())
        command += " XDG_DATA_HOME=" + Quoted(s.data_dir);
    // The shell keeps any TSAN_OPTIONS already set; exec replaces the shell, so the child's pid is
    // the launcher's own and signals sent to it reach the launcher.
    command += " XDG_CONFIG_HOME=" + Quoted(s.config_dir) +
               " XDG_RUNTIME_DIR=" + Quoted(s.runtime_dir) +
               " KESTROW_OPTIONS_URL=" + Quoted(s.options_url) +
               " KESTROW_OPTIONS_FALLBACK_URL=" + Quoted(s.options_url) +
               " TSAN_OPTIONS=\"$TSAN_OPTIONS suppressions=" + s.tsan_suppressions + "\" exec " +
               Quoted(s.program);
    return ChildProcess("/bin/sh", {"-c", command}, s.stderr_path);
}

// The termination request closes the window as its exit button does.
bool RequestClose(ChildProcess& launcher) {
    return ::kill(launcher.Pid(), SIGTERM) == 0;
}

std::vector<int> ProcessesRunning(const std::string& path) {
    namespace fs = std::filesystem;
    std::vector<int> pids;
    const fs::path wanted = fs::weakly_canonical(path);
    for (const fs::directory_entry& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        // Only all-digit entries of /proc are processes.
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::error_code ec;
        // A link that cannot be read (another user's process, or one that has ended) is skipped.
        const fs::path exe = fs::read_symlink(entry.path() / "exe", ec);
        if (!ec && exe == wanted)
            pids.push_back(std::stoi(name));
    }
    return pids;
}

bool ShowsAWindow(int /*pid*/) {
    return true;
}

void EndProcess(int pid, bool at_once) {
    ::kill(pid, at_once ? SIGKILL : SIGTERM);
}

}  // namespace kestrow::test
