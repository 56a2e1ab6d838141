// The launcher-version check with its download, validation and hand-over,
// against a real server on loopback; the hand-over runs the real replacement
// script, which starts a stand-in program in place of the new launcher.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/launcher_state.h"
#include "core/status_texts.h"
#include "core/window_port.h"
#include "platform/env.h"
#include "platform/process_record.h"
#include "selfupdate/installer_script.h"
#include "selfupdate/update_signature.h"
#include "selfupdate/version_downloader.h"
#include "shell/exe_version.h"
#include "support/fault_server.h"
#include "support/recording_window_port.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "support/version_stamp.h"

namespace kestrow::selfupdate {
namespace {

namespace fs = std::filesystem;
using test::FaultReply;

// The installed version and the announced one differ, so a check with the fixture's defaults goes
// on to download.
constexpr char kCurrent[] = "1.0.1.0";
constexpr char kAnnounced[] = "1.0.2.0";
// The updater file name has a blank, so the server sees the request target percent-encoded as
// kRequestedPath. Replies are registered and requests counted under that form.
constexpr char kUpdaterPath[] = "/_files/Game Updater.exe";
constexpr char kRequestedPath[] = "/_files/Game%20Updater.exe";

// Versions are compared as whole texts after trimming blanks, keeping letter case and with no
// numeric reading. So an older remote, a missing fourth part and a leading zero all count as
// different, while two empty texts count as equal.
TEST(VersionsDiffer, WholeTrimmedTextsWithLetterCase) {
    struct Case {
        const char* current;
        const char* remote;
        bool differ;
    };
    const Case cases[] = {
        {"1.0.1.0", "1.0.1.0", false}, {" 1.0.1.0\t", "1.0.1.0 ", false},
        {"1.0.1.0", "1.0.0.9", true},  {"1.0.1.0", "1.0.1.1", true},
        {"1.0.1.0", "", true},         {"", "", false},
        {"1.0a", "1.0A", true},        {"1.0.1", "1.0.1.0", true},
        {"1.0.0.5", "1.0.0.05", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VersionsDiffer(c.current, c.remote), c.differ) << c.current << " / " << c.remote;
}

TEST(FirstMissingClientFolder, InTheListedOrder) {
    test::TempDir game;
    for (const char* folder : kClientFolders)
        fs::create_directories(game.File(folder));
    EXPECT_EQ(FirstMissingClientFolder(game.Path().string()), "");
    // Both voice and system go missing, with system left as a plain file in place of the folder.
    // The result is system, so a file does not count as the folder and system comes before voice
    // in kClientFolders.
    fs::remove(game.File("voice"));
    fs::remove(game.File("system"));
    test::WriteFile(game.File("system"), "a file, not a folder");
    EXPECT_EQ(FirstMissingClientFolder(game.Path().string()), "system");
}

// Returns the English status text for an id, in the form the recording window logs inside
// ShowStatus(...) calls.
std::string Status(int id) {
    return *core::StatusText(id, core::kLanguageEnglish, 0);
}

// Fixture for full update checks: a temporary profile folder, a game folder holding every client
// folder, launcher state announcing a newer version, and a loopback server the updater URL points
// at. The URL carries a query suffix, which UpdaterRequests still counts because it matches by
// prefix.
class SelfUpdateTest : public ::testing::Test {
  protected:
    SelfUpdateTest() {
        for (const char* folder : kClientFolders)
            fs::create_directories(test::Utf8Path(game + "/" + folder));
        fs::create_directories(test::Utf8Path(profile));
        state_->language = core::kLanguageEnglish;
        state_->g_CurrentVersion = kCurrent;
        state_->g_Version = kAnnounced;
        state_->g_NameExeFile = "kestrow-launcher";
        state_->g_UpdaterFileURL = server.Url(kUpdaterPath) + "?1700000000";
        UseFolders(profile, game);
    }

    // Moves the profile and game members to new folders, creating them, and keeps g_DirUSERPROFILE
    // in step. Downloaded and OldLauncher are built from the members, while the check reads the
    // state.
    void UseFolders(const std::string& profile_dir, const std::string& game_dir) {
        profile = profile_dir;
        game = game_dir;
        fs::create_directories(test::Utf8Path(profile));
        fs::create_directories(test::Utf8Path(game));
        state_->g_DirUSERPROFILE = profile;
    }

    // The stand-in program with the announced (or another) version record.
    std::string NewLauncher(const std::string& version = kAnnounced) {
        // Each version gets its own file name, so stamping one version never overwrites another.
        // The read-back check makes sure GetVersionEXE sees the stamped record.
        const std::string copy = dir.File("served-" + version);
        test::CopyWithVersion(KESTROW_NEW_LAUNCHER_STAND_IN, copy, version);
        EXPECT_EQ(shell::GetVersionEXE(copy), version);
        return test::ReadFile(copy);
    }

    // The check from start to end, as the window starts it.
    void Run(std::string public_key = {}) {
        SelfUpdateSettings settings;
        // With an empty public key, unsigned downloads are accepted. With a key set, a missing
        // signature is refused.
        settings.public_key = std::move(public_key);
        settings.arguments = std::vector<std::string>{};
        settings.game_directory = game;
        // AutoUpdate runs the check on its own thread, and Wait blocks until it has ended, so
        // every assertion after Run sees the final state.
        AutoUpdate(std::move(settings))->Wait();
    }

    // The download lands in the profile folder under the launcher's own file name, the same name
    // the old launcher has in the game folder.
    std::string Downloaded() { return platform::JoinPath(profile, state_->g_NameExeFile); }
    std::string OldLauncher() { return platform::JoinPath(game, state_->g_NameExeFile); }

    // Counts only requests for the updater file, whereas server.Requests counts every request
    // received.
    int UpdaterRequests() const {
        int n = 0;
        for (const test::FaultRequest& r : server.Received())
            n += r.target.starts_with(kRequestedPath);
        return n;
    }

    // Construction follows declaration order, so dir must come first because the paths below are
    // taken from it. record must exist before record_env passes its text to the environment.
    test::TempDir dir;
    std::string profile = dir.File("profile");
    std::string game = dir.File("game");
    std::string record = dir.File("started.rec");
    // The program the script starts writes its process record to the file named here, which
    // AwaitProcessRecord later reads.
    test::ScopedEnv record_env{"KESTROW_TEST_RECORD", record.c_str()};
    core::ScopedLauncherState state_;
    core::RecordingWindowPort window;
    // Installs window as the port the check reports to for the fixture's lifetime; cases that need
    // a fresh recorder install another in an inner scope.
    core::ScopedWindow scoped_window{window};
    test::FaultServer server;
};

TEST_F(SelfUpdateTest, EqualVersionsDownloadNothingAndLockNothing) {
    // Blanks around the announced version are trimmed, so it equals kCurrent. No request is made,
    // and only status 1 and two full bars are shown, with no lock.
    state_->g_Version = " 1.0.1.0 ";
    Run();
    EXPECT_EQ(server.Requests(), 0);
    EXPECT_EQ(window.Calls(), (std::vector<std::string>{"ShowStatus(" + Status(1) + ")",
                                                        "SetFileProgressWidth(341)",
                                                        "SetTotalProgressWidth(341)"}));
    EXPECT_TRUE(state_->canUpdate);
}

// The gate stays closed and the controls locked while the download runs.
TEST_F(SelfUpdateTest, GateStaysClosedUntilTheCheckHasEnded) {
    // The reply sends 100 of 4096 bytes and then stalls, and max_total_ms ends the download after
    // 1.5 s. This keeps the check running while the loop below inspects it.
    FaultReply stalled = FaultReply::Ok(std::string(4096, 'x'));
    stalled.stall_after = 100;
    server.On(kRequestedPath, stalled);
    SelfUpdateSettings settings;
    settings.arguments = std::vector<std::string>{};
    settings.game_directory = game;
    settings.adjust_http = [](net::HttpSettings& http) { http.max_total_ms = 1500; };
    std::unique_ptr<VersionDownloader> thread = AutoUpdate(std::move(settings));
    // Polls until the server has seen the updater request, which proves the download has begun
    // before the gate is inspected.
    while (UpdaterRequests() == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_FALSE(state_->canUpdate);
    EXPECT_TRUE(window.Locked());
    EXPECT_FALSE(thread->Finished());
    thread->Wait();
    EXPECT_TRUE(state_->canUpdate);
    EXPECT_FALSE(window.Locked());
    // A timed-out download ends like any refused one, with status 11.
    EXPECT_EQ(window.StatusLine(), Status(11));
}

// Whatever goes wrong with the download, the launcher keeps running with its
// old executable: status 11, controls unlocked, bars full, nothing left in
// the profile folder, no hand-over.
TEST_F(SelfUpdateTest, RefusedDownloadsLeaveTheOldLauncherAsItWas) {
    const UpdateKeyPair keys = GenerateUpdateKeyPair();
    const std::string good = NewLauncher();
    const std::string good_signature = SignUpdate(good, keys.secret_key);
    FaultReply huge = FaultReply::Ok("MZ");
    // Content-Length announces one byte more than kMaxExecutableBytes while only two bytes are
    // sent, so the announced size alone must cause the refusal.
    huge.content_length = kMaxExecutableBytes + 1;
    struct Case {
        const char* name;
        std::optional<FaultReply> reply;  // nullopt: no address at all
        std::string public_key, signature;
    };
    // Cases: a version record other than kAnnounced, a non-executable body, a redirect, an error
    // status, an oversized length and an empty address. With a public key set, also a missing,
    // mismatched, foreign or malformed signature.
    const Case cases[] = {
        {"wrong version", FaultReply::Ok(NewLauncher("1.0.3.0")), {}, {}},
        {"an HTML page with 200", FaultReply::Ok("<html><body>Maintenance</body></html>"), {}, {}},
        {"redirect", FaultReply::Redirect(302, "/_files/other.exe"), {}, {}},
        {"not found", FaultReply::Status(404), {}, {}},
        {"larger than memory allows", huge, {}, {}},
        {"no address", std::nullopt, {}, {}},
        {"signature missing", FaultReply::Ok(good), keys.public_key, {}},
        {"signature of other bytes", FaultReply::Ok(good), keys.public_key,
         SignUpdate(good + "x", keys.secret_key)},
        {"signature by another key", FaultReply::Ok(good), GenerateUpdateKeyPair().public_key,
         good_signature},
        {"signature not base64", FaultReply::Ok(good), keys.public_key, "%%%"},
    };
    test::WriteFile(OldLauncher(), "old launcher");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        core::RecordingWindowPort recorder;
        core::ScopedWindow scoped(recorder);
        // For no address the URL is only the query suffix, and that case expects zero requests.
        state_->g_UpdaterFileURL =
            (c.reply ? server.Url(kUpdaterPath) : std::string()) + "?1700000000";
        if (c.reply)
            server.On(kRequestedPath, *c.reply);
        state_->g_UpdaterSignature = c.signature;
        // UpdaterRequests counts over the whole test, so each case's own count is the difference
        // from before Run.
        const int requests = UpdaterRequests();
        Run(c.public_key);
        EXPECT_EQ(UpdaterRequests() - requests, c.reply ? 1 : 0);

        const std::vector<std::string> calls = recorder.Calls();
        // The first four and last four calls are fixed; at least eight calls keeps the two groups
        // from overlapping, and the calls between may vary by case.
        ASSERT_GE(calls.size(), 8u);
        EXPECT_EQ(std::vector<std::string>(calls.begin(), calls.begin() + 4),
                  (std::vector<std::string>{"LockUpdateControls", "ShowStatus(" + Status(12) + ")",
                                            "ClearFileProgressBar", "ClearTotalProgressBar"}));
        EXPECT_EQ(
            std::vector<std::string>(calls.end() - 4, calls.end()),
            (std::vector<std::string>{"UnlockUpdateControls", "ShowStatus(" + Status(11) + ")",
                                      "SetFileProgressWidth(341)", "SetTotalProgressWidth(341)"}));
        EXPECT_TRUE(state_->canUpdate);
        EXPECT_FALSE(recorder.Closed());
        // Checking for an empty folder catches any file the check left, not just the download's
        // name.
        EXPECT_TRUE(fs::is_empty(test::Utf8Path(profile))) << "left in the profile folder";
        EXPECT_EQ(test::ReadFile(OldLauncher()), "old launcher");
    }
}

// An error past the download (here the profile folder cannot take the file)
// reaches the thread's general handler: the window is unlocked and shows the
// failure instead of staying locked.
TEST_F(SelfUpdateTest, AFailureAfterTheDownloadUnlocksTheWindow) {
    server.On(kRequestedPath, FaultReply::Ok(NewLauncher()));
    // This is set after the constructor, so the folder never exists and the finished download
    // cannot be stored.
    state_->g_DirUSERPROFILE = dir.File("no such folder");
    Run();
    EXPECT_FALSE(window.Locked());
    EXPECT_TRUE(state_->canUpdate);
    EXPECT_EQ(window.StatusLine(), Status(11));
    EXPECT_EQ(window.FileWidth(), 341.0f);
    EXPECT_EQ(window.TotalWidth(), 341.0f);
    EXPECT_FALSE(window.Closed());
}

// A window that goes away just before the hand-over.
class WindowGoneBeforeTheHandOver : public core::RecordingWindowPort {
  public:
    // Throws on every AddTotalProgressWidth call, as a window that has gone away while the check
    // still reports progress.
    void AddTotalProgressWidth(float) override { throw std::runtime_error("window gone"); }
};

// Once the download is on disk, whatever ends the way to the hand-over takes
// it away again: nothing is left in the profile folder, the old launcher stays.
TEST_F(SelfUpdateTest, AFailureBeforeTheHandOverLeavesNothingBehind) {
    server.On(kRequestedPath, FaultReply::Ok(NewLauncher()));
    test::WriteFile(OldLauncher(), "old launcher");
    struct Case {
        const char* name;
        bool window_gone;
        bool script_blocked;  // a folder where Installer.cmd is to be written
    };
    const Case cases[] = {{"the window is gone", true, false},
                          {"the script cannot be written", false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        core::RecordingWindowPort recorder;
        WindowGoneBeforeTheHandOver gone;
        core::ScopedWindow scoped(c.window_gone ? gone : recorder);
        // A directory with the script's name keeps Installer.cmd from being written as a file. It
        // is removed at the end of each case so the next one starts clean.
        const std::string blocker = platform::JoinPath(profile, "Installer.cmd");
        if (c.script_blocked)
            fs::create_directories(test::Utf8Path(blocker));
        Run();
        const core::RecordingWindowPort& window_seen = c.window_gone ? gone : recorder;
        EXPECT_FALSE(window_seen.Closed());
        EXPECT_EQ(window_seen.StatusLine(), Status(11));
        EXPECT_TRUE(state_->canUpdate);
        EXPECT_FALSE(fs::exists(test::Utf8Path(Downloaded()))) << "left in the profile folder";
        EXPECT_TRUE(test::ReadFile(OldLauncher()) == "old launcher") << "the launcher was replaced";
        fs::remove(test::Utf8Path(blocker));
    }
}

// A profile folder that is the game directory: the download would take the
// running launcher's own name. Refused before anything is fetched.
TEST_F(SelfUpdateTest, AProfileFolderThatIsTheGameDirectoryIsRefused) {
    server.On(kRequestedPath, FaultReply::Ok(NewLauncher()));
    test::WriteFile(OldLauncher(), "old launcher");
    // The game folder is refused as profile both with and without a trailing separator.
    for (const std::string& spelling : {game, game + platform::kPathSeparator}) {
        SCOPED_TRACE(spelling);
        core::RecordingWindowPort recorder;
        core::ScopedWindow scoped(recorder);
        state_->g_DirUSERPROFILE = spelling;
        Run();
        // No updater request is made in either case, and only status 12 and then 11 appear.
        EXPECT_EQ(UpdaterRequests(), 0);
        EXPECT_FALSE(recorder.Closed());
        EXPECT_EQ(recorder.StatusTexts(), (std::vector<std::string>{Status(12), Status(11)}));
        EXPECT_FALSE(recorder.Locked());
        EXPECT_TRUE(state_->canUpdate);
        EXPECT_TRUE(test::ReadFile(OldLauncher()) == "old launcher") << "the launcher was replaced";
        EXPECT_FALSE(fs::exists(test::Utf8Path(platform::JoinPath(game, "Installer.cmd"))));
    }
}

// A validated download is handed over: Installer.cmd is written, the window
// closes, and the script moves the new executable over the old one in the
// game directory and starts it there; nothing is left in the profile folder.
TEST_F(SelfUpdateTest, AValidatedDownloadReplacesTheLauncherAndStartsIt) {
    // Windows file names hold no double quote.
    constexpr bool kWindowsNames = platform::kPathSeparator == '\\';
    const UpdateKeyPair keys = GenerateUpdateKeyPair();
    struct Case {
        const char* name;
        const char* profile;
        const char* game;
        bool read_only_old, with_length, signed_update;
    };
    // Folder names carry blanks, quotes, Cyrillic, shell expansions such as $HOME and backticks,
    // and cmd's %, &, ^ and brackets; on Windows a bracket pair replaces the double quote. Further
    // cases cover a read-only old launcher, a body without Content-Length and a signed download.
    const Case cases[] = {
        {"plain", "profile", "game", false, true, false},
        {"spaces, quotes and Cyrillic", "Профиль игрока 'a'",
         kWindowsNames ? "Игра (b) $HOME `x`" : "Игра \"b\" $HOME `x`", true, true, false},
        {"no announced length, signed", "p2", "g2", false, false, true},
        // cmd expands %...% inside quotes and splits an unquoted line at & ( ).
        {"percent, ampersand, caret and brackets, with blanks", "Профиль 100% & ^(1)",
         "Games 100% & ^(2)", false, true, false},
        {"percent, ampersand, caret and brackets, no blanks", "p&q^(3)100%", "g&h^(4)100%", false,
         true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        core::RecordingWindowPort recorder;
        core::ScopedWindow scoped(recorder);
        // Each case gets its own profile and game folders, so files from an earlier case cannot
        // affect it.
        UseFolders(dir.File(c.profile), dir.File(c.game));
        const std::string served = NewLauncher();
        FaultReply reply = FaultReply::Ok(served);
        // Without Content-Length, the server closes the connection to end the body.
        reply.omit_content_length = !c.with_length;
        reply.close_after = !c.with_length;
        server.On(kRequestedPath, reply);
        test::WriteFile(OldLauncher(), "old launcher");
        // Removes every write bit from the old launcher, which the script must still replace.
        if (c.read_only_old)
            fs::permissions(
                test::Utf8Path(OldLauncher()),
                fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                fs::perm_options::remove);
        state_->g_UpdaterSignature = c.signed_update ? SignUpdate(served, keys.secret_key) : "";
        Run(c.signed_update ? keys.public_key : "");

        const std::string script = platform::JoinPath(profile, "Installer.cmd");
        EXPECT_TRUE(recorder.Closed());
        // Exactly these three status texts appear, in this order.
        EXPECT_EQ(recorder.StatusTexts(),
                  (std::vector<std::string>{Status(12), Status(13), Status(1)}));
        bool file_bar_moved = false;
        for (const std::string& call : recorder.Calls())
            file_bar_moved |= call.starts_with("SetFileProgressValue(");
        // SetFileProgressValue is called only when the reply announced a length.
        EXPECT_EQ(file_bar_moved, c.with_length);
        EXPECT_EQ(recorder.TotalWidth(), 341.0f);
        EXPECT_TRUE(state_->canUpdate);

        // The script waits for the launcher to end before it acts.
        ASSERT_TRUE(fs::exists(test::Utf8Path(script)));
        // The script on disk must equal RenderInstallerCmd's text for the same three paths, and
        // the real run that follows shows that text works with these names.
        EXPECT_EQ(test::ReadFile(script), RenderInstallerCmd(Downloaded(), OldLauncher(), script));
        // Waits for the record the started program writes to the file set in KESTROW_TEST_RECORD.
        const std::optional<test::ProcessRecord> started = test::AwaitProcessRecord(record);
        ASSERT_TRUE(started) << "the new launcher was not started";
        // The program starts in the game folder, compared in canonical form, and gets only its own
        // name as argument because settings.arguments is empty.
        EXPECT_EQ(started->cwd, test::CanonicalFolder(game));
        EXPECT_EQ(started->argv.size(), 1u);
        EXPECT_EQ(test::ReadFile(OldLauncher()), served);
        if (!kWindowsNames) {  // Windows has no execute bit to pass on
            EXPECT_NE(fs::status(OldLauncher()).permissions() & fs::perms::owner_exec,
                      fs::perms::none);
        }
        // The profile folder may still hold files when the record appears, so this waits up to 200
        // × 10 ms = 2 s for it to empty.
        for (int i = 0; i < 200 && !fs::is_empty(test::Utf8Path(profile)); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_TRUE(fs::is_empty(test::Utf8Path(profile))) << "left in the profile folder";
    }
}

}  // namespace
}  // namespace kestrow::selfupdate
