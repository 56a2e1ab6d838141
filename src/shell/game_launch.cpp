/*
 * Resolves client paths under the game directory and starts the selected client. StartSelectedGame
 * deletes the legacy launcher files, picks the system or system_classic folder from the list
 * index, and passes that executable to LaunchOrUpdate. LaunchOrUpdate starts an update run instead
 * when the executable is missing. The window's behaviour comes in through LaunchActions callbacks,
 * so none of this code touches the window itself.
 */
#include "shell/game_launch.h"

#include "core/launcher_state.h"
#include "platform/env.h"
#include "platform/files.h"
#include "platform/text_rules.h"
#include "shell/client_cleanup.h"
#include "shell/client_start.h"

namespace kestrow::shell {

std::string GameDirectory() {
    return platform::CurrentDirectory();
}

std::string ClientPath(std::string_view relative, const std::string& game_directory) {
    const std::string dir =
        game_directory.empty() ? GameDirectory() : platform::WithTrailingSeparator(game_directory);
    return dir + platform::GameToHostPath(relative);
}

std::string ClientExecutable(std::string_view folder, const std::string& game_directory) {
    return ClientPath(std::string(folder) + "\\" + kClientExecutableName, game_directory);
}

int SelectedPatchIndex(int list_index) {
    // Only 0 and 1 pass through; for example 2 or -1 both become 0, which selects system_classic.
    return list_index == 0 || list_index == 1 ? list_index : 0;
}

bool OpenExeFiles(const std::string& sFileName) {
    return StartClient(platform::TrimBlanks(sFileName));
}

void DeleteLegacyLauncherFiles(const std::string& game_directory) {
    // Results are ignored: a missing or read-only legacy file just stays, and launching goes on.
    for (const char* name : kLegacyLauncherFiles)
        DeleteFileIfExists(ClientPath(name, game_directory));
}

bool LaunchOrUpdate(const std::string& path, const LaunchActions& actions) {
    const std::string p = platform::TrimBlanks(path);
    // canUpdate is checked before the file, so while it is false neither an update nor a launch
    // happens.
    if (!core::Launcher().canUpdate || p.empty())
        return false;
    if (!platform::FileExists(p)) {
        if (actions.doUpdate)
            actions.doUpdate();
        return false;
    }
    // An injected openExe replaces the real process start; either way the window closes only after
    // a successful start.
    const bool started = actions.openExe ? actions.openExe(p) : OpenExeFiles(p);
    if (!started)
        return false;
    if (actions.closeMainWindow)
        actions.closeMainWindow();
    return true;
}

bool StartSelectedGame(int list_index, const LaunchActions& actions,
                       const std::string& game_directory) {
    DeleteLegacyLauncherFiles(game_directory);
    const char* folder = SelectedPatchIndex(list_index) == 1 ? kFolderSystem : kFolderClassic;
    return LaunchOrUpdate(ClientExecutable(folder, game_directory), actions);
}

}  // namespace kestrow::shell
