/*
 * Converts between seconds since 1970 and the statement's single text form of a UTC time, using
 * the C++20 calendar types. Only the years 1970 to 9999 are allowed, the range that four digits
 * and a non-negative count can hold.
 */
#include "trust/utc_time.h"

#include <chrono>
#include <cstdio>

namespace kestrow::trust {
namespace {

using namespace std::chrono;

constexpr std::int64_t kFirst = 0;            // 1970-01-01T00:00:00Z
constexpr std::int64_t kLast = 253402300799;  // 9999-12-31T23:59:59Z

// Reads count decimal digits starting at at. The caller has already checked the length, so the
// indices stay in range; any non-digit gives nullopt.
std::optional<int> Digits(std::string_view text, std::size_t at, std::size_t count) {
    int value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return std::nullopt;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

}  // namespace

std::string FormatUtcTime(std::int64_t unix_seconds) {
    // Seconds out of range are clamped, so the year always has four digits. FormatReleaseStatement
    // relies on the difference this makes to refuse such times.
    if (unix_seconds < kFirst)
        unix_seconds = kFirst;
    if (unix_seconds > kLast)
        unix_seconds = kLast;
    const sys_seconds t{seconds{unix_seconds}};
    const sys_days day = floor<days>(t);
    const year_month_day ymd{day};
    const hh_mm_ss hms{t - day};
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(ymd.year()),
                  static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                  static_cast<int>(hms.hours().count()), static_cast<int>(hms.minutes().count()),
                  static_cast<int>(hms.seconds().count()));
    return text;
}

std::optional<std::int64_t> ParseUtcTime(std::string_view text) {
    // 0123456789012345678 9
    // YYYY-MM-DDTHH:MM:SS Z
    if (text.size() != 20 || text[4] != '-' || text[7] != '-' || text[10] != 'T' ||
        text[13] != ':' || text[16] != ':' || text[19] != 'Z')
        return std::nullopt;
    const auto y = Digits(text, 0, 4), mo = Digits(text, 5, 2), d = Digits(text, 8, 2);
    const auto h = Digits(text, 11, 2), mi = Digits(text, 14, 2), s = Digits(text, 17, 2);
    // A second of 60 is refused, so a leap second has no spelling.
    if (!y || !mo || !d || !h || !mi || !s || *y < 1970 || *h > 23 || *mi > 59 || *s > 59)
        return std::nullopt;
    const year_month_day ymd{year{*y}, month{static_cast<unsigned>(*mo)},
                             day{static_cast<unsigned>(*d)}};
    // Refuses dates that do not exist, such as 2027-02-29 or a 31st of April.
    if (!ymd.ok())
        return std::nullopt;
    // Example: 1970-01-02T00:00:01Z is 1 day × 86400 + 1 = 86401.
    return sys_days{ymd}.time_since_epoch().count() * std::int64_t{86400} + *h * 3600 + *mi * 60 +
           *s;
}

std::int64_t UnixNow() {
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace kestrow::trust
