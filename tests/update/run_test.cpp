// Whole update runs on one thread against the scripted server: the update
// phase's end states, its log lines and the window it leaves.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "archive/crc32.h"
#include "core/launcher_state.h"
#include "core/null_window_port.h"
#include "core/window_port.h"
#include "platform/env.h"
#include "platform/local_time.h"
#include "support/temp_dir.h"
#include "update/download_worker.h"
#include "update/run_fixture.h"

namespace kestrow::update {
namespace {

using runtest::ArchiveOf;
using runtest::LoggedRun;
using runtest::RunFixture;
using runtest::ServedFile;
using runtest::StatusTextOf;

// Six files covering a spaced name, a non-ASCII name, an empty file and two large random ones; the
// sizes run from 1200000 down to 0, the queue bounds the strategy line reports.
std::vector<ServedFile> SampleClient() {
    return {
        {"system\\l2.ini", std::string(3000, 'i'), "1", {}, {}},
        {"system\\A B.ini", "spaced name", "1", {}, {}},
        {"maps\\17_21.unr", test::RandomBytes(300000, 7), "1", {}, {}},
        {"textures\\big.utx", test::RandomBytes(1200000, 8), "1", {}, {}},
        {"empty.txt", "", "1", {}, {}},
        {"Текстуры\\ёлка.utx", "ёлка", "2", {}, {}},
    };
}

class RunTest : public ::testing::Test, public RunFixture {
  protected:
    // The scoped window routes the run's drawing to the recording port.
    void Execute() {
        const core::ScopedWindow window(port);
        run.Execute();
    }
    // The run leaves its end state in the launcher state's message id; these tests see 4 after a
    // finished update, 6 after a failed or stopped one, and 7 when nothing needed updating.
    int Status() { return state->messageId.load(); }
    std::size_t Count(std::string_view prefix) const {
        const auto logs = run.Logs();
        return static_cast<std::size_t>(std::count_if(logs.begin(), logs.end(), [&](const auto& l) {
            return std::string_view(l).starts_with(prefix);
        }));
    }

    // The bases are built before this member, so game is already set when the run takes it.
    LoggedRun run{game};
};

TEST_F(RunTest, FullUpdateDownloadsEverythingThenFindsTheClientUpToDate) {
    // With this flag the run takes client entries ("1") as well as patch entries.
    state->g_bIsUpdateClient = true;
    const auto files = SampleClient();
    Serve(files);
    Put("system\\l2.ini", "stale");                         // wrong size
    Put("maps\\17_21.unr", test::RandomBytes(300000, 99));  // same size, other CRC
    Execute();

    EXPECT_EQ(Status(), 4);
    for (const auto& l : run.Logs())
        if (l.starts_with("ERROR") || l.starts_with("WARN"))
            ADD_FAILURE() << l;
    // Each file arrives whole and its archive is removed after unpacking.
    for (const auto& f : files) {
        EXPECT_TRUE(Read(f.name) == f.data) << f.name;
        EXPECT_FALSE(Read(f.name + ".lzma")) << f.name;
    }
    EXPECT_EQ(port.StatusLine(), StatusTextOf(4));
    EXPECT_FALSE(port.Locked());
    // Both bars end at their full width of 341.
    EXPECT_EQ(port.FileWidth(), 341.0f);
    EXPECT_EQ(port.TotalWidth(), 341.0f);
    EXPECT_EQ(run.Line("INFO Update list prepared:"),
              "INFO Update list prepared: remote_files=6, local_files=0, total_items=6");
    EXPECT_EQ(run.Line("INFO Download strategy:"),
              "INFO Download strategy: parallel_2_workers_keep_alive_large_file_priority_"
              "pipeline_summary_cleanup, queue_sorted_by=expected_unpacked_size_desc, "
              "queue_largest_size=1200000, queue_smallest_size=0");
    EXPECT_EQ(Count("INFO Worker download done:"), 6u);
    EXPECT_TRUE(run.HasLine("INFO Pipeline summary: queued=6, dequeued=6, completed=6, "));
    EXPECT_TRUE(
        run.HasLine("INFO Parallel download summary: workers=2, combined_file_progress="
                    "True, compact_visible_status=True, completed=6, total_items=6, "
                    "worker_error=False, worker_error_message=\"\""));
    // Either worker may log its first start first; the largest file goes out first.
    const auto logs = run.Logs();
    // The largest file goes out first with index 1/6 and no gap before it.
    EXPECT_TRUE(std::any_of(logs.begin(), logs.end(), [](const std::string& l) {
        return l.starts_with("INFO Worker download start: worker=") &&
               l.find("index=1/6, gap_since_previous_file_ms=0, file=\"textures\\big.utx\"") !=
                   std::string::npos;
    }));
    // The raw URL keeps the catalogue's backslashes; the final URL has slashes and %20 for the
    // space.
    const bool encoded = std::any_of(logs.begin(), logs.end(), [&](const std::string& l) {
        return l.find("url_raw=\"" + state->g_ClientURL_Folder +
                      "system\\A B.ini.lzma?1700000000"
                      "\", url_final=\"" +
                      state->g_ClientURL_Folder + "system/A%20B.ini.lzma?1700000000\"") !=
               std::string::npos;
    });
    EXPECT_TRUE(encoded);
    // The total bar counts finished downloads from an empty bar.
    const auto calls = port.Calls();
    const auto cleared = std::find(calls.begin(), calls.end(), "ClearTotalProgressBar");
    ASSERT_NE(cleared, calls.end());
    std::vector<std::string> steps;
    for (auto it = cleared; it != calls.end(); ++it)
        if (it->starts_with("SetTotalProgressValue"))
            steps.push_back(*it);
    // One step per finished download, showing the count at that moment: two
    // downloads ending together may both show the second.
    ASSERT_EQ(steps.size(), 6u);
    // The counts are single digits 1 to 6, so string order matches numeric order here.
    EXPECT_TRUE(std::is_sorted(steps.begin(), steps.end())) << steps.front();
    EXPECT_TRUE(steps.front() == "SetTotalProgressValue(1, 6)" ||
                steps.front() == "SetTotalProgressValue(2, 6)")
        << steps.front();
    EXPECT_EQ(steps.back(), "SetTotalProgressValue(6, 6)");

    // A second run on the same directory finds every file current: an empty list, no workers and
    // status 7.
    LoggedRun again{game};
    {
        const core::ScopedWindow window(port);
        again.Execute();
    }
    EXPECT_EQ(Status(), 7);
    EXPECT_EQ(again.Line("INFO Update list prepared:"),
              "INFO Update list prepared: remote_files=0, local_files=0, total_items=0");
    EXPECT_TRUE(again.HasLine("INFO Download strategy:"));
    // With an empty queue both bounds are reported as -1.
    EXPECT_NE(again.Line("INFO Download strategy:")
                  .find("queue_largest_size=-1, "
                        "queue_smallest_size=-1"),
              std::string::npos);
    EXPECT_FALSE(again.HasLine("INFO Download worker started"));
    EXPECT_FALSE(again.HasLine("INFO Extract worker started"));
    EXPECT_EQ(port.StatusLine(), StatusTextOf(7));
}

// A window slow to draw the first step of the total bar: the other worker's
// later count must not arrive before it, stepping the bar back.
TEST_F(RunTest, TheTotalBarNeverStepsBackWhenTheWindowIsSlow) {
    // Only the first total-bar draw sleeps (exchange lets a single call see true), so a second
    // worker's draw would arrive during it.
    class SlowWindow final : public core::NullWindowPort {
      public:
        void SetTotalProgressValue(std::int64_t ACurrent, std::int64_t) override {
            if (first_.exchange(false))
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
            // Both workers may draw at once, so the record is guarded.
            const std::lock_guard lock(mutex_);
            shown_.push_back(ACurrent);
        }
        std::vector<std::int64_t> Shown() {
            const std::lock_guard lock(mutex_);
            return shown_;
        }

      private:
        std::atomic<bool> first_{true};
        std::mutex mutex_;
        std::vector<std::int64_t> shown_;
    } window;
    state->g_bIsUpdateClient = true;
    // The second download ends while the window still draws the first.
    test::FaultReply later = test::FaultReply::Ok(ArchiveOf("second"));
    // The 100 ms delay makes b.bin finish while the window is still drawing a.bin's step.
    later.delay = std::chrono::milliseconds(100);
    Serve({{"a.bin", "first", "1", {}, {}}, {"b.bin", "second", "1", {}, later}});
    {
        const core::ScopedWindow scoped(window);
        run.Execute();
    }
    const std::vector<std::int64_t> shown = window.Shown();
    // Two draws, in order: 1 then 2, or 2 twice.
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end())) << shown[0] << ", " << shown[1];
    EXPECT_EQ(shown.back(), 2);
}

TEST_F(RunTest, PatchOnlyLeavesTheClientAndThePatchWinsInAFullRun) {
    Serve({{"system\\l2.ini", "client copy", "1", {}, {}},
           {"system\\L2.INI", "patch copy!", "2", {}, {}},
           {"maps\\only_client.unr", "c", "1", {}, {}}});
    // The flag is still false here, so only patch entries are fetched.
    Execute();  // patch only
    EXPECT_EQ(Status(), 4);
    // The name is read in either case, since the host file system may or may not fold case.
    EXPECT_EQ(Read("system\\L2.INI").value_or(Read("system\\l2.ini").value_or("")), "patch copy!");
    EXPECT_FALSE(Read("maps\\only_client.unr"));

    // game ends with its separator; removing system makes the full run fetch l2.ini again.
    std::filesystem::remove_all(game + "system");
    state->g_bIsUpdateClient = true;
    LoggedRun full{game};
    {
        const core::ScopedWindow window(port);
        full.Execute();
    }
    EXPECT_EQ(Status(), 4);
    // The client and patch copies of l2.ini differ only in case; the client copy is dropped,
    // leaving 2 of 3.
    EXPECT_EQ(full.Line("INFO Full-client duplicate cleanup:"),
              "INFO Full-client duplicate cleanup: before=3, removed=1, after=2, "
              "rule=patch_overrides_client_same_filename");
    EXPECT_EQ(Read("system\\L2.INI").value_or(Read("system\\l2.ini").value_or("")), "patch copy!");
    // The client-only file now arrives, unlike in the patch-only run.
    EXPECT_EQ(Read("maps\\only_client.unr"), "c");
}

// One broken answer among good ones: the end state and the log lines that
// name it.
struct FailureCase {
    const char* what;
    test::FaultReply reply;
    std::vector<std::string> expected_lines;  // pieces of lines, in any line
    // True when the failure comes during download rather than during unpacking.
    bool download_error;
};

void PrintTo(const FailureCase& c, std::ostream* os) {
    *os << c.what;
}

class RunFailureTest : public RunTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(RunFailureTest, EndsCancelledAfterTheOtherWorkerEmptiedTheQueue) {
    const FailureCase& c = GetParam();
    std::vector<ServedFile> files;
    // At 5000 bytes it is the largest, so it is dequeued first (index=1/7) among six files of 100
    // to 105 bytes.
    files.push_back({"bad\\broken.dat", std::string(5000, 'b'), "2", {}, c.reply});
    for (int i = 0; i < 6; ++i)
        files.push_back(
            {"ok\\f" + std::to_string(i) + ".dat", std::string(100 + i, 'o'), "2", {}, {}});
    Serve(files);
    Execute();

    EXPECT_EQ(Status(), 6) << c.what;
    EXPECT_EQ(port.StatusLine(), StatusTextOf(6));
    // The extractor is stopped with the run: archives still queued then stay
    // packed, but nothing is ever unpacked wrongly.
    for (int i = 0; i < 6; ++i) {
        const std::string name = "ok\\f" + std::to_string(i) + ".dat";
        const std::optional<std::string> data = Read(name);
        // A good file may still be packed when the extractor stops, but any file that appears must
        // be correct.
        if (data) {
            EXPECT_EQ(*data, files[i + 1].data) << name;
        }
    }
    EXPECT_FALSE(Read("bad\\broken.dat.lzma")) << c.what;
    const auto logs = run.Logs();
    for (const auto& piece : c.expected_lines) {
        EXPECT_TRUE(std::any_of(logs.begin(), logs.end(),
                                [&](const std::string& l) { return l.find(piece) != l.npos; }))
            << c.what << ": " << piece;
    }
    // After a download error the other worker still takes all six good files, and the extractor is
    // then stopped.
    if (c.download_error) {
        EXPECT_TRUE(
            run.HasLine("WARN Pipeline cancellation requested; terminating extract "
                        "worker. pending="));
        EXPECT_EQ(Count("INFO Worker download done:"), 6u);
    }
    EXPECT_FALSE(port.Locked());
    EXPECT_EQ(port.TotalWidth(), 341.0f);
}

test::FaultReply ShortBody() {
    // The reply claims 5000 bytes but sends 10, so the body ends early and the download fails with
    // a socket error.
    test::FaultReply r = test::FaultReply::Ok("0123456789");
    r.content_length = 5000;
    return r;
}

// A 404 fails the download. An empty archive downloads fine (completed=7, worker_error=False) and
// fails only when unpacked.
INSTANTIATE_TEST_SUITE_P(
    Answers, RunFailureTest,
    ::testing::Values(
        FailureCase{"missing archive",
                    test::FaultReply::Status(404),
                    {"ERROR Parallel download failed: [worker",
                     "] EIdHTTPProtocolException: HTTP/1.1 404 Not Found ",
                     ", index=1/7, file=\"bad\\broken.dat\", url_final=\"",
                     "/patch/bad/broken.dat.lzma?1700000000\": EIdHTTPProtocolException: "},
                    true},
        FailureCase{"body shorter than its length",
                    ShortBody(),
                    {"ERROR Parallel download failed: [worker",
                     "] EIdSocketError: ", "ERROR Worker download failed: worker="},
                    true},
        FailureCase{"empty archive",
                    test::FaultReply::Ok(""),
                    {"ERROR Extract failed: file=\"bad\\broken.dat.lzma\", target=\"bad\\broken."
                     "dat\": ",
                     "ERROR Extract worker failed: ", "ERROR Extract worker reported error: ",
                     "INFO Parallel download summary: workers=2, combined_file_progress=True, "
                     "compact_visible_status=True, completed=7, total_items=7, worker_error=False"},
                    false}),
    [](const auto& info) {
        std::string n = info.param.what;
        // The names here hold only letters and spaces, so '_' for ' ' is enough.
        std::replace(n.begin(), n.end(), ' ', '_');
        return n;
    });

TEST_F(RunTest, SizeMismatchWarnsButCompletes) {
    // The catalogue claims 13 bytes for 12; a wrong size only warns when the content checks
    // otherwise pass.
    Serve({{"maps\\a.unr", "twelve bytes", "2", std::string("13"), {}}});
    Execute();
    EXPECT_EQ(Status(), 4);
    EXPECT_EQ(Read("maps\\a.unr"), "twelve bytes");
    EXPECT_TRUE(
        run.HasLine("INFO Extract done: file=\"maps\\a.unr.lzma\", target=\"maps\\a.unr\", "
                    "output_size=12, expected_unpacked_size=13, output_size_match=False"));
    EXPECT_TRUE(
        run.HasLine("WARN Extract output size mismatch: target=\"maps\\a.unr\", "
                    "output_size=12, expected_unpacked_size=13"));
}

// An archive whose content has the catalogue's size but not its CRC-32 (a
// damaged or wrong archive) fails like a damaged one: the old file stays. A
// CRC text that is not 8 hex digits is not checked.
TEST_F(RunTest, UnpackedDataMustMatchTheCatalogueCrc) {
    // The archive unpacks to 3000 bytes of 'x' against a catalogue CRC of 3000 'i', same size,
    // other CRC.
    const std::string content(3000, 'i');
    Put("system\\l2.ini", "the old file");
    Serve({{"system\\l2.ini",
            content,
            "2",
            {},
            test::FaultReply::Ok(ArchiveOf(std::string(3000, 'x')))}});
    Execute();
    EXPECT_EQ(Status(), 6);
    EXPECT_EQ(Read("system\\l2.ini"), "the old file");
    EXPECT_FALSE(Read("system\\l2.ini.lzma"));
    // Neither the archive nor the partial unpacked file is left behind.
    EXPECT_FALSE(Read("system\\l2.ini.kestrow-part"));
    EXPECT_TRUE(
        run.HasLine("ERROR Extract failed: file=\"system\\l2.ini.lzma\", "
                    "target=\"system\\l2.ini\": Exception: Unpacked data do not match the "
                    "catalogue's CRC-32: target=\"system\\l2.ini\", expected="))
        << ::testing::PrintToString(run.Logs());

    // The CRC in lower case is checked too; a text of other than 8 hex digits
    // is not.
    std::string lower = archive::CrcText(
        archive::UpdateCRC32(0xFFFFFFFFu, content.data(), content.size()) ^ 0xFFFFFFFFu);
    // The correct CRC of content in lower case.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    Serve({{"system\\l2.ini", content, "2", {}, {}}, {"maps\\b.unr", "unchecked", "2", {}, {}}});
    // A hand-written catalogue for /patchlist.xml: l2.ini with the lower-case CRC, and b.unr with
    // "12345", five digits and so unchecked; its size 9 matches "unchecked".
    server.On(
        "/patchlist.xml",
        test::FaultReply::Ok("<list>\n  <archive filename=\"system\\l2.ini\" original=\"" + lower +
                             "\" size=\"3000\"/>\n  <archive filename=\"maps\\b.unr\" "
                             "original=\"12345\" size=\"9\"/>\n</list>\n"));
    LoggedRun again{game};
    {
        const core::ScopedWindow window(port);
        again.Execute();
    }
    EXPECT_EQ(Status(), 4);
    EXPECT_EQ(Read("system\\l2.ini"), content);
    EXPECT_EQ(Read("maps\\b.unr"), "unchecked");
}

// The build line names the side the program runs on: a Windows build once
// logged "posix".
TEST_F(RunTest, BuildLineNamesTheHostPlatform) {
    Serve({});
    Execute();
    // A backslash separator means a Windows build.
    const std::string host = platform::kPathSeparator == '\\' ? "win32" : "posix";
    const std::string line = run.Line("INFO Build: compiler=");
    EXPECT_TRUE(line.ends_with(", cxx_standard=20, platform=" + host)) << line;
}

// A stop request at each stage of a run, made from the run's own calls.
TEST_F(RunTest, StopDuringTheDownloadsLetsCurrentFilesFinish) {
    std::vector<ServedFile> files;
    for (int i = 0; i < 12; ++i) {
        test::FaultReply slow = test::FaultReply::Ok(ArchiveOf(std::string(2000 + i, 'x')));
        // Each answer is delayed 30 ms, so downloads are still running when the stop arrives.
        slow.delay = std::chrono::milliseconds(30);
        files.push_back(
            {"f" + std::to_string(i) + ".dat", std::string(2000 + i, 'x'), "2", {}, slow});
    }
    Serve(files);
    // Stops at the first download start, from the logging thread.
    run.on_log = [&](const std::string& line) {
        if (line.starts_with("INFO Worker download start:"))
            run.Terminate();
    };
    Execute();
    EXPECT_EQ(Status(), 6);
    const std::size_t done = Count("INFO Worker download done:");
    // Each of the two workers may finish the file it had started, so 1 or 2 finish.
    EXPECT_GE(done, 1u);
    EXPECT_LE(done, 2u);
    // Each finished download is still queued for unpacking.
    EXPECT_EQ(Count("INFO Extract queued:"), done);
    EXPECT_TRUE(run.HasLine("WARN Pipeline cancellation requested; terminating extract worker."));
    EXPECT_EQ(port.StatusLine(), StatusTextOf(6));
}

TEST_F(RunTest, StopWhileApplyingStillUnpacksEverythingQueued) {
    std::vector<ServedFile> files;
    for (int i = 0; i < 8; ++i)
        files.push_back(
            {"f" + std::to_string(i) + ".dat", test::RandomBytes(40000, i), "2", {}, {}});
    Serve(files);
    run.on_log = [&](const std::string& line) {
        // The stop comes only once all downloads are done and the run waits for the extractor.
        if (line.starts_with("INFO Waiting for extract worker:"))
            run.Terminate();
    };
    Execute();
    EXPECT_EQ(Status(), 6);
    for (const auto& f : files)
        EXPECT_TRUE(Read(f.name) == f.data) << f.name;
    // All eight queued archives are still unpacked despite the stop.
    EXPECT_TRUE(run.HasLine("INFO Pipeline summary: queued=8, dequeued=8, completed=8"));
    const auto texts = port.StatusTexts();
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Applying update..."), texts.end());
}

TEST_F(RunTest, StopDuringTheScanQueuesNothingMoreAndEndsCancelled) {
    Serve({{"a.dat", "a", "2", {}, {}}, {"b.dat", "b", "2", {}, {}}});
    run.on_log = [&](const std::string& line) {
        // Stops at the start of the scan, before anything is queued.
        if (line.starts_with("INFO Size-first scan enabled"))
            run.Terminate();
    };
    Execute();
    EXPECT_EQ(Status(), 6);
    EXPECT_FALSE(Read("a.dat"));
    EXPECT_EQ(port.StatusLine(), StatusTextOf(6));
    // The total bar is still drawn to full width on a cancelled run.
    EXPECT_EQ(port.TotalWidth(), 341.0f);
}

TEST(WorkerTexts, UrlEncodingSpeedAndCompactStatus) {
    // Backslashes become slashes and a space becomes %20, in host and path alike.
    EXPECT_EQ(EncodeUrl("http://h\\p/system\\A B.ini.lzma?1"),
              "http://h/p/system/A%20B.ini.lzma?1");
    // The name after the last separator of either kind.
    EXPECT_EQ(BareFileName("system\\sub/A B.ini"), "A B.ini");
    // In the user's decimal separator.
    const std::string point = platform::LocalDecimalSeparator();
    // 3 MiB in 2000 ms is 1.5 MB/s, shown with two decimals; 0 ms gives 0.00.
    EXPECT_EQ(FormatSpeedMbs(3 * 1024 * 1024, 2000), "1" + point + "50");
    EXPECT_EQ(FormatSpeedMbs(5, 0), "0" + point + "00");
    const std::string idle(kWorkerIdle);
    struct Case {
        std::string s1, s2;
        int language;
        std::optional<std::string> expected;
    } cases[] = {
        {"a.ini", "b.dat", 0, "a.ini ... / b.dat ..."},
        {"a.ini", "b.dat", 5, "a.ini ... / b.dat ..."},
        {"a.ini", idle, 0, "Скачивается: a.ini ..."},
        {idle, "b.dat", 1, "Downloading: b.dat ..."},
        {idle, idle, 0, "Ожидание скачивания..."},
        {idle, idle, 1, "Waiting for download..."},
        {"a.ini", idle, 2, std::nullopt},
        {idle, idle, 2, std::nullopt},
    };
    // With both workers busy, both names are shown in any language. Language 0 and 1 prefix a lone
    // busy name or show a waiting text, and language 2 yields no text once a worker is idle.
    for (const auto& c : cases)
        EXPECT_EQ(ComposeWorkerStatus(c.s1, c.s2, c.language), c.expected) << c.s1 << "|" << c.s2;
}

}  // namespace
}  // namespace kestrow::update
