// kestrow-updater against archives that do not arrive in one go: a run
// killed in the middle of an archive, answers cut short or refused for a
// while, side files a run cannot trust. The server is the scripted one,
// serving the big archive by ranges as a static file server does.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/publish/command_line.h"
#include "app/publish/publisher.h"
#include "support/child_process.h"
#include "support/fault_server.h"
#include "support/served_tree.h"
#include "support/temp_dir.h"
#include "support/tree_state.h"
#include "support/wait_for.h"

namespace kestrow {
namespace {

namespace fs = std::filesystem;
using test::FaultReply;

constexpr char kBig[] = "/client/maps/big.unr.lzma";

class ResumeTest : public ::testing::Test {
  protected:
    ResumeTest() {
        fs::create_directories(game);
        test::WriteFile(client + "/system/l2.ini", "[Engine]\n");
        PublishBig(test::RandomBytes(3 << 20, 1));
        // The old file the archive replaces.
        test::WriteFile(game + "/maps/big.unr", old_big);
    }

    // Publishes the client with big.unr holding data and serves it; the big
    // archive by ranges with the ETag given.
    void PublishBig(const std::string& data, const std::string& etag = "\"v1\"") {
        fs::remove_all(www);
        test::WriteFile(client + "/maps/big.unr", data);
        publish::PublishOptions o;
        o.client_dir = client;
        o.out_dir = www;
        o.base_url = server.Url("");
        o.preset = 0;
        o.jobs = 1;
        o.version = "1.0.1.0";
        o.progress = false;
        publish::Publish(o);
        test::ServeTree(server, www, std::chrono::milliseconds(0));
        archive = test::ReadFile(www + kBig);
        server.On(kBig, Ranged(etag));
    }
    FaultReply Ranged(const std::string& etag) const {
        FaultReply r = FaultReply::Ok(archive);
        r.headers.emplace_back("ETag", etag);
        r.ranges = true;
        return r;
    }

    test::ChildProcess Start() {
        const char* windows = std::getenv("KESTROW_TEST_WINE_UPDATER");
        const std::string program = windows != nullptr && *windows != '\0'
                                        ? std::string("wine '") + windows + "'"
                                        : std::string("'") + KESTROW_UPDATER_PATH + "'";
        const std::string options = server.Url("/_files/options.xml");
        return test::ChildProcess(
            "/bin/sh",
            {"-c", "cd '" + game + "' && XDG_CONFIG_HOME='" + dir.File("config") +
                       "' KESTROW_OPTIONS_URL='" + options + "' KESTROW_OPTIONS_FALLBACK_URL='" +
                       options + "' exec " + program + " --full --lang en --quiet"},
            dir.File("stderr.txt"));
    }
    int Run() {
        test::ChildProcess p = Start();
        std::string line;
        while (p.ReadLine(line, 60000)) {
        }
        return p.Wait();
    }
    // The requests for the big archive, from the index-th on.
    std::vector<test::FaultRequest> BigRequests(std::size_t from = 0) const {
        std::vector<test::FaultRequest> out;
        for (const auto& r : server.Received())
            if (r.target.starts_with(kBig))
                out.push_back(r);
        out.erase(out.begin(),
                  out.begin() + static_cast<std::ptrdiff_t>(std::min(from, out.size())));
        return out;
    }
    std::string Header(const test::FaultRequest& r, const std::string& name) const {
        const auto it = r.headers.find(name);
        return it == r.headers.end() ? std::string() : it->second;
    }
    bool Updated() const {
        return test::ReadFile(game + "/maps/big.unr") == test::ReadFile(client + "/maps/big.unr");
    }

    // Serves half the archive, then silence; the updater is killed once the
    // half is in its side file.
    void KillAtHalf() {
        FaultReply half = Ranged("\"v1\"");
        half.stall_after = archive.size() / 2;
        server.On(kBig, half);
        test::ChildProcess p = Start();
        ASSERT_TRUE(test::WaitFor(
            [&] { return fs::exists(side) && fs::file_size(side) == archive.size() / 2; },
            std::chrono::seconds(30)))
            << test::ReadFile(dir.File("stderr.txt"));
        ::kill(p.Pid(), SIGKILL);
        p.Wait();
    }

    test::TempDir dir;
    test::FaultServer server;
    std::string client = dir.File("client");
    std::string www = dir.File("www");
    std::string game = dir.File("game");
    std::string side = game + "/maps/big.unr.lzma.kestrow-resume";
    std::string record = game + "/maps/big.unr.lzma.kestrow-resume-record";
    std::string old_big = test::RandomBytes(1000, 9);
    std::string archive;
};

// Killed half-way: the next run asks only for the rest, with If-Range; a
// file that changed on the server in between comes whole instead.
TEST_F(ResumeTest, AKilledRunIsContinuedByTheNextUnlessTheFileChanged) {
    for (const bool changed : {false, true}) {
        SCOPED_TRACE(changed ? "changed on the server" : "same file");
        PublishBig(test::RandomBytes(3 << 20, 1));
        test::WriteFile(game + "/maps/big.unr", old_big);
        KillAtHalf();
        const std::size_t half = archive.size() / 2;
        EXPECT_TRUE(test::ReadFile(side) == archive.substr(0, archive.size() / 2));
        const std::string kept = test::ReadFile(record);
        EXPECT_NE(kept.find("\nurl=" + server.Url(kBig) + "\n"), std::string::npos) << kept;
        EXPECT_NE(kept.find("\netag=\"v1\"\n"), std::string::npos) << kept;
        EXPECT_TRUE(test::ReadFile(game + "/maps/big.unr") == old_big);

        if (changed)  // same size, other bytes: only the validator tells
            PublishBig(test::RandomBytes(3 << 20, 2), "\"v2\"");
        else
            server.On(kBig, Ranged("\"v1\""));
        const std::size_t before = BigRequests().size();
        EXPECT_EQ(Run(), 0) << test::ReadFile(dir.File("stderr.txt"));
        EXPECT_TRUE(Updated());
        EXPECT_EQ(test::ArchivesAndPartsBelow(game), std::vector<std::string>{});
        const auto asked = BigRequests(before);
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(Header(asked[0], "range"), "bytes=" + std::to_string(half) + "-");
        EXPECT_EQ(Header(asked[0], "if-range"), "\"v1\"");
        fs::remove_all(game);
        fs::create_directories(game);
    }
}

// A reset, a 503 and a 429 with Retry-After are tried again within the run;
// the reset's retry continues what arrived. A 404 fails at once.
TEST_F(ResumeTest, CutsAndBusyServersAreTriedAgainMissingFilesAreNot) {
    FaultReply reset = Ranged("\"v1\"");
    reset.reset_after = archive.size() / 3;
    FaultReply busy = FaultReply::Status(429);
    busy.headers.emplace_back("Retry-After", "1");
    const struct {
        const char* name;
        std::vector<FaultReply> first;
        int exit_status;
        std::size_t requests;
    } cases[] = {
        {"reset", {reset}, 0, 2},
        {"503", {FaultReply::Status(503)}, 0, 2},
        {"429 with Retry-After", {busy}, 0, 2},
        {"503 three times",
         {FaultReply::Status(503), FaultReply::Status(503), FaultReply::Status(503)},
         1,
         3},
        {"404", {FaultReply::Status(404)}, 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::WriteFile(game + "/maps/big.unr", old_big);
        for (const FaultReply& r : c.first)
            server.OnNext(kBig, r);
        const std::size_t before = BigRequests().size();
        EXPECT_EQ(Run(), c.exit_status) << test::ReadFile(dir.File("stderr.txt"));
        const auto asked = BigRequests(before);
        EXPECT_EQ(asked.size(), c.requests);
        EXPECT_EQ(Updated(), c.exit_status == 0);
        if (c.exit_status != 0) {
            EXPECT_TRUE(test::ReadFile(game + "/maps/big.unr") == old_big);
        }
        if (std::string(c.name) == "reset") {
            ASSERT_EQ(asked.size(), 2u);
            EXPECT_EQ(Header(asked[1], "range").substr(0, 6), "bytes=");
            EXPECT_EQ(Header(asked[1], "if-range"), "\"v1\"");
        }
        // Nothing is left to continue: a 5xx answer brought no bytes.
        EXPECT_EQ(test::ArchivesAndPartsBelow(game), std::vector<std::string>{});
    }
}

// Side files the run cannot trust are dropped and the archive comes whole;
// bytes that pass every look but are not the archive's fail the unpacking,
// leave the old file and are not continued again.
TEST_F(ResumeTest, SideFilesThatCannotBeTrustedAreNeverUsed) {
    const std::string good_record =
        "kestrow-resume 1\nurl=" + server.Url(kBig) + "\netag=\"v1\"\nlast-modified=\nend\n";
    const std::string garbage = test::RandomBytes(500000, 5);
    const struct {
        const char* name;
        std::string side, record;
        bool continued;  // asked for by range
    } cases[] = {
        {"garbage without record", garbage, "", false},
        {"garbage with a record", garbage, good_record, false},
        {"half the archive, record cut short", archive.substr(0, archive.size() / 2),
         good_record.substr(0, good_record.size() - 4), false},
        {"half the archive, record of another address", archive.substr(0, archive.size() / 2),
         "kestrow-resume 1\nurl=http://127.0.0.1:1/x.lzma\netag=\"v1\"\nlast-modified=\nend\n",
         false},
        {"half the archive, no validator", archive.substr(0, archive.size() / 2),
         "kestrow-resume 1\nurl=" + server.Url(kBig) + "\netag=\nlast-modified=\nend\n", false},
        {"longer than the archive", archive + garbage, good_record, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::WriteFile(game + "/maps/big.unr", old_big);
        test::WriteFile(side, c.side);
        if (!c.record.empty())
            test::WriteFile(record, c.record);
        const std::size_t before = BigRequests().size();
        EXPECT_EQ(Run(), 0) << test::ReadFile(dir.File("stderr.txt"));
        EXPECT_TRUE(Updated());
        EXPECT_EQ(test::ArchivesAndPartsBelow(game), std::vector<std::string>{});
        const auto asked = BigRequests(before);
        ASSERT_FALSE(asked.empty());
        EXPECT_EQ(!Header(asked.front(), "range").empty(), c.continued);
        EXPECT_TRUE(Header(asked.back(), "range").empty()) << "the last request is whole";
    }

    // The archive's own header, then other bytes: continued, the unpacking
    // fails, the old file stays and nothing is left to continue.
    test::WriteFile(game + "/maps/big.unr", old_big);
    test::WriteFile(side, archive.substr(0, 13) + garbage);
    test::WriteFile(record, good_record);
    const std::size_t before = BigRequests().size();
    EXPECT_EQ(Run(), 1);
    EXPECT_EQ(Header(BigRequests(before).at(0), "range"),
              "bytes=" + std::to_string(13 + garbage.size()) + "-");
    EXPECT_TRUE(test::ReadFile(game + "/maps/big.unr") == old_big);
    EXPECT_EQ(test::ArchivesAndPartsBelow(game), std::vector<std::string>{});
    EXPECT_EQ(Run(), 0);
    EXPECT_TRUE(Updated());
}

// A side file beside a file that is already up to date goes.
TEST_F(ResumeTest, LeftoversBesideAnUpToDateFileAreDropped) {
    EXPECT_EQ(Run(), 0);
    ASSERT_TRUE(Updated());
    test::WriteFile(side, archive.substr(0, 1000));
    test::WriteFile(record, "anything");
    const std::size_t before = BigRequests().size();
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(BigRequests(before).size(), 0u);
    EXPECT_FALSE(fs::exists(side));
    EXPECT_FALSE(fs::exists(record));
}

}  // namespace
}  // namespace kestrow
