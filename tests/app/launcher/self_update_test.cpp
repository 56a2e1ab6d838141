// kestrow-launcher replacing itself, as a player sees it: an older launcher
// started in a game directory against a service that announces a newer one
// downloads it, hands over to the replacement script and ends; the script
// puts the new executable in its place and starts it, and the new launcher
// finds itself current. Refused downloads leave the old launcher running.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/publish/command_line.h"
#include "app/publish/publisher.h"
#include "app/publish/signing.h"
#include "launcher_process.h"
#include "selfupdate/update_signature.h"
#include "support/child_process.h"
#include "support/fault_server.h"
#include "support/served_tree.h"
#include "support/temp_dir.h"
#include "support/version_stamp.h"
#include "support/wait_for.h"

namespace kestrow {
namespace {

namespace fs = std::filesystem;
using test::WaitFor;

// The secret half of the test build kestrow-launcher-signed-test's key pair
// (its public half is built into that program, see CMakeLists.txt); used
// nowhere else.
constexpr char kTestSecretKey[] =
    "ggZO6bcXtu/ypzaMyzwGQ7XW7gyC9Ayyl4ONq3KsFkEDHIDRVt6eCRilBwRGV+YJeVNsVLPCREB/YuheLM8EAw==";

constexpr char kOldVersion[] = "1.0.1.7";
constexpr char kNewVersion[] = "1.0.9.0";

enum class Signature { None, Valid, OtherKey, Missing };

class LauncherSelfUpdate : public ::testing::Test {
  protected:
    LauncherSelfUpdate() { test::WriteFile(dir.File("client/system/l2.ini"), "[Engine]\n"); }

    ~LauncherSelfUpdate() override {
        for (int pid : test::ProcessesRunning(target_))
            test::EndProcess(pid, /*at_once=*/true);
    }

    // program with kNewVersion is published as the updater, signed as asked.
    void Publish(const std::string& program, Signature signature) {
        const std::string updater = dir.File("release/kestrow launcher next");
        test::CopyWithVersion(program, updater, kNewVersion);
        publish::PublishOptions o;
        o.client_dir = dir.File("client");
        o.out_dir = www;
        o.base_url = server.Url("");
        o.preset = 0;
        o.jobs = 1;
        o.progress = false;
        o.updater_file = updater;
        if (signature == Signature::Valid) {
            o.sign_key_file = dir.File("test.key");
            test::WriteFile(o.sign_key_file, std::string("secret: ") + kTestSecretKey + "\n");
        } else if (signature == Signature::OtherKey) {
            o.sign_key_file = dir.File("other.key");
            publish::WriteNewKeyFile(o.sign_key_file);
        }
        publish::Publish(o);
        test::ServeTree(server, www, std::chrono::milliseconds(0));
        // The server keeps what it served before: an unsigned publish has no
        // statement.
        if (o.sign_key_file.empty()) {
            for (const char* gone : {"/_files/release.txt", "/_files/release.txt.sig"})
                server.On(gone, test::FaultReply::Status(404));
        }
    }

    // The old launcher, installed in the game directory and started there.
    test::ChildProcess Start(const std::string& program, const std::string& profile_dir,
                             const std::string& game_dir) {
        profile = profile_dir;
        game = game_dir;
        fs::create_directories(test::Utf8Path(profile));
        fs::create_directories(test::Utf8Path(game));
        // Named as built ("kestrow-launcher", "kestrow-launcher.exe").
        target_ = game + "/kestrow-launcher" + fs::path(KESTROW_LAUNCHER_PATH).extension().string();
        test::CopyWithVersion(program, target_, kOldVersion);
        old_bytes_ = test::ReadFile(target_);
        test::LauncherStart s =
            test::LauncherStartIn(dir, target_, game, server.Url("/_files/options.xml"));
        s.data_dir = dir.File("data");
        s.profile_dir = profile;
        return test::StartLauncher(s);
    }

    int Requests(const std::string& path) const {
        int n = 0;
        for (const test::FaultRequest& r : server.Received())
            n += r.target.starts_with(path);
        return n;
    }
    int UpdaterRequests() const { return Requests("/_files/kestrow%20launcher"); }
    int OptionsRequests() const { return Requests("/_files/options.xml"); }
    std::string Log() const { return test::ReadFile(dir.File("stderr.txt")); }
    // What the launchers have logged (both write the same daily file).
    std::string AppLog() const {
        std::string text;
        const std::string logs = dir.File("data/Kestrow/Updater/logs");
        std::error_code ec;
        for (const fs::directory_entry& e : fs::directory_iterator(logs, ec))
            text += test::ReadFile(e.path().string());
        return text;
    }
    // True once the log holds line after the first `after` characters.
    bool Logged(const std::string& line, std::size_t after = 0) const {
        const std::string text = AppLog();
        return text.size() > after && text.find(line, after) != std::string::npos;
    }

    test::TempDir dir;
    test::FaultServer server;
    std::string www = dir.File("www");
    std::string profile, game;
    std::string target_, old_bytes_;
};

TEST_F(LauncherSelfUpdate, TheOldLauncherIsReplacedOnlyByAnAcceptedNewOne) {
    struct Case {
        const char* name;
        const char* program;
        Signature signature;
        const char* served_version;  // nullptr: the announced one
        bool replaced;
        const char* profile;
        const char* game;
        const char* reason;  // in the log of a refusal; nullptr: not checked
        bool announced;      // the options document announces the served version
    };
    const Case cases[] = {
        {"newer launcher, paths with spaces and Cyrillic", KESTROW_LOGGING_LAUNCHER_PATH,
         Signature::None, nullptr, true, "Профиль игрока", "Игры/Kestrow 'Online'", nullptr, false},
        {"wrong version served", KESTROW_LOGGING_LAUNCHER_PATH, Signature::None, "1.0.8.0", false,
         "profile", "game", nullptr, false},
        {"signed build, valid signature", KESTROW_SIGNED_LAUNCHER_PATH, Signature::Valid, nullptr,
         true, "profile", "game", nullptr, false},
        // The statement names another release: refused before anything is
        // downloaded.
        {"signed build, signature by another key", KESTROW_SIGNED_LAUNCHER_PATH,
         Signature::OtherKey, nullptr, false, "profile", "game",
         "Self-update aborted: the signed release is refused: reason=\"The release statement is "
         "not signed by a trusted key\"",
         false},
        {"signed build, no signature", KESTROW_SIGNED_LAUNCHER_PATH, Signature::Missing, nullptr,
         false, "profile", "game",
         "Self-update aborted: the signed release is refused: reason=\"No release statement from "
         "the service (",
         false},
        // An older launcher, with a version record and signed in its day, in
        // place of the one the signed release names.
        {"signed build, older signed launcher served as the new one", KESTROW_SIGNED_LAUNCHER_PATH,
         Signature::Valid, "1.0.8.0", false, "profile", "game",
         "Self-update aborted: the signed release is refused: reason=\"The launcher does not "
         "match the signed SHA-256\"",
         false},
        // The same older launcher announced by a changed options document, as
        // a launcher without keys would accept it.
        {"signed build, older signed launcher announced as new", KESTROW_SIGNED_LAUNCHER_PATH,
         Signature::Valid, "1.0.8.0", false, "profile", "game",
         "Self-update aborted: the signed release is refused: reason=\"The options document does "
         "not match the signed SHA-256\"",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Publish(c.program, c.signature);
        if (c.served_version) {
            const std::string served = www + "/_files/kestrow launcher next";
            test::CopyWithVersion(c.program, served, c.served_version);
            if (c.announced) {
                std::string options = test::ReadFile(www + "/_files/options.xml");
                const std::string from = std::string("<version>") + kNewVersion;
                options.replace(options.find(from), from.size(),
                                std::string("<version>") + c.served_version);
                test::WriteFile(www + "/_files/options.xml", options);
            }
            test::ServeTree(server, www, std::chrono::milliseconds(0));
        }
        const int options_before = OptionsRequests();
        const int updater_before = UpdaterRequests();
        const std::size_t log_before = AppLog().size();
        test::ChildProcess old = Start(c.program, dir.File(std::string(c.name) + "/" + c.profile),
                                       dir.File(std::string(c.name) + "/" + c.game));
        // A signed build refuses a bad release before it downloads anything.
        ASSERT_TRUE(WaitFor(
            [&] {
                return UpdaterRequests() > updater_before ||
                       Logged("[ERROR] Self-update aborted: ", log_before);
            },
            std::chrono::seconds(60)))
            << Log();

        if (!c.replaced) {
            // The refusal is logged, the refused file is gone, and the old
            // launcher goes on.
            ASSERT_TRUE(WaitFor([&] { return Logged("[ERROR] Self-update aborted: ", log_before); },
                                std::chrono::seconds(180)))
                << AppLog();
            if (c.reason) {
                EXPECT_TRUE(Logged(c.reason, log_before)) << AppLog();
            }
            EXPECT_TRUE(WaitFor([&] { return fs::is_empty(test::Utf8Path(profile)); },
                                std::chrono::seconds(30)))
                << "left in the profile folder";
            EXPECT_TRUE(old.Running()) << Log();
            EXPECT_TRUE(test::ReadFile(target_) == old_bytes_) << "the launcher was replaced";
            ASSERT_TRUE(test::RequestClose(old)) << Log();
            ASSERT_TRUE(WaitFor([&] { return !old.Running(); }, std::chrono::seconds(20)));
            EXPECT_EQ(old.Wait(), 0) << Log();
            continue;
        }

        // The old launcher ends by itself once it has handed over (the
        // download, 31 MB for the Windows build, may take a while under Wine);
        // the new one takes its place and, being current, fetches the options
        // without downloading itself.
        ASSERT_TRUE(WaitFor([&] { return Logged("Self-update installer prepared: ", log_before); },
                            std::chrono::seconds(180)))
            << AppLog();
        // Generous: under TSan on a loaded machine the hand-over alone has
        // taken most of 30 s.
        ASSERT_TRUE(WaitFor([&] { return !old.Running(); }, std::chrono::seconds(120)))
            << Log() << AppLog();
        EXPECT_EQ(old.Wait(), 0) << Log();
        ASSERT_TRUE(WaitFor([&] { return OptionsRequests() >= options_before + 2; },
                            std::chrono::seconds(60)))
            << "the new launcher did not start: " << Log();
        EXPECT_EQ(test::ReadFile(target_), test::ReadFile(www + "/_files/kestrow launcher next"));
        std::vector<int> running;
        ASSERT_TRUE(WaitFor([&] { return !(running = test::ProcessesRunning(target_)).empty(); },
                            std::chrono::seconds(10)));
        EXPECT_TRUE(test::ShowsAWindow(running.front())) << "the new launcher shows no window";
        // The new launcher's check finds it current: its last step, the client
        // folder check (the folders are missing here), follows that line.
        const std::string current_line = std::string("Self-update version check: current=\"") +
                                         kNewVersion + "\", remote=\"" + kNewVersion + "\"";
        ASSERT_TRUE(WaitFor(
            [&] {
                const std::string text = AppLog();
                const std::size_t check = text.find(current_line, log_before);
                return check != std::string::npos &&
                       text.find("Auto full-client update suppressed", check) != std::string::npos;
            },
            std::chrono::seconds(60)))
            << AppLog();
        EXPECT_EQ(UpdaterRequests(), updater_before + 1) << "the new launcher updated itself again";
        EXPECT_EQ(test::ProcessesRunning(target_), running) << "the new launcher did not stay";
        EXPECT_TRUE(fs::is_empty(test::Utf8Path(profile))) << "left in the profile folder";
        for (int pid : running)
            test::EndProcess(pid, /*at_once=*/false);
        EXPECT_TRUE(WaitFor([&] { return test::ProcessesRunning(target_).empty(); },
                            std::chrono::seconds(20)));
    }
}

}  // namespace
}  // namespace kestrow
