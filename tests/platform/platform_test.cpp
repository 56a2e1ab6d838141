/*
 * Checks the platform layer against the real file system and environment: per-user folder lookup
 * from environment variables with fallbacks, file and directory helpers, free disk space,
 * game-to-host path conversion, FileStream errors and I/O, and exception class names. Files live
 * in a TempDir and variables are set through ScopedEnv for one block each, so results do not
 * depend on the machine's own settings. The sys/stat header is here for chmod in the read-only
 * check.
 */
#include <sys/stat.h>

#include <gtest/gtest.h>
#include <cstdlib>

#include "platform/env.h"
#include "platform/error.h"
#include "platform/file_stream.h"
#include "platform/files.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace kestrow::platform {
namespace {

using test::ScopedEnv;

// Derived from the host separator, so one source decides at run time which checks apply to this
// host.
constexpr bool kWindows = kPathSeparator == '\\';

// LocalAppDataFolder takes LOCALAPPDATA first, then XDG_DATA_HOME, then HOME plus "/.local/share",
// dropping a trailing separator ("/la/" gives "/la"). HOME is pinned so every fallback is
// predictable.
TEST(PlatformEnv, PerUserFoldersFollowTheVariablesThenTheFallbacks) {
    if (kWindows)
        GTEST_SKIP() << "POSIX stand-in: HOME and the XDG variables; Windows asks the shell "
                        "(tested in win32_platform_tests)";
    ScopedEnv home("HOME", "/home/player");
    {
        ScopedEnv a("LOCALAPPDATA", "/la/"), b("XDG_DATA_HOME", "/xdg");
        EXPECT_EQ(LocalAppDataFolder(), "/la");
    }
    {
        // An empty value counts as absent and falls through to the next variable.
        ScopedEnv a("LOCALAPPDATA", ""), b("XDG_DATA_HOME", "/xdg");
        EXPECT_EQ(LocalAppDataFolder(), "/xdg");
    }
    {
        // Passing nullptr leaves the variable unset for the block, unlike the empty string above.
        ScopedEnv a("LOCALAPPDATA", nullptr), b("XDG_DATA_HOME", nullptr);
        EXPECT_EQ(LocalAppDataFolder(), "/home/player/.local/share");
    }
    {
        ScopedEnv a("XDG_CONFIG_HOME", nullptr);
        EXPECT_EQ(RoamingAppDataFolder(), "/home/player/.config");
    }
    {
        // Relative XDG folders are ignored.
        ScopedEnv a("XDG_CONFIG_HOME", "conf"), b("LOCALAPPDATA", nullptr),
            c("XDG_DATA_HOME", "data/");
        EXPECT_EQ(RoamingAppDataFolder(), "/home/player/.config");
        EXPECT_EQ(LocalAppDataFolder(), "/home/player/.local/share");
    }
    {
        // With USERPROFILE unset, the profile folder is HOME itself.
        ScopedEnv a("USERPROFILE", nullptr);
        EXPECT_EQ(UserProfileFolder(), "/home/player");
    }
    {
        // TempPath always ends in a separator: "/var/tmp" becomes "/var/tmp/", and without TMPDIR
        // it is "/tmp/".
        ScopedEnv a("TMPDIR", "/var/tmp");
        EXPECT_EQ(TempPath(), "/var/tmp/");
    }
    {
        ScopedEnv a("TMPDIR", nullptr);
        EXPECT_EQ(TempPath(), "/tmp/");
    }
}

// CreateDirectoryChain makes every missing level and succeeds again on an existing chain.
// FileExists is false for a directory, and FileSize is -1 for a missing file.
TEST(PlatformFiles, AttributesSizesAndDirectoryChains) {
    test::TempDir dir;
    const std::string nested = dir.File("a/b/c");
    ASSERT_TRUE(CreateDirectoryChain(nested));
    EXPECT_TRUE(DirectoryExists(nested));
    EXPECT_TRUE(CreateDirectoryChain(nested + "/"));  // again, and with a trailing separator

    const std::string file = nested + "/f.bin";
    EXPECT_FALSE(FileExists(file));
    EXPECT_EQ(FileSize(file), -1);
    test::WriteFile(file, "12345");
    EXPECT_TRUE(FileExists(file));
    EXPECT_FALSE(FileExists(nested));
    EXPECT_EQ(FileSize(file), 5);

    EXPECT_FALSE(IsReadOnly(file));
    // Mode 0444 clears the write bits, which IsReadOnly reports; SetNormalAttributes makes the
    // file writable again.
    chmod(file.c_str(), 0444);
    EXPECT_TRUE(IsReadOnly(file));
    EXPECT_TRUE(SetNormalAttributes(file));
    EXPECT_FALSE(IsReadOnly(file));

    EXPECT_TRUE(DeleteFile(file));
    // The second delete fails because the file is already gone.
    EXPECT_FALSE(DeleteFile(file));
}

// FreeDiskSpace accepts a folder or a file, but a path under a missing folder gives -1.
TEST(PlatformFiles, FreeDiskSpaceOfExistingPathsOnly) {
    test::TempDir dir;
    test::WriteFile(dir.File("f"), "x");
    const std::int64_t free = FreeDiskSpace(dir.Path().string());
    EXPECT_GT(free, 0);
    EXPECT_GT(FreeDiskSpace(dir.File("f")), 0);
    EXPECT_EQ(FreeDiskSpace(dir.File("missing/f")), -1);
}

TEST(PlatformFiles, GameNamesBecomeHostPaths) {
    // Windows keeps the game's backslashes.
    const std::string sep(1, kPathSeparator);
    // Backslashes in game names become the host separator; a name without one is unchanged.
    EXPECT_EQ(GameToHostPath("system\\l2.exe"), "system" + sep + "l2.exe");
    EXPECT_EQ(GameToHostPath("maps\\sub dir\\a.unr"), "maps" + sep + "sub dir" + sep + "a.unr");
    EXPECT_EQ(GameToHostPath("plain.txt"), "plain.txt");
    EXPECT_EQ(ParentDirectory("/x/y/z.txt"), "/x/y");
    EXPECT_EQ(ParentDirectory("z.txt"), "");
    EXPECT_EQ(JoinPath("/a/", "/b"), "/a/b");
}

// A missing file opened for reading throws EFOpenError. Creating under a missing folder throws
// EFCreateError. ExceptionClassName reports the same name as ClassName.
TEST(PlatformFileStream, OpenErrorsCarryTheirClassAndTheSystemText) {
    test::TempDir dir;
    try {
        FileStream s(dir.File("missing"), OpenMode::Read, ShareMode::DenyNone);
        FAIL();
    } catch (const Error& e) {
        EXPECT_STREQ(e.ClassName(), "EFOpenError");
        // strerror's text; Windows (and Wine) word theirs differently.
        if (!kWindows) {
            EXPECT_NE(std::string(e.what()).find("No such file"), std::string::npos) << e.what();
        }
    }
    try {
        FileStream s(dir.File("no/dir/x"), OpenMode::Create, ShareMode::Exclusive);
        FAIL();
    } catch (const Error& e) {
        EXPECT_EQ(ExceptionClassName(e), "EFCreateError");
    }
    // Opening a directory as a stream is also an open error.
    EXPECT_THROW(FileStream(dir.Path().string(), OpenMode::Read, ShareMode::DenyNone), EFOpenError);
}

TEST(PlatformFileStream, ReadWriteSeekAndShortReads) {
    test::TempDir dir;
    const std::string path = dir.File("s.bin");
    {
        FileStream s(path, OpenMode::Create, ShareMode::Exclusive);
        EXPECT_EQ(s.Write("abcdef", 6), 6);
    }
    FileStream s(path, OpenMode::Read, ShareMode::DenyNone);
    // Only a hint; no result below depends on it.
    s.Advise(AccessHint::Sequential);
    EXPECT_EQ(s.Size(), 6);
    char buf[8] = {};
    EXPECT_EQ(s.Read(buf, 4), 4);
    EXPECT_EQ(s.Seek(0, SeekOrigin::Current), 4);
    // ReadBuffer insists on the full count: only 2 of the 4 bytes remain, so it throws EReadError.
    EXPECT_THROW(s.ReadBuffer(buf, 4), EReadError);
    EXPECT_EQ(s.Seek(1, SeekOrigin::Begin), 1);
    // Read may return short: from position 1, only 5 of the 8 requested bytes exist.
    EXPECT_EQ(s.Read(buf, 8), 5);
    EXPECT_EQ(std::string(buf, 5), "bcdef");
}

// std::bad_alloc maps to the platform's own name; other standard exceptions are named by their
// type.
TEST(PlatformErrors, ClassNamesOfForeignExceptions) {
    EXPECT_EQ(ExceptionClassName(std::bad_alloc()), "EOutOfMemory");
    EXPECT_EQ(ExceptionClassName(std::runtime_error("x")), "std::runtime_error");
}

}  // namespace
}  // namespace kestrow::platform
