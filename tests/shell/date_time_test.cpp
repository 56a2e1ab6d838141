/*
 * Tests the date helpers, which count days from 1899-12-30 as a double with the time of day as the
 * fraction, and their conversion to Unix seconds. Also covers the start-up fields set by
 * InitRuntimeState and the number AddCacheBuster appends.
 */
#include <gtest/gtest.h>

#include "core/launcher_state.h"
#include "platform/local_time.h"
#include "shell/cache_buster.h"
#include "shell/date_time.h"
#include "shell/runtime_state.h"

namespace kestrow::shell {
namespace {

TEST(DateTimeToUnix, SecondsSince1970OfTheSameClock) {
    struct Case {
        double date;
        std::int64_t expected;
    };
    // 25569 is 1970-01-01, so each whole day adds 86400 s and 0.5 adds 43200. Day 0 gives -25569 ×
    // 86400 = -2209161600. Fractions round to the nearest second: 45000 plus 59.9996 s becomes
    // 19431 × 86400 + 60 = 1678838460.
    const Case cases[] = {
        {25569.0, 0},
        {25570.0, 86400},
        {25569.5, 43200},
        {25569.25, 21600},
        {25568.0, -86400},
        {0.0, -2209161600},
        {25569.0 + 0.4 / 86400.0, 0},   // rounds down
        {25569.0 + 0.6 / 86400.0, 1},   // rounds up
        {25569.0 - 0.6 / 86400.0, -1},  // before 1970
        {45000.0 + 59.9996 / 86400.0, 1678838460},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DateTimeToUnix(c.date), c.expected) << c.date;
}

TEST(EncodeDateTime, CountsDaysFrom18991230WithTheTimeAsFraction) {
    EXPECT_DOUBLE_EQ(EncodeDateTime(1899, 12, 30, 0, 0, 0, 0), 0.0);
    EXPECT_DOUBLE_EQ(EncodeDateTime(1899, 12, 30, 12, 0, 0, 0), 0.5);
    EXPECT_DOUBLE_EQ(EncodeDateTime(1970, 1, 1, 0, 0, 0, 0), 25569.0);
    EXPECT_DOUBLE_EQ(EncodeDateTime(2000, 1, 1, 0, 0, 0, 0), 36526.0);
    EXPECT_DOUBLE_EQ(EncodeDateTime(2024, 2, 29, 18, 0, 0, 0), 45351.75);
    // Milliseconds take part in the rounding: 400 ms stays at second 15, while 600 ms rounds up to
    // 16.
    EXPECT_EQ(DateTimeToUnix(EncodeDateTime(2026, 12, 10, 17, 30, 15, 400)), 1796923815);
    EXPECT_EQ(DateTimeToUnix(EncodeDateTime(2026, 12, 10, 17, 30, 15, 600)), 1796923816);
}

TEST(NowAsDateTime, IsTheLocalWallClock) {
    const auto encode = [](const platform::LocalDateTime& t) {
        return DateTimeToUnix(
            EncodeDateTime(t.year, t.month, t.day, t.hour, t.minute, t.second, 0));
    };
    const std::int64_t local_before = encode(platform::LocalNow());
    const std::int64_t got = DateTimeToUnix(NowAsDateTime());
    const std::int64_t local_after = encode(platform::LocalNow());
    // NowAsDateTime is read between two whole-second local readings, so it must fall within them,
    // with one second of room for rounding up.
    EXPECT_GE(got, local_before);
    EXPECT_LE(got, local_after + 1);
}

TEST(InitRuntimeState, SetsTheStartUpFields) {
    core::LauncherState state;
    state.messageId = 5;
    state.canUpdate = false;
    state.g_bIsUpdateClient = true;
    state.g_nFilesOnlyRead = 3;
    state.g_ErrorConnect = 2;
    InitRuntimeState(state);
    EXPECT_GT(state.Today, EncodeDateTime(2020, 1, 1, 0, 0, 0, 0));
    EXPECT_EQ(state.UnixTime, DateTimeToUnix(state.Today));
    EXPECT_EQ(state.messageId, -1);
    EXPECT_TRUE(state.canUpdate);
    EXPECT_FALSE(state.g_bIsUpdateClient);
    EXPECT_EQ(state.g_nFilesOnlyRead, 0);
    EXPECT_EQ(state.g_ErrorConnect, 0);
}

TEST(AddCacheBuster, TrimsAndAppendsTheStartUpNumber) {
    core::ScopedLauncherState state;
    state->UnixTime = 1796923815;
    struct Case {
        const char* url;
        const char* expected;
    };
    // The URL is trimmed and ?number appended even when it already has a query; a blank URL stays
    // empty without the number.
    const Case cases[] = {
        {"http://h/_files/options.xml", "http://h/_files/options.xml?1796923815"},
        {"  http://h/o.xml\t\r\n", "http://h/o.xml?1796923815"},
        {"http://h/o.xml?a=1", "http://h/o.xml?a=1?1796923815"},
        {"", ""},
        {" \t ", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AddCacheBuster(c.url), c.expected) << c.url;
}

}  // namespace
}  // namespace kestrow::shell
