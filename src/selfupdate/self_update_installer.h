#pragma once
// The hand-over to the replacement script: it runs on the window thread once
// the new executable has been validated, and ends by closing the main window.

#include <optional>
#include <string>

namespace kestrow::selfupdate {

// The paths of the hand-over. U: the profile folder, E: the executable's file
// name, C: the game directory (the launcher's working directory).
struct InstallerPaths {
    std::string source;             // U + separator + E: the validated download
    std::string target;             // C + separator + E
    std::string script;             // U + separator + "Installer.cmd"
    std::string working_directory;  // C
};

// U = profile, E = exe_name; game_directory empty: the working directory.
InstallerPaths InstallerPathsFor(const std::string& profile, const std::string& exe_name,
                                 const std::string& game_directory = {});

// The paths as the cmd script names them (see platform::CmdScriptPath).
struct ScriptPaths {
    std::string source, target, script;
};
// nullopt, with the first path it cannot name in unscriptable, when the
// script could only name files that do not exist, or no command line can
// start it (see platform::ScriptCommandLine).
std::optional<ScriptPaths> ScriptPathsFor(const InstallerPaths& paths, std::string& unscriptable);

// Clears the read-only attribute of the old executable, shows status 13,
// removes stale Installer.cmd and Installer.vbs, logs "Self-update installer
// prepared: ...", writes Installer.cmd (a failure raises, and nothing is
// started or closed), starts the script hidden at idle priority (a failure
// is not reported) and asks the main window to close.
void RunSelfUpdateInstaller(const InstallerPaths& paths, const ScriptPaths& script_paths);

}  // namespace kestrow::selfupdate
