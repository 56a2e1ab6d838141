// Continued downloads and the retry rules, against the scripted server.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <exception>
#include <string>
#include <thread>
#include <vector>

#include "net/http_client.h"
#include "net/retry_policy.h"
#include "support/fault_server.h"
#include "support/temp_dir.h"
#include "support/under_wine.h"

namespace kestrow::net {
namespace {

using namespace std::chrono_literals;
using test::FaultReply;
using test::FaultServer;

// Shared settings for each client here: redirects followed, 10 s to connect, 60 s to read.
// Individual tests override single fields.
HttpSettings Tuned() {
    HttpSettings s;
    s.accept = "*/*";
    s.follow_redirects = true;
    s.connect_timeout_ms = 10000;
    s.read_timeout_ms = 60000;
    return s;
}

// A 200 reply with an ETag and ranges switched on. The resume tests rely on it to answer Range and
// If-Range requests with part of the body.
FaultReply Ranged(std::string body, std::string etag) {
    FaultReply r = FaultReply::Ok(std::move(body));
    r.headers.emplace_back("ETag", std::move(etag));
    r.ranges = true;
    return r;
}

// The failure a request to path ends with (nullptr when it went through),
// and the client it was made on for its headers.
std::exception_ptr FailureOf(HttpClient& http, const std::string& url) {
    // Any exception from Get is captured, so each case can classify it with IsRetryable. The body
    // is discarded.
    try {
        (void)http.Get(url);
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

TEST(Retry, CutsAndServerTroubleAreRetriedTheRestIsFinal) {
    FaultReply reset = FaultReply::Ok(std::string(100000, 'r'));
    // The connection is reset after 30000 of the 100000 bytes, cutting the body midway.
    reset.reset_after = 30000;
    FaultReply truncated = FaultReply::Ok(std::string(1000, 't'));
    // Declares 5000 bytes but sends 1000, so the body ends short.
    truncated.content_length = 5000;
    FaultReply stalled = FaultReply::Ok(std::string(50000, 's'));
    // Goes quiet after 1000 bytes. With the 300 ms read timeout set below, this turns into a
    // time-out, which must not be retried.
    stalled.stall_after = 1000;
    struct Case {
        const char* name;
        FaultReply reply;
        bool retryable;
    };
    const Case cases[] = {
        {"reset", reset, true},
        {"truncated", truncated, true},
        {"503", FaultReply::Status(503), true},
        {"500", FaultReply::Status(500), true},
        {"429", FaultReply::Status(429), true},
        {"404", FaultReply::Status(404), false},
        {"403", FaultReply::Status(403), false},
        {"time-out", stalled, false},
    };
    FaultServer server;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // On replaces the reply for "/f" on each pass, so one server serves every case in turn.
        server.On("/f", c.reply);
        HttpSettings s = Tuned();
        s.read_timeout_ms = 300;
        // Each case gets a fresh client built from the shortened settings.
        HttpClient http(s);
        const std::exception_ptr error = FailureOf(http, server.Url("/f"));
        ASSERT_TRUE(error);
        EXPECT_EQ(IsRetryable(error), c.retryable);
    }
    // A refused connection and our own disconnect are no cuts.
    HttpClient closed(Tuned());
    // Closed before any request, so the request fails without any bytes exchanged.
    closed.Close();
    EXPECT_FALSE(IsRetryable(FailureOf(closed, server.Url("/f"))));
    // The same socket error type, raised with no transfer behind it, is not retryable either.
    EXPECT_FALSE(IsRetryable(std::make_exception_ptr(EIdSocketError("Disconnected."))));
    EXPECT_FALSE(IsRetryable(std::make_exception_ptr(std::runtime_error("disk full"))));
}

TEST(Retry, ScheduleWaitsOneThenFourSecondsOrWhatTheServerAsks) {
    FaultServer server;
    HttpClient http(Tuned());
    const auto fail = [&](FaultReply reply) {
        server.On("/f", std::move(reply));
        return FailureOf(http, server.Url("/f"));
    };
    RetrySchedule plain;
    // Retryable failures wait 1000 ms, then 4000 ms, then give up, so a download gets at most
    // three tries, and Tries counts all three calls.
    EXPECT_EQ(plain.After(fail(FaultReply::Status(503)), http), std::optional(1000ms));
    EXPECT_EQ(plain.After(fail(FaultReply::Status(503)), http), std::optional(4000ms));
    EXPECT_EQ(plain.After(fail(FaultReply::Status(503)), http), std::nullopt);
    EXPECT_EQ(plain.Tries(), 3);

    FaultReply busy = FaultReply::Status(429);
    busy.headers.emplace_back("Retry-After", "7");
    FaultReply long_busy = FaultReply::Status(503);
    long_busy.headers.emplace_back("Retry-After", "3600");
    RetrySchedule asked;
    // A Retry-After of 7 seconds becomes the wait; 3600 seconds is cut to 30000 ms.
    EXPECT_EQ(asked.After(fail(busy), http), std::optional(7000ms));
    EXPECT_EQ(asked.After(fail(long_busy), http), std::optional(30000ms));  // capped

    RetrySchedule final_at_once;
    // A final error ends a fresh schedule on its first call.
    EXPECT_EQ(final_at_once.After(fail(FaultReply::Status(404)), http), std::nullopt);
}

TEST(Retry, RetryAfterInSecondsOrAsAnHttpDate) {
    const std::time_t now = 784111777;  // Sun, 06 Nov 1994 08:49:37 GMT
    struct Case {
        const char* value;
        std::optional<std::chrono::milliseconds> wait;
    };
    // Seconds may carry surrounding spaces. The three date forms are the IMF-fixdate, RFC 850 and
    // asctime formats, here 10 s, 60 s and 2 s after now. A date in the past gives 0. Negative,
    // non-numeric and empty values give no wait.
    const Case cases[] = {
        {"0", 0ms},
        {" 12 ", 12000ms},
        {"Sun, 06 Nov 1994 08:49:47 GMT", 10000ms},
        {"Sunday, 06-Nov-94 08:50:37 GMT", 60000ms},
        {"Sun Nov  6 08:49:39 1994", 2000ms},
        {"Sun, 06 Nov 1994 08:00:00 GMT", 0ms},  // past
        {"-5", std::nullopt},
        {"soon", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseRetryAfter(c.value, now), c.wait) << c.value;
    // A number too large for the duration saturates at the maximum instead of wrapping.
    EXPECT_EQ(ParseRetryAfter("99999999999999999999999", now), std::chrono::milliseconds::max());
}

TEST(Retry, PauseEndsAtOnceOnCloseOrAStopAndRunsOutOtherwise) {
    HttpClient http(Tuned());
    // With nothing to stop it, Pause waits out the full time and returns true.
    EXPECT_TRUE(http.Pause(20ms));

    std::atomic<bool> stop{false};
    // The flag is set before WakePause, so when Pause wakes it sees the predicate true and returns
    // false long before 60 s.
    std::jthread waker([&] {
        std::this_thread::sleep_for(100ms);
        stop.store(true);
        http.WakePause();
    });
    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(http.Pause(60s, [&] { return stop.load(); }));
    waker.join();

    std::jthread closer([&] {
        std::this_thread::sleep_for(100ms);
        // Close also ends a running Pause, again with false.
        http.Close();
    });
    EXPECT_FALSE(http.Pause(60s));
    closer.join();
    // Both 60 s pauses together finished in under 30 s, so neither ran out its time.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 30s);
    EXPECT_FALSE(http.Pause(60s));  // closed for good
}

TEST(Resume, ARangeContinuesTheFileAChangedFileStartsOver) {
    const std::string body = test::RandomBytes(200000, 3);
    FaultServer server;
    server.On("/a.lzma", Ranged(body, "\"v1\""));
    test::TempDir dir;
    const std::string target = dir.File("a.part");
    // The part file already holds the first 70000 bytes of the 200000-byte body.
    test::WriteFile(target, body.substr(0, 70000));

    HttpClient http(Tuned());
    std::int64_t max = 0, first = -1, last = 0;
    // The handlers record the total size, then the first and last position reported. The third
    // handler is left empty.
    http.SetProgressHandlers({[&](std::int64_t m) { max = m; },
                              [&](std::int64_t c) {
                                  if (first < 0)
                                      first = c;
                                  last = c;
                              },
                              nullptr});
    std::string seen_etag;
    // The callback runs with the response still readable, so the ETag of the answer can be read
    // inside it.
    EXPECT_EQ(
        http.GetToFileFrom(server.Url("/a.lzma?11"), target, {70000, "\"v1\""},
                           [&](FileFill) { seen_etag = http.ResponseHeader("ETag").value_or(""); }),
        FileFill::Appended);
    EXPECT_TRUE(test::ReadFile(target) == body);
    EXPECT_EQ(seen_etag, "\"v1\"");
    // Resumes at the held size with an open-ended range, guarded by the ETag stored with the part
    // file.
    EXPECT_EQ(server.Received().back().headers.at("range"), "bytes=70000-");
    EXPECT_EQ(server.Received().back().headers.at("if-range"), "\"v1\"");
    // The bar starts at what the file held.
    EXPECT_EQ(max, 200000);
    // Progress starts at the 70000 bytes already held, not at zero, and ends at the full 200000.
    EXPECT_EQ(first, 70000);
    EXPECT_EQ(last, 200000);

    // The server's file changed: If-Range no longer matches, the whole new
    // body replaces what was there.
    const std::string changed = test::RandomBytes(150000, 4);
    server.On("/a.lzma", Ranged(changed, "\"v2\""));
    test::WriteFile(target, body.substr(0, 70000));
    // The stored ETag is "v1" but the server now has "v2", so the whole 150000-byte body replaces
    // the 70000 held bytes and the result is Whole.
    EXPECT_EQ(http.GetToFileFrom(server.Url("/a.lzma?12"), target, {70000, "\"v1\""}),
              FileFill::Whole);
    EXPECT_TRUE(test::ReadFile(target) == changed);
}

TEST(Resume, WrongRangeAnswersLeaveTheFileAlone) {
    const std::string body = test::RandomBytes(50000, 5);
    // Three wrong answers to a resume at 1000: a range starting at 100, a range that stops at 1999
    // instead of the end, and a 206 with no Content-Range. Each must throw ERangeRefused before
    // the file is touched.
    FaultReply elsewhere = FaultReply::Status(206, body.substr(100));
    elsewhere.headers.emplace_back("Content-Range", "bytes 100-49999/50000");
    FaultReply short_range = FaultReply::Status(206, body.substr(1000, 1000));
    short_range.headers.emplace_back("Content-Range", "bytes 1000-1999/50000");
    FaultReply unsized = FaultReply::Status(206, body.substr(1000));
    FaultServer server;
    test::TempDir dir;
    const std::string target = dir.File("a.part");
    for (const FaultReply& reply : {elsewhere, short_range, unsized}) {
        server.On("/a", reply);
        test::WriteFile(target, body.substr(0, 1000));
        HttpClient http(Tuned());
        EXPECT_THROW(http.GetToFileFrom(server.Url("/a"), target, {1000, "\"x\""}), ERangeRefused);
        EXPECT_TRUE(test::ReadFile(target) == body.substr(0, 1000));
    }
    // Past the end: the server's 416 fails the request, the file unchanged.
    server.On("/a", Ranged(body, "\"x\""));
    // The file holds 50004 bytes while the server has 50000, so resuming at 50004 asks for a range
    // past the end.
    test::WriteFile(target, body + "more");
    HttpClient http(Tuned());
    try {
        http.GetToFileFrom(server.Url("/a"), target, {50004, "\"x\""});
        FAIL() << "416 expected";
    } catch (const EIdHTTPProtocolException& e) {
        EXPECT_EQ(e.Code(), 416);
    }
    EXPECT_TRUE(test::ReadFile(target) == body + "more");
}

TEST(Resume, WhatArrivedBeforeACutStaysInTheFile) {
    const std::string body = test::RandomBytes(100000, 6);
    FaultReply cut = Ranged(body, "\"c\"");
    // The connection is cut after 40000 of the 100000 bytes.
    cut.reset_after = 40000;
    FaultServer server;
    server.On("/c", cut);
    test::TempDir dir;
    const std::string target = dir.File("c.part");
    HttpClient http(Tuned());
    // Empty resume data, so this is a fresh download into the file.
    EXPECT_THROW(http.GetToFileFrom(server.Url("/c"), target, {}), EIdSocketError);
    const std::string kept = test::ReadFile(target);
    EXPECT_TRUE(body.starts_with(kept));
    // Wine may deliver less of what was sent before the reset.
    if (!test::UnderWine()) {
        EXPECT_EQ(kept.size(), 40000u);
    }
    server.On("/c", Ranged(body, "\"c\""));
    // Resumes from whatever was kept. If nothing arrived, the download counts as Whole instead of
    // Appended.
    EXPECT_EQ(http.GetToFileFrom(server.Url("/c"), target,
                                 {static_cast<std::int64_t>(kept.size()), "\"c\""}),
              kept.empty() ? FileFill::Whole : FileFill::Appended);
    EXPECT_TRUE(test::ReadFile(target) == body);
}

}  // namespace
}  // namespace kestrow::net
