#include <gtest/gtest.h>

#include <string>

#include "platform/path_rules.h"
#include "selfupdate/self_update_installer.h"

namespace kestrow::selfupdate {
namespace {

// A game at the root of a drive starts the new launcher in that root ("D:\",
// not "D:", which is the drive's current directory, wherever that is).
TEST(InstallerPathsFor, AGameAtARootStartsInThatRoot) {
    constexpr bool kWindows = platform::kHostPathStyle == platform::PathStyle::kWindows;
    const std::string root = kWindows ? "D:\\" : "/";
    const std::string profile = kWindows ? "C:\\Users\\p" : "/home/p";
    const InstallerPaths paths = InstallerPathsFor(profile, "L.exe", root);
    EXPECT_EQ(paths.working_directory, root);
    EXPECT_EQ(paths.target, root + "L.exe");

    const std::string sep(1, platform::kPathSeparator);
    const InstallerPaths below = InstallerPathsFor(profile, "L.exe", root + "Game" + sep + sep);
    EXPECT_EQ(below.working_directory, root + "Game");
    EXPECT_EQ(below.target, root + "Game" + sep + "L.exe");
    EXPECT_EQ(below.source, profile + sep + "L.exe");
}

}  // namespace
}  // namespace kestrow::selfupdate
