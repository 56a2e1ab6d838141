// A signed service and an attacker on the network path: kestrow-updater
// built with a key, run by a player against nginx through a proxy on
// 127.0.0.1 that rewrites answers. Every attack ends with the stage's failure
// status, a log line naming the reason and the game directory exactly as it
// was; without an attack the key-built updater and a keyless one update alike.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "app/publish/command_line.h"
#include "app/publish/publisher.h"
#include "archive/crc32.h"
#include "archive/lzma_fixtures.h"
#include "core/status_texts.h"
#include "support/child_process.h"
#include "support/nginx_harness.h"
#include "support/rewriting_proxy.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "trust/keys.h"
#include "trust/release_statement.h"
#include "trust/sha256.h"
#include "trust/utc_time.h"
#include "update/release_trust.h"

namespace kestrow {
namespace {

namespace fs = std::filesystem;

// The secret half of kestrow-updater-signed-test's built-in key (see
// CMakeLists.txt); used nowhere else.
constexpr char kTestSecretKey[] =
    "ggZO6bcXtu/ypzaMyzwGQ7XW7gyC9Ayyl4ONq3KsFkEDHIDRVt6eCRilBwRGV+YJeVNsVLPCREB/YuheLM8EAw==";

constexpr char kTarget[] = "/client/system/l2.ini.lzma";

// The service as the attacker's proxy forwards it, the game directory of a
// player who has the first release, and the second release published.
class SignedService {
  public:
    SignedService() {
        fs::create_directories(game);
        for (int i = 0; i < 6; ++i)
            test::WriteFile(
                client + "/dir" + std::to_string(i % 2) + "/file " + std::to_string(i) + ".txt",
                std::string(2000 + 300 * i, static_cast<char>('a' + i)));
        test::WriteFile(client + "/system/l2.ini", "[Engine]\nfirst release\n");
        test::WriteFile(key_file, std::string("secret: ") + kTestSecretKey + "\n");
        Publish();
        fs::copy(www, www_r1, fs::copy_options::recursive);
        fs::copy(client, game, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        // Only the file the attacks aim at changes, so a refused run changes
        // nothing at all.
        test::WriteFile(client + "/system/l2.ini", "[Engine]\nsecond release, a bit longer\n");
        Publish();
    }

    void Publish() {
        publish::PublishOptions o;
        o.client_dir = client;
        o.out_dir = www;
        o.base_url = proxy.Url("");
        o.preset = 0;
        o.jobs = 1;
        o.version = "1.0.1.0";
        o.progress = false;
        o.sign_key_file = key_file;
        publish::Publish(o);
    }

    // The highest serial the player accepted before.
    void Accepted(std::uint64_t serial) {
        const test::ScopedEnv config("XDG_CONFIG_HOME", this->config.c_str());
        update::RecordAcceptedReleaseSerial(serial);
    }

    struct Result {
        int exit_status = -1;
        std::string last_line;
    };
    Result Run(const std::string& program, const std::string& extra_args = {}) {
        return RunAt(program, proxy.Url("/_files/options.xml"), extra_args);
    }
    // The updater in the game directory (--full), with the player's
    // settings store and log folder.
    Result RunAt(const std::string& program, const std::string& options_url,
                 const std::string& extra_args = {}) {
        const std::string command =
            "cd '" + game + "' && XDG_CONFIG_HOME='" + config + "' XDG_DATA_HOME='" + data +
            "' KESTROW_OPTIONS_URL='" + options_url + "' KESTROW_OPTIONS_FALLBACK_URL='" +
            options_url + "' exec '" + program + "' --full --lang en --quiet " + extra_args;
        test::ChildProcess p("/bin/sh", {"-c", command}, dir.File("stderr.txt"));
        Result r;
        std::string line;
        while (p.ReadLine(line, 60000))
            r.last_line = line;
        r.exit_status = p.Wait();
        return r;
    }
    // What the updater logged.
    std::string Log() const {
        std::string text;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(data + "/Kestrow/Updater/logs", ec))
            text += test::ReadFile(e.path().string());
        return text;
    }
    bool SameAsClient() const {
        for (const auto& e : fs::recursive_directory_iterator(client)) {
            const fs::path other = game / fs::relative(e.path(), client);
            if (e.is_regular_file() &&
                (!fs::exists(other) || test::ReadFile(e.path()) != test::ReadFile(other.string())))
                return false;
        }
        return true;
    }
    std::string Served(const std::string& path) const { return test::ReadFile(www + path); }

    test::TempDir dir;
    std::string client = dir.File("client");
    std::string www = dir.File("www");
    std::string www_r1 = dir.File("www-r1");
    std::string game = dir.File("game");
    std::string config = dir.File("config");
    std::string data = dir.File("data");
    std::string key_file = dir.File("release.key");
    test::NginxServer nginx{www, dir.File("nginx")};
    test::RewritingProxy proxy{nginx.Url("")};
};

// Every file below root by its relative path: its content and its
// permission bits (directories only by name: their times change when an
// archive comes and goes beside a file).
std::map<std::string, std::string> Files(const std::string& root) {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        const std::string name = fs::relative(e.path(), root).string();
        files[name] = e.is_regular_file()
                          ? std::to_string(static_cast<int>(e.status().permissions())) + " " +
                                test::ReadFile(e.path().string())
                          : std::string("directory");
    }
    return files;
}

bool SameFiles(const std::map<std::string, std::string>& a,
               const std::map<std::string, std::string>& b) {
    return a == b;
}

std::string StatusText(int id) {
    return core::StatusText(id, 1, 0).value_or("?");
}

// The catalogue stage's status for the stage that failed.
std::string Unavailable(int stage) {
    return "Update is not available, try again later! (" + std::to_string(stage) + ") 0";
}

// The statement of the service, re-signed after change by secret_key.
struct Forged {
    std::string statement, signature;
};
Forged Resign(const std::string& statement_bytes,
              const std::function<void(trust::ReleaseStatement&)>& change,
              const std::string& secret_key) {
    trust::ReleaseStatement s = trust::ParseReleaseStatement(statement_bytes);
    change(s);
    Forged f;
    f.statement = trust::FormatReleaseStatement(s);
    f.signature = trust::SignDetached(f.statement, secret_key);
    return f;
}

struct Attack {
    const char* name;
    // Sets the proxy's rewrite (and anything else the attack needs).
    std::function<void(SignedService&)> arm;
    std::string status;  // the last line
    const char* reason;  // in the log
};

void PrintTo(const Attack& a, std::ostream* os) {
    *os << a.name;
}

void ChangeByteOfTheArchive(SignedService& s) {
    s.proxy.SetRewrite([](const std::string& path, test::FaultReply& r) {
        if (path == kTarget)
            r.body[r.body.size() / 2] ^= 0x20;
    });
}

// The catalogue entry of l2.ini says what the forged file is, in every
// attribute, and the archive is the forged one.
void ForgeCatalogueEntryAndArchive(SignedService& s) {
    const std::string evil = "[Engine]\nGameExe=evil.exe\n";
    const std::string archive = test::MakeArchive(evil, evil.size(), false);
    std::string catalogue = s.Served("/_files/clientlist.xml");
    const std::size_t at = catalogue.find("<archive filename=\"system\\l2.ini\"");
    const std::size_t end = catalogue.find("/>", at) + 2;
    const std::string crc =
        archive::CrcText(archive::UpdateCRC32(0xFFFFFFFFu, evil.data(), evil.size()) ^ 0xFFFFFFFFu);
    catalogue.replace(at, end - at,
                      "<archive filename=\"system\\l2.ini\" original=\"" + crc + "\" size=\"" +
                          std::to_string(evil.size()) + "\" sha256=\"" +
                          trust::DigestHex(trust::Sha256Of(evil)) + "\" archive_sha256=\"" +
                          trust::DigestHex(trust::Sha256Of(archive)) + "\" archive_size=\"" +
                          std::to_string(archive.size()) + "\" />");
    s.proxy.SetRewrite([catalogue, archive](const std::string& path, test::FaultReply& r) {
        if (path == "/_files/clientlist.xml")
            r = test::FaultReply::Ok(catalogue);
        else if (path == kTarget)
            r = test::FaultReply::Ok(archive);
    });
}

// The options document sends the patch catalogue's address elsewhere, where
// the attacker serves a catalogue of their own; the statement beside it is
// the service's, still valid.
void ChangeOptionsDocument(SignedService& s) {
    std::string options = s.Served("/_files/options.xml");
    const std::string from = "/_files/patchlist.xml";
    options.replace(options.find(from), from.size(), "/_files/patchlist-attacker.xml");
    const std::string patch = s.Served("/_files/patchlist.xml");
    s.proxy.SetRewrite([options, patch](const std::string& path, test::FaultReply& r) {
        if (path == "/_files/options.xml")
            r = test::FaultReply::Ok(options);
        else if (path == "/_files/patchlist-attacker.xml")
            r = test::FaultReply::Ok(patch);
    });
}

// Every answer from the first release, intact and validly signed, to a player
// who accepted the second.
void ReplayOlderRelease(SignedService& s) {
    s.Accepted(2);
    const std::string old = s.www_r1;
    s.proxy.SetRewrite([old](const std::string& path, test::FaultReply& r) {
        std::string file = path;
        for (std::size_t at; (at = file.find("%20")) != std::string::npos;)
            file.replace(at, 3, " ");
        if (fs::is_regular_file(old + file))
            r = test::FaultReply::Ok(test::ReadFile(old + file));
    });
}

void ServeStatement(SignedService& s, const Forged& forged) {
    s.proxy.SetRewrite([forged](const std::string& path, test::FaultReply& r) {
        if (path == "/_files/release.txt")
            r = test::FaultReply::Ok(forged.statement);
        else if (path == "/_files/release.txt.sig")
            r = test::FaultReply::Ok(forged.signature);
    });
}

// Signed by the real key, but its time is over (a release held back from a
// player for long).
void ExpiredStatement(SignedService& s) {
    ServeStatement(s, Resign(
                          s.Served("/_files/release.txt"),
                          [](trust::ReleaseStatement& st) {
                              st.created = trust::UnixNow() - 40 * 86400;
                              st.expires = trust::UnixNow() - 10 * 86400;
                          },
                          kTestSecretKey));
}

void SignedByAnotherKey(SignedService& s) {
    ServeStatement(s, Resign(
                          s.Served("/_files/release.txt"),
                          [](trust::ReleaseStatement& st) { st.serial += 100; },
                          trust::GenerateKeyPair().secret_key));
}

void NoStatement(SignedService& s) {
    s.proxy.SetRewrite([](const std::string& path, test::FaultReply& r) {
        if (path.starts_with("/_files/release.txt"))
            r = test::FaultReply::Status(404, "not here\n");
    });
}

void ArchiveGoesOnPastItsSize(SignedService& s, bool announced) {
    s.proxy.SetRewrite([announced](const std::string& path, test::FaultReply& r) {
        if (path != kTarget)
            return;
        r.body += std::string(64 * 1024, 'X');
        if (!announced) {
            r.omit_content_length = true;
            r.close_after = true;
        }
    });
}

class SignedServiceAttack : public ::testing::TestWithParam<Attack> {};

TEST_P(SignedServiceAttack, IsRefusedAndChangesNothing) {
    if (!test::NginxServer::Available())
        GTEST_SKIP() << "nginx is not installed";
    const Attack& a = GetParam();
    SignedService s;
    s.Accepted(1);
    a.arm(s);
    const auto before = Files(s.game);

    const SignedService::Result r = s.Run(KESTROW_SIGNED_UPDATER_PATH);
    EXPECT_EQ(r.exit_status, 1) << a.name;
    EXPECT_EQ(r.last_line, a.status) << a.name;
    EXPECT_TRUE(SameFiles(Files(s.game), before)) << a.name;
    const std::string log = s.Log();
    EXPECT_NE(log.find(a.reason), std::string::npos) << a.name << "\n" << log;

    // The same service without the attacker: the update goes through.
    s.proxy.SetRewrite({});
    if (std::string(a.name) != "replay of an older release") {
        const SignedService::Result clean = s.Run(KESTROW_SIGNED_UPDATER_PATH);
        EXPECT_EQ(clean.exit_status, 0) << a.name << "\n" << s.Log();
        EXPECT_TRUE(s.SameAsClient()) << a.name;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Attacks, SignedServiceAttack,
    ::testing::Values(
        Attack{"changed byte in an archive", ChangeByteOfTheArchive,
               StatusText(core::kStatusCancelled),
               "ETrustError: The archive \"system\\l2.ini.lzma\" does not match the signed "
               "SHA-256"},
        Attack{"changed catalogue entry with a matching forged archive",
               ForgeCatalogueEntryAndArchive, Unavailable(1),
               "Signed release refused: The catalogue clientlist_new "},
        Attack{"changed options document", ChangeOptionsDocument, Unavailable(2),
               "Signed release refused: The options document "},
        Attack{"replay of an older release", ReplayOlderRelease, Unavailable(2),
               "Signed release refused: The release statement's serial 1 is lower than 2, the "
               "highest accepted before: an older release was sent again"},
        Attack{"expired statement", ExpiredStatement, Unavailable(2),
               "Signed release refused: The release statement expired at "},
        Attack{"statement signed by another key", SignedByAnotherKey, Unavailable(2),
               "Signed release refused: The release statement is not signed by a trusted key"},
        Attack{"no statement", NoStatement, Unavailable(2),
               "Signed release refused: No release statement from the service ("},
        Attack{"archive past its announced size",
               [](SignedService& s) { ArchiveGoesOnPastItsSize(s, true); },
               StatusText(core::kStatusCancelled), "EResponseTooLarge: "},
        Attack{"archive past its size without a length",
               [](SignedService& s) { ArchiveGoesOnPastItsSize(s, false); },
               StatusText(core::kStatusCancelled), "EResponseTooLarge: "}),
    [](const auto& info) {
        std::string n = info.param.name;
        for (char& c : n)
            if (!std::isalnum(static_cast<unsigned char>(c)))
                c = '_';
        return n;
    });

// A launcher without keys reads a signed service as any other: today's
// result, attribute for attribute. The key-built one updates the same way
// and keeps the serial it accepted.
TEST(SignedService, KeylessAndKeyBuiltUpdatersUpdateAlike) {
    if (!test::NginxServer::Available())
        GTEST_SKIP() << "nginx is not installed";
    for (const char* program : {KESTROW_UPDATER_PATH, KESTROW_SIGNED_UPDATER_PATH}) {
        SignedService s;
        const SignedService::Result r = s.Run(program);
        EXPECT_EQ(r.exit_status, 0) << program;
        EXPECT_EQ(r.last_line, StatusText(core::kStatusAllUpdated)) << program;
        EXPECT_TRUE(s.SameAsClient()) << program;
        const test::ScopedEnv config("XDG_CONFIG_HOME", s.config.c_str());
        EXPECT_EQ(update::AcceptedReleaseSerial(),
                  std::string(program) == KESTROW_SIGNED_UPDATER_PATH ? 2u : 0u);
    }
}

// The updater without keys, told a key on its command line, checks as one
// built with it does.
TEST(SignedService, TrustKeyMakesThePlainUpdaterCheck) {
    if (!test::NginxServer::Available())
        GTEST_SKIP() << "nginx is not installed";
    SignedService s;
    NoStatement(s);
    const std::string key = "--trust-key AxyA0VbengkYpQcERlfmCXlTbFSzwkRAf2LoXizPBAM=";
    const auto before = Files(s.game);
    const SignedService::Result refused = s.Run(KESTROW_UPDATER_PATH, key);
    EXPECT_EQ(refused.exit_status, 1);
    EXPECT_EQ(refused.last_line, Unavailable(2));
    EXPECT_TRUE(SameFiles(Files(s.game), before));
    s.proxy.SetRewrite({});
    EXPECT_EQ(s.Run(KESTROW_UPDATER_PATH, key).exit_status, 0);
    EXPECT_TRUE(s.SameAsClient());
}

// Release folders: the statement lies in the release's folder, beside its
// patch catalogue, and a later release is accepted as it comes.
TEST(SignedService, KeyBuiltUpdaterFollowsReleaseFolders) {
    if (!test::NginxServer::Available())
        GTEST_SKIP() << "nginx is not installed";
    SignedService s;
    const std::string www = s.dir.File("www-releases");
    test::NginxServer nginx(www, s.dir.File("nginx-releases"));
    auto release = [&](const std::string& id) {
        publish::PublishOptions o;
        o.client_dir = s.client;
        o.out_dir = www;
        o.base_url = nginx.Url("");
        o.preset = 0;
        o.jobs = 1;
        o.version = "1.0.1.0";
        o.progress = false;
        o.release = true;
        o.release_id = id;
        o.reuse_previous = id != "r1";
        o.sign_key_file = s.key_file;
        publish::Publish(o);
    };
    const std::string options = nginx.Url("/_files/options.xml");
    release("r1");
    EXPECT_EQ(s.RunAt(KESTROW_SIGNED_UPDATER_PATH, options).exit_status, 0) << s.Log();
    EXPECT_TRUE(s.SameAsClient());
    test::WriteFile(s.client + "/dir1/file 3.txt", "the second release");
    release("r2");
    EXPECT_EQ(s.RunAt(KESTROW_SIGNED_UPDATER_PATH, options).exit_status, 0) << s.Log();
    EXPECT_TRUE(s.SameAsClient());
    EXPECT_NE(test::ReadFile(nginx.AccessLogPath()).find("/releases/r2/_files/release.txt"),
              std::string::npos)
        << test::ReadFile(nginx.AccessLogPath());
}

}  // namespace
}  // namespace kestrow
