/*
 * Reads and sets environment variables and derives the user's folders from them on POSIX. The home
 * directory comes from HOME or else the password database, and XDG variables or defaults below
 * home decide the data and config folders. LOCALAPPDATA and USERPROFILE take precedence when set.
 */
#include <limits.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "platform/env.h"

namespace kestrow::platform {
namespace {

// HOME is used whenever it is non-empty; only an empty or unset HOME falls back to the password
// entry of the real user id. The result is empty when neither gives a directory.
std::string HomeDirectory() {
    std::string home = GetEnv("HOME");
    if (!home.empty())
        return home;
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir)
        return pw->pw_dir;
    return {};
}

// XDG base directories must be absolute; a relative one is ignored, or the
// settings and logs would follow whatever the working directory is.
std::string EnvOrHome(const char* variable, const char* below_home) {
    std::string value = GetEnv(variable);
    // For example, XDG_CONFIG_HOME="cfg" is ignored, and the result becomes home joined with
    // below_home, such as "/home/u/.config".
    if (!value.empty() && value.front() == kPathSeparator)
        return value;
    std::string home = HomeDirectory();
    return home.empty() ? std::string() : JoinPath(home, below_home);
}

}  // namespace

std::string GetEnv(const std::string& name) {
    const char* value = std::getenv(name.c_str());
    return value ? std::string(value) : std::string();
}

void SetEnv(const std::string& name, const std::optional<std::string>& value) {
    if (value) {
        ::setenv(name.c_str(), value->c_str(), 1);
    } else {
        ::unsetenv(name.c_str());
    }
}

std::string LocalAppDataFolder() {
    std::string value = GetEnv("LOCALAPPDATA");
    if (!value.empty())
        return WithoutTrailingSeparator(value);
    return WithoutTrailingSeparator(EnvOrHome("XDG_DATA_HOME", ".local/share"));
}

std::string RoamingAppDataFolder() {
    return WithoutTrailingSeparator(EnvOrHome("XDG_CONFIG_HOME", ".config"));
}

std::string UserProfileFolder() {
    std::string value = GetEnv("USERPROFILE");
    return value.empty() ? HomeDirectory() : value;
}

std::string TempPath() {
    std::string value = GetEnv("TMPDIR");
    return WithTrailingSeparator(value.empty() ? std::string("/tmp") : value);
}

std::string CurrentDirectory() {
    std::vector<char> buf(PATH_MAX);
    if (!getcwd(buf.data(), buf.size()))
        return WithTrailingSeparator(".");
    return WithTrailingSeparator(buf.data());
}

std::string ExecutablePath() {
    std::vector<char> buf(PATH_MAX + 1);
    // readlink does not terminate its text, so the byte count n bounds the string; a failure or an
    // empty link gives an empty path.
    ssize_t n = readlink("/proc/self/exe", buf.data(), PATH_MAX);
    return n > 0 ? std::string(buf.data(), static_cast<size_t>(n)) : std::string();
}

const char* PlatformName() {
    return "posix";
}

}  // namespace kestrow::platform
