// The download workers' resume and retry rules inside one run: a time-out
// is final but leaves what arrived for the next run, which continues it with
// its bar starting at what is there; a stop or the program's end during a
// wait before another try ends the wait at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "core/window_port.h"
#include "support/temp_dir.h"
#include "support/wait_for.h"
#include "update/run_fixture.h"

namespace kestrow::update {
namespace {

namespace fs = std::filesystem;
using runtest::ArchiveOf;
using runtest::LoggedRun;
using runtest::RunFixture;
using runtest::ServedFile;

constexpr char kName[] = "maps\\big.unr";
constexpr char kPath[] = "/patch/maps/big.unr.lzma";

class ResumeRunTest : public ::testing::Test, public RunFixture {
  protected:
    // "old" is in place before each run, so a failed run can be seen to leave the target alone.
    ResumeRunTest() { Put(kName, "old"); }
    void Serve(test::FaultReply reply) { RunFixture::Serve({{kName, data, "2", {}, reply}}); }
    // The reply carries an ETag and accepts ranges, so a later run can ask only for the bytes the
    // side file lacks.
    test::FaultReply Ranged() const {
        test::FaultReply r = test::FaultReply::Ok(archive);
        r.headers.emplace_back("ETag", "\"e1\"");
        r.ranges = true;
        return r;
    }
    // A 300 ms read time-out turns a stalled reply into a time-out quickly.
    void Execute(LoggedRun& run) {
        const core::ScopedWindow window(port);
        run.SetHttpAdjuster([](ThreadForDownLoad::HttpClientRole, net::HttpSettings& s) {
            s.read_timeout_ms = 300;
        });
        run.Execute();
    }
    std::size_t Requests() const {
        const auto all = server.Received();
        return static_cast<std::size_t>(std::count_if(
            all.begin(), all.end(), [](const auto& r) { return r.target.starts_with(kPath); }));
    }

    // 2 << 20 is 2 MiB of random bytes; being random, it stays large once packed, so half the
    // archive is a real partial download.
    std::string data = test::RandomBytes(2 << 20, 4);
    std::string archive = ArchiveOf(data);
    // The side file beside the archive keeps the bytes that arrived for the next run.
    std::string side = HostPath(kName) + ".lzma.kestrow-resume";
};

TEST_F(ResumeRunTest, ATimeOutIsFinalAndTheNextRunContinuesWhatArrived) {
    test::FaultReply stalled = Ranged();
    // The reply stops after half the archive, and the read time-out then ends the download.
    stalled.stall_after = archive.size() / 2;
    Serve(stalled);
    LoggedRun first{game};
    Execute(first);
    EXPECT_EQ(state->messageId.load(), 6);
    // A single request: the time-out gives no second try within the run.
    EXPECT_EQ(Requests(), 1u);
    EXPECT_FALSE(first.HasLine("WARN Worker download retry:"));
    EXPECT_TRUE(first.HasLine("INFO Worker download kept for resume: worker="));
    EXPECT_EQ(Read(kName), "old");
    // The side file holds exactly the half that arrived.
    ASSERT_EQ(fs::file_size(side), archive.size() / 2);

    Serve(Ranged());
    // Marks where the second run's window calls begin, so the search below skips the first run's
    // calls.
    const std::size_t calls_before = port.Calls().size();
    LoggedRun second{game};
    Execute(second);
    EXPECT_EQ(state->messageId.load(), 4);
    EXPECT_TRUE(Read(kName) == data);
    // For an archive of N bytes, half is N/2 and rest is N - N/2, so an odd N is still covered
    // exactly.
    const std::string half = std::to_string(archive.size() / 2);
    const std::string rest = std::to_string(archive.size() - archive.size() / 2);
    EXPECT_NE(second.Line("INFO Worker download resume:").find("resumed_from=" + half),
              std::string::npos);
    EXPECT_NE(second.Line("INFO Worker download bytes:")
                  .find("resumed_bytes=" + half + ", fetched_bytes=" + rest + ", tries=1"),
              std::string::npos)
        << second.Line("INFO Worker download bytes:");
    // The file bar starts at what the side file held, out of the whole archive.
    const auto calls = port.Calls();
    // Only file-bar calls whose total is the whole archive count here.
    const std::string of_archive = ", " + std::to_string(archive.size()) + ")";
    const auto first_value =
        std::find_if(calls.begin() + static_cast<std::ptrdiff_t>(calls_before), calls.end(),
                     [&](const std::string& c) {
                         return c.starts_with("SetFileProgressValue(") && c.ends_with(of_archive);
                     });
    ASSERT_NE(first_value, calls.end());
    EXPECT_EQ(*first_value,
              "SetFileProgressValue(" + half + ", " + std::to_string(archive.size()) + ")");
}

TEST_F(ResumeRunTest, AStopOrTheEndDuringAWaitEndsItAtOnce) {
    for (const bool abort : {false, true}) {
        SCOPED_TRACE(abort ? "abort" : "stop");
        // A 503 with Retry-After: 30 makes the worker wait 30000 ms before its next try.
        test::FaultReply busy = test::FaultReply::Status(503);
        busy.headers.emplace_back("Retry-After", "30");
        Serve(busy);
        LoggedRun run{game};
        // The run goes on its own thread so this thread can stop it during the wait; join waits
        // for it to end.
        std::jthread thread([&] { Execute(run); });
        // The retry warning is logged only once the worker is about to wait.
        ASSERT_TRUE(test::WaitFor([&] { return run.HasLine("WARN Worker download retry:"); },
                                  std::chrono::seconds(20)));
        EXPECT_NE(run.Line("WARN Worker download retry:").find("wait_ms=30000"), std::string::npos);
        const auto asked = std::chrono::steady_clock::now();
        if (abort)
            run.Abort();
        else
            run.RequestStop();
        thread.join();
        // Far below the 30 s wait, leaving margin for slow machines.
        EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(10));
        EXPECT_EQ(state->messageId.load(), 6);
        EXPECT_EQ(Read(kName), "old");
    }
}

}  // namespace
}  // namespace kestrow::update
