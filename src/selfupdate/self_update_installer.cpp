/*
 * Works out the hand-over's paths and carries it out. InstallerPathsFor puts the download and
 * Installer.cmd in the profile folder and the target in the game directory. ScriptPathsFor
 * converts each path to a form a cmd script can name. RunSelfUpdateInstaller writes the script
 * from those converted paths but starts it with the plain ones, so both must come from the same
 * InstallerPaths.
 */
#include "selfupdate/self_update_installer.h"

#include <exception>

#include "core/status_texts.h"
#include "core/window_port.h"
#include "log/app_logger.h"
#include "platform/env.h"
#include "platform/file_stream.h"
#include "platform/files.h"
#include "platform/replacement_script.h"
#include "platform/text_rules.h"
#include "selfupdate/installer_script.h"
#include "selfupdate/selfupdate_texts.h"

namespace kestrow::selfupdate {
namespace {

using platform::Quoted;

}  // namespace

InstallerPaths InstallerPathsFor(const std::string& profile, const std::string& exe_name,
                                 const std::string& game_directory) {
    InstallerPaths paths;
    // An empty game directory falls back to the process's current directory.
    paths.working_directory = platform::WithoutTrailingSeparator(
        game_directory.empty() ? platform::CurrentDirectory() : game_directory);
    paths.source = platform::JoinPath(profile, exe_name);
    paths.target = platform::JoinPath(paths.working_directory, exe_name);
    paths.script = platform::JoinPath(profile, kInstallerCmdName);
    return paths;
}

std::optional<ScriptPaths> ScriptPathsFor(const InstallerPaths& paths, std::string& unscriptable) {
    ScriptPaths out;
    const struct {
        const std::string& path;
        std::string& named;
    } all[] = {{paths.source, out.source}, {paths.target, out.target}, {paths.script, out.script}};
    for (const auto& p : all) {
        std::optional<std::string> named = platform::CmdScriptPath(p.path);
        if (!named) {
            unscriptable = p.path;
            return std::nullopt;
        }
        p.named = *named;
    }
    // The command line that starts the script names it too.
    if (!platform::ScriptCommandLine(paths.script)) {
        unscriptable = paths.script;
        return std::nullopt;
    }
    return out;
}

void RunSelfUpdateInstaller(const InstallerPaths& paths, const ScriptPaths& script_paths) {
    // Attributes are also reset when the target is missing, and a read-only flag is cleared so the
    // script's move /Y can replace the file.
    if (!platform::FileExists(paths.target) || platform::IsReadOnly(paths.target))
        platform::SetNormalAttributes(paths.target);
    core::UpdateStatus(core::kStatusRestarting);

    const std::string folder = platform::ParentDirectory(paths.script);
    // Leftovers from an earlier run are deleted first, so the script written below is a fresh
    // file.
    platform::DeleteFile(paths.script);
    platform::DeleteFile(platform::JoinPath(folder, kInstallerVbsName));
    log::LogInfo("Self-update installer prepared: source=" + Quoted(paths.source) +
                 ", target=" + Quoted(paths.target) + ", batch=" + Quoted(paths.script));
    platform::WriteWholeFile(
        paths.script,
        RenderInstallerCmd(script_paths.source, script_paths.target, script_paths.script));

    platform::StartReplacementScript(
        {paths.script, paths.source, paths.target, paths.working_directory});
    core::Window().CloseMainWindow();
}

}  // namespace kestrow::selfupdate
