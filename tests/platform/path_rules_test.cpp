// Portable: no system calls; both styles are checked on either host.
#include "platform/path_rules.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/ascii_case.h"

namespace kestrow::platform {
namespace {

// The functions take the style as an argument, so both styles run on either host.
constexpr PathStyle kPosix = PathStyle::kPosix;
constexpr PathStyle kWindows = PathStyle::kWindows;

// Trailing separators are dropped, but a path that is only a root keeps exactly one: "//" gives
// "/" and "D:\\\\" gives "D:\\". Under the Windows style, '/' and '\\' both count, even mixed. The
// UNC "\\\\server\\share\\" loses only its end.
TEST(PathRules, TrailingSeparatorsGoButRootsKeepTheirs) {
    const struct {
        PathStyle style;
        std::string path, expected;
    } cases[] = {
        {kPosix, "/", "/"},
        {kPosix, "//", "/"},
        {kPosix, "/home/u/", "/home/u"},
        {kPosix, "/home/u//", "/home/u"},
        {kPosix, "rel/", "rel"},
        {kPosix, "", ""},
        {kPosix, "D:\\", "D:\\"},  // no separator of POSIX
        {kWindows, "D:\\", "D:\\"},
        {kWindows, "D:/", "D:/"},
        {kWindows, "D:\\\\", "D:\\"},
        {kWindows, "D:\\Games\\", "D:\\Games"},
        {kWindows, "D:\\Games/\\", "D:\\Games"},
        {kWindows, "\\", "\\"},
        {kWindows, "\\\\server\\share\\", "\\\\server\\share"},
        {kWindows, "D:", "D:"},
    };
    // The path and style streamed into the message name the failing row.
    for (const auto& c : cases) {
        EXPECT_EQ(WithoutTrailingSeparator(c.path, c.style), c.expected)
            << c.path << (c.style == kWindows ? " (Windows)" : " (POSIX)");
    }
}

// A root parent keeps its separator ("/l2.exe" gives "/"). After a trailing separator the name is
// empty. The extension comes from the name alone ("/a.d/name" has none), a leading dot counts, and
// only the last dot of "b.tar.gz" counts.
TEST(PathRules, PartsOfAPath) {
    const struct {
        PathStyle style;
        std::string path, folder, name, extension;
    } cases[] = {
        {kPosix, "/a/b/l2.exe", "/a/b", "l2.exe", "exe"},
        {kPosix, "/l2.exe", "/", "l2.exe", "exe"},
        {kPosix, "l2.exe", "", "l2.exe", "exe"},
        {kPosix, "/a.d/name", "/a.d", "name", ""},
        {kPosix, "/a/.hidden", "/a", ".hidden", "hidden"},
        {kPosix, "/a/b.tar.gz", "/a", "b.tar.gz", "gz"},
        {kPosix, "/a/", "/a", "", ""},
        {kPosix, "C:\\a\\b.txt", "", "C:\\a\\b.txt", "txt"},
        {kWindows, "C:\\a\\b.txt", "C:\\a", "b.txt", "txt"},
        {kWindows, "C:\\b.txt", "C:\\", "b.txt", "txt"},
        {kWindows, "C:\\", "C:\\", "", ""},
        {kWindows, "system/l2.exe", "system", "l2.exe", "exe"},
        {kWindows, "\\b", "\\", "b", ""},
        {kWindows, "b", "", "b", ""},
    };
    for (const auto& c : cases) {
        // Attaches the row to each of the three expectations that follow.
        SCOPED_TRACE(c.path + (c.style == kWindows ? " (Windows)" : " (POSIX)"));
        EXPECT_EQ(ParentDirectory(c.path, c.style), c.folder);
        EXPECT_EQ(FileNameOf(c.path, c.style), c.name);
        EXPECT_EQ(ExtensionOf(c.path, c.style), c.extension);
    }
}

// Joining collapses separators at the seam to one of the host's. An empty first part yields the
// second alone, and an empty second part leaves the first with a trailing separator.
TEST(PathRules, JoinsWithOneSeparatorOfTheHost) {
    const std::string s(1, kPathSeparator);
    EXPECT_EQ(JoinPath("a", "b"), "a" + s + "b");
    EXPECT_EQ(JoinPath("a" + s, s + s + "b"), "a" + s + "b");
    EXPECT_EQ(JoinPath("", "b"), "b");
    EXPECT_EQ(JoinPath("a", ""), "a" + s);
    // '/' counts as a trailing separator on both hosts and '\\' only on Windows, so on POSIX "a\\"
    // gains a '/'.
    EXPECT_EQ(WithTrailingSeparator(""), s);
    EXPECT_EQ(WithTrailingSeparator("a/"), "a/");
    EXPECT_EQ(WithTrailingSeparator("a\\"), kHostPathStyle == kWindows ? "a\\" : "a\\/");
}

TEST(AsciiCase, ComparesOnlyAToZWithoutCase) {
    EXPECT_TRUE(EqualsIgnoringAsciiCase("Charset", "CHARSET"));
    EXPECT_FALSE(EqualsIgnoringAsciiCase("\xD0\x81", "\xD1\x91"));  // Ё and ё stay apart
    // A length mismatch is never equal, and a prefix or suffix must match as a whole: "exe" is
    // shorter than ".exe".
    EXPECT_FALSE(EqualsIgnoringAsciiCase("ab", "abc"));
    EXPECT_TRUE(StartsWithIgnoringAsciiCase("HTTPS://x", "https://"));
    EXPECT_FALSE(StartsWithIgnoringAsciiCase("http", "https://"));
    EXPECT_TRUE(EndsWithIgnoringAsciiCase("L2.EXE", ".exe"));
    EXPECT_FALSE(EndsWithIgnoringAsciiCase("exe", ".exe"));
}

}  // namespace
}  // namespace kestrow::platform
