/*
 * Tests the updater folder helpers. The base folder comes from LOCALAPPDATA, or from XDG_DATA_HOME
 * on hosts other than Windows when that is unset or empty, and always ends in one host separator.
 * The data and log folders below it are created when asked for. The cache file path is only
 * computed, never created.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "log/updater_paths.h"
#include "platform/env.h"
#include "platform/files.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace kestrow::log {
namespace {

// A path below a test folder in the host's separators.
std::string Host(std::string path) {
    std::replace(path.begin(), path.end(), '/', platform::kPathSeparator);
    return path;
}

using test::ScopedEnv;

TEST(UpdaterPaths, BaseFollowsLocalAppDataWithOneTrailingSeparator) {
    struct Case {
        const char* local_app_data;
        const char* xdg_data_home;
        const char* expected;
    } cases[] = {
        {"/users/p/AppData/Local", "/xdg", "/users/p/AppData/Local/"},
        {"/users/p/AppData/Local/", "/xdg", "/users/p/AppData/Local/"},
        {"", "/xdg/data", "/xdg/data/"},
        {nullptr, "/xdg/data/", "/xdg/data/"},
    };
    for (const Case& c : cases) {
        // Windows has no XDG fallback: the folder comes from SHGetFolderPathW.
        if (platform::kPathSeparator == '\\' && (!c.local_app_data || !*c.local_app_data))
            continue;
        ScopedEnv a("LOCALAPPDATA", c.local_app_data), b("XDG_DATA_HOME", c.xdg_data_home);
        std::string expected = c.expected;
        // Only the final separator is swapped, because the base is returned as given apart from
        // its ending.
        if (platform::kPathSeparator == '\\')  // one separator of the host's own
            expected.back() = '\\';
        EXPECT_EQ(GetLocalAppDataDir(), expected)
            << (c.local_app_data ? c.local_app_data : "unset");
    }
}

TEST(UpdaterPaths, DirectoriesAreCreatedWhenAskedForAndTheCacheFileIsNot) {
    test::TempDir tmp;
    const std::string base = tmp.Path().string();
    ScopedEnv env("LOCALAPPDATA", base.c_str());

    EXPECT_EQ(GetUpdaterDataDir(), base + Host("/Kestrow/Updater/"));
    // Asking for the data folder creates it but not the logs folder below it.
    EXPECT_TRUE(platform::DirectoryExists(base + Host("/Kestrow/Updater")));
    EXPECT_FALSE(platform::DirectoryExists(base + Host("/Kestrow/Updater/logs")));

    EXPECT_EQ(GetUpdaterLogDir(), base + Host("/Kestrow/Updater/logs/"));
    EXPECT_TRUE(platform::DirectoryExists(base + Host("/Kestrow/Updater/logs")));

    EXPECT_EQ(GetUpdaterCacheFilePath(), base + Host("/Kestrow/Updater/updater_cache_v1.dat"));
    // Only the path is returned; no file is made.
    EXPECT_FALSE(platform::FileExists(base + Host("/Kestrow/Updater/updater_cache_v1.dat")));
}

TEST(UpdaterPaths, ADirectoryThatCannotBeCreatedStillYieldsItsPath) {
    test::TempDir tmp;
    const std::string blocker = tmp.File("file");
    test::WriteFile(blocker, "x");
    ScopedEnv env("LOCALAPPDATA", blocker.c_str());
    // Creating the folder under a plain file fails, yet the path is still returned without an
    // error.
    EXPECT_EQ(GetUpdaterLogDir(), blocker + Host("/Kestrow/Updater/logs/"));
}

}  // namespace
}  // namespace kestrow::log
