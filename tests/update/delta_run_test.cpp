// Update runs against a service published with --delta: changed files come
// from the chunks of their packs when that pays, and from the whole archive
// whenever anything about the chunks is wrong; the old file is only ever
// replaced by the whole, checked new one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "app/publish/publisher.h"
#include "core/launcher_state.h"
#include "delta/chunk_index.h"
#include "delta/game_data.h"
#include "support/fault_server.h"
#include "support/nginx_harness.h"
#include "support/recording_window_port.h"
#include "support/served_tree.h"
#include "support/temp_dir.h"
#include "support/wait_for.h"
#include "trust/sha256.h"
#include "update/chunk_resume.h"
#include "update/run_fixture.h"

namespace kestrow::update {
namespace {

namespace fs = std::filesystem;
using runtest::LoggedRun;
using test::ReadFile;
using test::WriteFile;

// Removed first: mingw's copy_file refuses overwrite_existing.
void CopyOver(const std::string& from, const std::string& to) {
    fs::remove(to);
    fs::copy_file(from, to);
}

std::string Scattered(std::string data, int places, std::size_t bytes) {
    for (int i = 0; i < places; ++i) {
        const std::size_t at =
            (data.size() / static_cast<std::size_t>(places)) * static_cast<std::size_t>(i) + 777;
        for (std::size_t k = 0; k < bytes; ++k)
            data[at + k] = static_cast<char>(data[at + k] + 1);
    }
    return data;
}

class DeltaRunTest : public ::testing::Test {
  protected:
    // Publishes new_data as the client's only changed file (beside one that
    // stays) with --delta.
    void Publish(const std::string& new_data, const std::string& out = "www") {
        WriteFile(dir->File("client/maps/world.dat"), new_data);
        WriteFile(dir->File("client/system/l2.ini"), "[Engine]\n");
        publish::PublishOptions o;
        o.client_dir = dir->File("client");
        o.out_dir = dir->File(out);
        o.base_url = "http://127.0.0.1:1";
        o.preset = 0;
        o.jobs = 1;
        o.version = "1.0.0.0";
        o.progress = false;
        o.delta = true;
        publish::Publish(o);
        sha = trust::DigestHex(trust::Sha256Of(new_data));
    }
    std::string Www(const std::string& path) const { return dir->File("www/" + path); }
    std::string IndexPath() const { return Www("_files/delta/" + sha + ".cdcx"); }
    std::string PackPath() const { return Www("_files/delta/" + sha + ".pack"); }
    // The pack as the scripted server is asked for it.
    std::string PackTarget() const { return "/_files/delta/" + sha + ".pack"; }

    void PointAt(const std::string& base) {
        state->language = 1;
        state->UnixTime = 1700000000;
        state->g_bIsUpdateClient = true;
        state->g_ClientURL = base + "/_files/clientlist.xml?1700000000";
        state->g_PatchURL = base + "/_files/patchlist.xml?1700000000";
        state->g_ClientURL_Folder = base + "/client/";
        state->g_PatchURL_Folder = base + "/patch/";
    }

    // One full run over the game directory, whose world.dat holds old_data
    // (nothing: absent).
    void Run(const std::optional<std::string>& old_data) {
        if (old_data)
            WriteFile(game + "maps/world.dat", *old_data);
        WriteFile(game + "system/l2.ini", "[Engine]\n");
        LoggedRun run{game};
        const core::ScopedWindow window(port);
        run.Execute();
        logs = run.Logs();
    }
    std::string Line(std::string_view prefix) const {
        for (const std::string& l : logs)
            if (std::string_view(l).starts_with(prefix))
                return l;
        return {};
    }
    // A figure of a log line ("name=123").
    static std::int64_t Figure(const std::string& line, const std::string& name) {
        const std::size_t at = line.find(", " + name + "=");
        return at == std::string::npos ? -1 : std::stoll(line.substr(at + name.size() + 3));
    }
    std::string Game() const { return ReadFile(game + "maps/world.dat"); }
    bool LeftoverFiles() const {
        for (const auto& e : fs::recursive_directory_iterator(game))
            if (e.path().extension() == ".kestrow-part" || e.path().extension() == ".lzma" ||
                e.path().extension() == ".kestrow-chunks" ||
                e.path().extension() == ".kestrow-chunks-record")
                return true;
        return false;
    }
    std::int64_t ArchiveSize() const {
        return static_cast<std::int64_t>(fs::file_size(Www("client/maps/world.dat.lzma")));
    }

    // A new service and game directory, for the next case of a table.
    void Fresh() {
        dir = std::make_unique<test::TempDir>();
        game = dir->File("game") + "/";
    }

    std::unique_ptr<test::TempDir> dir = std::make_unique<test::TempDir>();
    std::string game = dir->File("game") + "/";
    core::ScopedLauncherState state;
    core::RecordingWindowPort port;
    std::string sha;
    std::vector<std::string> logs;
};

TEST_F(DeltaRunTest, ChangedFilesComeFromTheirChunksWhenThatPays) {
    if (!test::NginxServer::Available())
        GTEST_SKIP() << "nginx is not installed";
    const std::string base = test::GameLikeBytes(3u << 20, 11);
    struct Case {
        const char* name;
        std::optional<std::string> old_data;
        std::string new_data;
        bool chunks;         // the new file came from chunks
        double max_fetched;  // of the whole archive
    };
    const Case cases[] = {
        {"scattered changes", base, Scattered(base, 5, 100), true, 0.4},
        {"insert at the start", base, std::string(1024, 'k') + base, true, 0.15},
        {"a cut in the middle", base, base.substr(0, 1u << 20) + base.substr(1200000), true, 0.25},
        {"nothing in common", test::GameLikeBytes(3u << 20, 12), base, false, 0},
        {"no old file", std::nullopt, base, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh();
        Publish(c.new_data);
        test::NginxServer nginx(Www(""), dir->File("nginx"));
        PointAt(nginx.Url(""));
        Run(c.old_data);
        EXPECT_EQ(state->messageId.load(), 4);
        EXPECT_TRUE(Game() == c.new_data);
        EXPECT_FALSE(LeftoverFiles());
        const std::string done = Line("INFO Worker chunk update done:");
        const std::string not_used = Line("INFO Worker chunk update not used");
        EXPECT_EQ(!done.empty(), c.chunks);
        if (c.chunks) {
            // Each figure once, in the documented order.
            std::vector<std::string> keys;
            for (std::size_t at = done.find(": "); at != std::string::npos;
                 at = done.find(", ", at + 2))
                keys.push_back(done.substr(at + 2, done.find('=', at + 2) - (at + 2)));
            EXPECT_EQ(keys, (std::vector<std::string>{
                                "worker", "index", "file", "bytes_reused", "bytes_resumed",
                                "bytes_fetched", "ranges_requested", "range_retries", "index_bytes",
                                "archive_bytes", "elapsed_ms"}))
                << done;
            EXPECT_GT(Figure(done, "bytes_reused"), 0);
            EXPECT_GT(Figure(done, "ranges_requested"), 0);
            EXPECT_LE(static_cast<double>(Figure(done, "bytes_fetched")),
                      c.max_fetched * static_cast<double>(ArchiveSize()))
                << done;
        } else if (c.old_data) {
            EXPECT_NE(not_used.find("save too little"), std::string::npos) << not_used;
        } else {
            EXPECT_TRUE(not_used.empty()) << not_used;
        }
    }
}

// Each fault of the service's chunk files: the run falls back to the whole
// archive and ends with the published file; with the archive gone too, the
// item fails and the old file stays as it was.
TEST_F(DeltaRunTest, AnythingWrongWithTheChunksFallsBackAndKeepsTheOldFileWhole) {
    if (!test::NginxServer::Available())
        GTEST_SKIP() << "nginx is not installed";
    const std::string old_data = test::GameLikeBytes(3u << 20, 21);
    const std::string new_data = Scattered(old_data, 5, 100);
    // Every chunk of the pack with one byte flipped in its middle.
    const auto damage_pack = [this] {
        const delta::ChunkIndex index = delta::ReadChunkIndex(ReadFile(IndexPath()));
        std::string pack = ReadFile(PackPath());
        for (const delta::ChunkEntry& c : index.chunks)
            pack[c.pack_offset + c.packed_size / 2] ^= 0x20;
        WriteFile(PackPath(), pack);
    };
    struct Case {
        const char* name;
        std::function<void()> fault;
        const char* reason;
    };
    const Case cases[] = {
        {"index missing", [this] { fs::remove(IndexPath()); }, "no index"},
        {"index truncated",
         [this] { fs::resize_file(IndexPath(), fs::file_size(IndexPath()) - 1); }, "chunk index:"},
        {"index of another file",
         [this] {
             const std::string kept = sha;
             Publish(test::GameLikeBytes(1u << 20, 22), "other");
             CopyOver(dir->File("other/_files/delta/" + sha + ".cdcx"),
                      Www("_files/delta/" + kept + ".cdcx"));
             sha = kept;
         },
         "index is of another file"},
        {"index lying about a chunk's hash",
         [this] {
             std::string index = ReadFile(IndexPath());
             // The first chunk's hash: the old file has that chunk, so the
             // lie makes it come from the pack, where it does not match.
             index[delta::kIndexHeaderSize] ^= 1;
             WriteFile(IndexPath(), index);
         },
         "chunk hash mismatch"},
        {"damaged chunks", damage_pack, "chunk hash mismatch"},
        {"pack changed under the index",
         [this] {
             const std::string kept = sha;
             Publish(Scattered(test::GameLikeBytes(3u << 20, 21), 7, 50), "other");
             CopyOver(dir->File("other/_files/delta/" + sha + ".pack"),
                      Www("_files/delta/" + kept + ".pack"));
             sha = kept;
         },
         "chunk"},
        {"pack missing", [this] { fs::remove(PackPath()); }, "pack: "},
    };
    for (const bool archive_too : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (archive_too ? ", archive gone" : ""));
            Fresh();
            Publish(new_data);
            c.fault();
            if (archive_too)
                fs::remove(Www("client/maps/world.dat.lzma"));
            test::NginxServer nginx(Www(""), dir->File("nginx"));
            PointAt(nginx.Url(""));
            Run(old_data);
            const std::string not_used = Line("INFO Worker chunk update not used");
            EXPECT_NE(not_used.find(c.reason), std::string::npos) << not_used;
            EXPECT_TRUE(Line("INFO Worker chunk update done").empty());
            EXPECT_TRUE(Game() == (archive_too ? old_data : new_data));
            EXPECT_EQ(state->messageId.load(), archive_too ? 6 : 4);
            EXPECT_FALSE(LeftoverFiles());
        }
    }
}

// A service that names sha256 but publishes no chunks (signed, without
// --delta): the first 404 for an index ends the asking for this run.
TEST_F(DeltaRunTest, AServiceWithoutChunksIsAskedOnceOrTwiceARun) {
    const std::vector<std::string> names = {"a.dat", "b.dat", "c.dat", "d.dat", "e.dat"};
    for (std::size_t i = 0; i < names.size(); ++i)
        WriteFile(dir->File("client/maps/" + names[i]),
                  test::GameLikeBytes(1u << 20, 50 + static_cast<unsigned>(i)));
    const std::string old_data = test::GameLikeBytes(1u << 20, 61);
    Publish(Scattered(old_data, 3, 10));
    fs::remove_all(Www("_files/delta"));
    for (const std::string& name : names)
        WriteFile(game + "maps/" + name, "an older version");
    test::FaultServer server;
    test::ServeTree(server, Www(""), std::chrono::milliseconds(0));
    PointAt(server.Url(""));
    Run(old_data);
    int index_requests = 0;
    for (const test::FaultRequest& r : server.Received())
        index_requests += r.target.find("/_files/delta/") != std::string::npos ? 1 : 0;
    // Each of the two workers may ask before the other's 404 is noted.
    EXPECT_GE(index_requests, 1);
    EXPECT_LE(index_requests, 2);
    EXPECT_EQ(state->messageId.load(), 4);
    EXPECT_TRUE(Game() == Scattered(old_data, 3, 10));
}

// Range answers nginx never gives, from the scripted server.
TEST_F(DeltaRunTest, WrongRangeAnswersFallBack) {
    const std::string old_data = test::GameLikeBytes(3u << 20, 31);
    const std::string new_data = Scattered(old_data, 5, 100);
    struct Case {
        const char* name;
        std::function<test::FaultReply(const std::string& pack)> reply;
        const char* reason;
    };
    const Case cases[] = {
        {"200 with the whole pack",
         [](const std::string& pack) { return test::FaultReply::Ok(pack); },
         "answered with a larger body"},
        {"206 with another range",
         [](const std::string& pack) {
             test::FaultReply r = test::FaultReply::Status(206, pack.substr(0, 100));
             r.headers.push_back({"Content-Range", "bytes 0-99/" + std::to_string(pack.size())});
             return r;
         },
         "Content-Range"},
        {"206 without Content-Range",
         [](const std::string& pack) { return test::FaultReply::Status(206, pack.substr(0, 100)); },
         "Content-Range"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh();
        Publish(new_data);
        test::FaultServer server;
        test::ServeTree(server, Www(""), std::chrono::milliseconds(0));
        server.On(PackTarget(), c.reply(ReadFile(PackPath())));
        PointAt(server.Url(""));
        Run(old_data);
        const std::string not_used = Line("INFO Worker chunk update not used");
        EXPECT_NE(not_used.find(c.reason), std::string::npos) << not_used;
        EXPECT_TRUE(Game() == new_data);
        EXPECT_EQ(state->messageId.load(), 4);
        EXPECT_FALSE(LeftoverFiles());
    }
}

// A range cut by a reset or refused with a 5xx or a 429 is tried again, as
// whole archives are: one such answer costs a wait, not the chunk update.
TEST_F(DeltaRunTest, RangesCutOrRefusedOnceAreTriedAgain) {
    const std::string old_data = test::GameLikeBytes(3u << 20, 71);
    const std::string new_data = Scattered(old_data, 5, 100);
    struct Case {
        const char* name;
        std::function<test::FaultReply()> first_answer;
        std::int64_t cut_bytes;  // at least this much of the first answer arrives
    };
    const Case cases[] = {
        {"503", [] { return test::FaultReply::Status(503); }, 0},
        {"429 with Retry-After",
         [] {
             test::FaultReply r = test::FaultReply::Status(429);
             r.headers.push_back({"Retry-After", "0"});
             return r;
         },
         0},
        {"reset in the body",
         [this] {
             test::FaultReply r = test::FaultReply::Ok(ReadFile(PackPath()));
             r.ranges = true;
             r.reset_after = 24000;  // past the first block curl hands on
             return r;
         },
         16384},
    };
    std::int64_t uncut_fetched = -1;  // by the first case, whose answer had no body
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh();
        Publish(new_data);
        test::FaultServer server;
        test::ServeTree(server, Www(""), std::chrono::milliseconds(0));
        const std::string pack = PackTarget();
        test::FaultReply served = test::FaultReply::Ok(ReadFile(PackPath()));
        served.ranges = true;
        server.On(pack, served);
        server.OnNext(pack, c.first_answer());
        PointAt(server.Url(""));
        const std::size_t calls_before = port.Calls().size();
        Run(old_data);
        const std::string done = Line("INFO Worker chunk update done:");
        EXPECT_EQ(Figure(done, "range_retries"), 1) << done;
        EXPECT_FALSE(Line("WARN Worker chunk range retry:").empty());
        // The cut answer's bytes travelled too.
        if (uncut_fetched < 0)
            uncut_fetched = Figure(done, "bytes_fetched");
        EXPECT_GE(Figure(done, "bytes_fetched"), uncut_fetched + c.cut_bytes) << done;
        EXPECT_TRUE(Game() == new_data);
        EXPECT_EQ(state->messageId.load(), 4);
        EXPECT_FALSE(LeftoverFiles());
        // The file bar of the chunk update never steps back for the retry.
        std::map<std::int64_t, std::int64_t> shown;  // max -> value last shown
        const std::vector<std::string> calls = port.Calls();
        for (std::size_t i = calls_before; i < calls.size(); ++i) {
            const std::string& call = calls[i];
            std::int64_t value = 0, max = 0;
            if (std::sscanf(call.c_str(), "SetFileProgressValue(%" SCNd64 ", %" SCNd64 ")", &value,
                            &max) != 2)
                continue;
            EXPECT_GE(value, shown[max]) << call;
            shown[max] = std::max(shown[max], value);
        }
    }
}

// A pack that keeps answering 503: after two more tries the chunks give way
// to the whole archive, or, with the archive gone too, the item fails and the
// old file stays whole.
TEST_F(DeltaRunTest, APackThatKeepsFailingFallsBackAfterTwoMoreTries) {
    const std::string old_data = test::GameLikeBytes(3u << 20, 73);
    const std::string new_data = Scattered(old_data, 5, 100);
    for (const bool archive_too : {false, true}) {
        SCOPED_TRACE(archive_too ? "archive gone" : "archive served");
        Fresh();
        Publish(new_data);
        if (archive_too)
            fs::remove(Www("client/maps/world.dat.lzma"));
        test::FaultServer server;
        test::ServeTree(server, Www(""), std::chrono::milliseconds(0));
        const std::string pack = PackTarget();
        server.On(pack, test::FaultReply::Status(503));
        PointAt(server.Url(""));
        Run(old_data);
        const std::string not_used = Line("INFO Worker chunk update not used");
        EXPECT_NE(not_used.find("pack: "), std::string::npos) << not_used;
        EXPECT_EQ(Figure(not_used, "range_retries"), 2) << not_used;
        int pack_requests = 0;
        for (const test::FaultRequest& r : server.Received())
            pack_requests += r.target == pack ? 1 : 0;
        EXPECT_EQ(pack_requests, 3);
        EXPECT_TRUE(Game() == (archive_too ? old_data : new_data));
        EXPECT_EQ(state->messageId.load(), archive_too ? 6 : 4);
        EXPECT_FALSE(LeftoverFiles());
    }
}

// A stop or the program's end while a range waits for its next try ends the
// wait at once; the old file stays as it was.
TEST_F(DeltaRunTest, AStopOrTheEndDuringARangeRetryWaitEndsItAtOnce) {
    const std::string old_data = test::GameLikeBytes(3u << 20, 75);
    const std::string new_data = Scattered(old_data, 5, 100);
    for (const bool abort : {false, true}) {
        SCOPED_TRACE(abort ? "abort" : "stop");
        Fresh();
        Publish(new_data);
        test::FaultServer server;
        test::ServeTree(server, Www(""), std::chrono::milliseconds(0));
        test::FaultReply busy = test::FaultReply::Status(503);
        busy.headers.push_back({"Retry-After", "30"});
        server.On(PackTarget(), busy);
        PointAt(server.Url(""));
        WriteFile(game + "maps/world.dat", old_data);
        WriteFile(game + "system/l2.ini", "[Engine]\n");
        LoggedRun run{game};
        const core::ScopedWindow window(port);
        std::jthread thread([&] { run.Execute(); });
        ASSERT_TRUE(test::WaitFor([&] { return run.HasLine("WARN Worker chunk range retry:"); },
                                  std::chrono::seconds(60)));
        EXPECT_NE(run.Line("WARN Worker chunk range retry:").find("wait_ms=30000"),
                  std::string::npos);
        const auto asked = std::chrono::steady_clock::now();
        if (abort)
            run.Abort();
        else
            run.RequestStop();
        thread.join();
        EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(10));
        EXPECT_EQ(state->messageId.load(), 6);
        EXPECT_TRUE(Game() == old_data);
        EXPECT_FALSE(LeftoverFiles());
    }
}

// A run whose ranges are cut for good after some arrived keeps the checked
// chunks in a side file; the next run fetches only the rest and ends with
// the published file.
TEST_F(DeltaRunTest, ACutRunLeavesItsChunksAndTheNextFetchesOnlyTheRest) {
    const std::string old_data = test::GameLikeBytes(3u << 20, 81);
    const std::string new_data = Scattered(old_data, 6, 100);
    Publish(new_data);
    test::FaultServer server;
    test::ServeTree(server, Www(""), std::chrono::milliseconds(0));
    const std::string pack = PackTarget();
    test::FaultReply served = test::FaultReply::Ok(ReadFile(PackPath()));
    served.ranges = true;
    server.On(pack, served);
    PointAt(server.Url(""));
    const auto range_bytes = [&] {
        std::int64_t bytes = 0;
        for (const test::FaultRequest& r : server.Received()) {
            const auto range = r.headers.find("range");
            if (r.target != pack || range == r.headers.end())
                continue;
            const std::size_t dash = range->second.find('-');
            bytes += std::stoll(range->second.substr(dash + 1)) -
                     std::stoll(range->second.substr(6, dash - 6)) + 1;
        }
        return bytes;
    };

    // A whole run for the figures to compare with.
    Run(old_data);
    const std::string full = Line("INFO Worker chunk update done:");
    ASSERT_FALSE(full.empty());
    const std::int64_t full_ranges = Figure(full, "ranges_requested");
    const std::int64_t full_bytes = range_bytes();
    ASSERT_GE(full_ranges, 4);

    // Two ranges arrive, then every try of the third is reset.
    server.OnNext(pack, served);
    server.OnNext(pack, served);
    test::FaultReply reset = served;
    reset.reset_after = 10;
    for (int i = 0; i < 3; ++i)
        server.OnNext(pack, reset);
    PointAt(server.Url(""));
    Run(old_data);
    EXPECT_EQ(state->messageId.load(), 6);
    EXPECT_TRUE(Game() == old_data);
    const ChunkSideFiles files = ChunkSideFilesFor(game + "maps/world.dat");
    ASSERT_TRUE(fs::exists(files.side));
    const std::optional<ChunkRecord> record = ReadChunkRecord(files.record);
    ASSERT_TRUE(record.has_value());
    EXPECT_GT(record->bytes, 0u);
    EXPECT_EQ(fs::file_size(files.side), record->bytes);
    EXPECT_TRUE(new_data.starts_with(ReadFile(files.side)));

    const std::int64_t before_resume = range_bytes();
    PointAt(server.Url(""));
    Run(old_data);
    const std::string done = Line("INFO Worker chunk update done:");
    EXPECT_EQ(state->messageId.load(), 4);
    EXPECT_TRUE(Game() == new_data);
    EXPECT_FALSE(LeftoverFiles());
    EXPECT_EQ(Figure(done, "bytes_resumed"), static_cast<std::int64_t>(record->bytes)) << done;
    EXPECT_EQ(Figure(done, "ranges_requested"), full_ranges - 2) << done;
    const std::int64_t resumed_bytes = range_bytes() - before_resume;
    EXPECT_LT(resumed_bytes, full_bytes);
    std::cout << "range bytes: whole run " << full_bytes << " in " << full_ranges
              << " ranges; after the cut " << resumed_bytes << " in "
              << Figure(done, "ranges_requested") << " ranges, " << record->bytes
              << " bytes of the new file from the side file\n";
}

// Side files that must not be used are dropped and the update still ends
// with the published file; a good one is used; one beside a file that is up
// to date is dropped by the scan.
TEST_F(DeltaRunTest, SideFilesAreCheckedBeforeUse) {
    const std::string old_data = test::GameLikeBytes(3u << 20, 91);
    const std::string new_data = Scattered(old_data, 5, 100);
    struct Case {
        const char* name;
        // Changes the side file's bytes and its record.
        std::function<void(std::string& side, std::string& record)> damage;
        const char* reason;  // nullptr: the side file is used
    };
    const Case cases[] = {
        {"good", [](std::string&, std::string&) {}, nullptr},
        {"a byte of a held chunk flipped", [](std::string& side, std::string&) { side[5000] ^= 1; },
         "does not match"},
        {"record of another file",
         [](std::string&, std::string& record) {
             record = FormatChunkRecord({trust::Sha256Of("another file"),
                                         ParseChunkRecord(record)->chunks,
                                         ParseChunkRecord(record)->bytes});
         },
         "another file"},
        {"record cut short", [](std::string&, std::string& record) { record.pop_back(); },
         "no record"},
        {"side file shorter than its record",
         [](std::string& side, std::string&) { side.resize(side.size() - 1); },
         "record does not fit"},
        {"record counting a chunk more",
         [](std::string&, std::string& record) {
             ChunkRecord r = *ParseChunkRecord(record);
             ++r.chunks;
             record = FormatChunkRecord(r);
         },
         "record does not fit"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh();
        Publish(new_data);
        const delta::ChunkIndex index = delta::ReadChunkIndex(ReadFile(IndexPath()));
        ChunkRecord held{trust::Sha256Of(new_data), index.chunks.size() / 2, 0};
        for (std::size_t i = 0; i < held.chunks; ++i)
            held.bytes += index.chunks[i].size;
        std::string side = new_data.substr(0, held.bytes);
        std::string record = FormatChunkRecord(held);
        c.damage(side, record);
        const ChunkSideFiles files = ChunkSideFilesFor(game + "maps/world.dat");
        const ChunkSideFiles beside_whole = ChunkSideFilesFor(game + "system/l2.ini");
        WriteFile(files.side, side);
        WriteFile(files.record, record);
        WriteFile(beside_whole.side, "left by an earlier run");
        WriteFile(beside_whole.record, FormatChunkRecord(held));
        test::NginxServer nginx(Www(""), dir->File("nginx"));
        PointAt(nginx.Url(""));
        Run(old_data);
        EXPECT_EQ(state->messageId.load(), 4);
        EXPECT_TRUE(Game() == new_data);
        EXPECT_FALSE(LeftoverFiles());
        const std::string done = Line("INFO Worker chunk update done:");
        const std::string dropped = Line("WARN Worker chunk side file dropped:");
        if (c.reason) {
            EXPECT_NE(dropped.find(c.reason), std::string::npos) << dropped;
            EXPECT_EQ(Figure(done, "bytes_resumed"), 0) << done;
        } else {
            EXPECT_TRUE(dropped.empty()) << dropped;
            EXPECT_EQ(Figure(done, "bytes_resumed"), static_cast<std::int64_t>(held.bytes)) << done;
        }
    }
}

// The program ending while a range is on its way: the item fails at once, the
// old file stays as it was and no temporary file is left.
TEST_F(DeltaRunTest, AbortDuringARangeLeavesTheOldFileAlone) {
    const std::string old_data = test::GameLikeBytes(3u << 20, 41);
    const std::string new_data = Scattered(old_data, 5, 100);
    Publish(new_data);
    test::FaultServer server;
    test::ServeTree(server, Www(""), std::chrono::milliseconds(0));
    const std::string pack_path = PackTarget();
    test::FaultReply stall = test::FaultReply::Status(206, std::string(100, 'p'));
    stall.headers.push_back({"Content-Range", "bytes 0-99/1000"});
    stall.stall_after = 10;
    server.On(pack_path, stall);
    PointAt(server.Url(""));
    WriteFile(game + "maps/world.dat", old_data);
    WriteFile(game + "system/l2.ini", "[Engine]\n");
    LoggedRun run{game};
    const core::ScopedWindow window(port);
    std::jthread thread([&] { run.Execute(); });
    EXPECT_TRUE(test::WaitFor(
        [&] {
            for (const test::FaultRequest& r : server.Received())
                if (r.target == pack_path)
                    return true;
            return false;
        },
        std::chrono::seconds(60)));
    run.Abort();
    thread.join();
    EXPECT_TRUE(Game() == old_data);
    EXPECT_FALSE(LeftoverFiles());
    EXPECT_EQ(state->messageId.load(), 6);
}

}  // namespace
}  // namespace kestrow::update
