/*
 * Turns an account, password and the lobby and world boxes into client arguments, and starts a
 * patch variant's client with them. BuildLoginLaunch and OpenExeFiles both take their arguments
 * from LoginArguments, so the launch one describes and the launch the other starts carry the same
 * text. StartAccount first resolves the variant's path below the game directory.
 */
#include "autologin/login_launch.h"

#include <string_view>

#include "autologin/autologin_texts.h"
#include "platform/env.h"
#include "platform/files.h"
#include "shell/client_start.h"

namespace kestrow::autologin {

std::string VariantExecutable(int variant) {
    switch (variant) {
        case 0:
            return "\\system_classic\\l2.exe";
        case 1:
            return "\\system\\l2.exe";
        default:
            return {};
    }
}

namespace {

std::string LoginArguments(const std::string& account, const std::string& password,
                           const LoginOptions& options) {
    std::string arguments;
    if (!account.empty() && !password.empty())
        arguments += " account=" + account + " password=" + password;
    // The lobby box wins: with the lobby off only " enterlobby=no" is added, whatever the world
    // box says. For example, lobby on, world off, account a and password p give " account=a
    // password=p enterworld=no".
    if (!options.enterLobby)
        arguments += " enterlobby=no";
    else if (!options.enterWorld)
        arguments += " enterworld=no";
    return arguments;
}

}  // namespace

LoginLaunch BuildLoginLaunch(const std::string& sFileName, const std::string& account,
                             const std::string& password, const LoginOptions& options) {
    return shell::ClientStartFor(sFileName, LoginArguments(account, password, options));
}

bool OpenExeFiles(const std::string& sFileName, const std::string& account,
                  const std::string& password, const LoginOptions& options) {
    return shell::StartClient(sFileName, LoginArguments(account, password, options));
}

std::string StartAccount(int variant, const std::string& account, const std::string& password,
                         const LoginOptions& options, const std::string& game_directory) {
    const std::string relative = VariantExecutable(variant);
    const std::string directory = game_directory.empty()
                                      ? platform::CurrentDirectory()
                                      : platform::WithTrailingSeparator(game_directory);
    // The stored path starts with a backslash; dropping it keeps it from doubling the directory's
    // own trailing separator before the path is put in host form.
    std::string_view inside = relative;
    if (inside.starts_with('\\'))
        inside.remove_prefix(1);
    const std::string full = directory + platform::GameToHostPath(inside);
    if (OpenExeFiles(full, account, password, options))
        return {};
    // The message names the relative path in game form, not the full host path that was tried.
    return kMessageCannotFind + relative;
}

}  // namespace kestrow::autologin
