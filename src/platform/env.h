#pragma once
// Environment and per-user folders.

#include <optional>
#include <string>

#include "platform/path_rules.h"

namespace kestrow::platform {

// Value of an environment variable; empty when unset.
std::string GetEnv(const std::string& name);

// Sets (value given) or removes (nullopt) a variable of this process's
// environment, for the programs it starts and for GetEnv.
void SetEnv(const std::string& name, const std::optional<std::string>& value);

// "LOCALAPPDATA": the variable when set and not empty; POSIX falls back to
// $XDG_DATA_HOME, else ~/.local/share. No trailing separator.
std::string LocalAppDataFolder();

// The roaming application-data folder (CSIDL_APPDATA); POSIX: $XDG_CONFIG_HOME,
// else ~/.config. No trailing separator; empty when it cannot be resolved.
std::string RoamingAppDataFolder();

// "USERPROFILE": the variable when set; POSIX falls back to $HOME.
std::string UserProfileFolder();

// The temporary directory (GetTempPathW); POSIX: $TMPDIR, else /tmp/.
// Always ends with a separator.
std::string TempPath();

// The current working directory, always with a trailing separator.
std::string CurrentDirectory();

// Full path of the running executable.
std::string ExecutablePath();

// The host side this build runs on, as log lines name it: "win32" or "posix".
const char* PlatformName();

}  // namespace kestrow::platform
