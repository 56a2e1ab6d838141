#pragma once
// Times in the release statement: seconds since 1970 in UTC, written as
// "2026-12-13T12:00:00Z" (one spelling per instant, years 1970 to 9999).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kestrow::trust {

std::string FormatUtcTime(std::int64_t unix_seconds);
std::optional<std::int64_t> ParseUtcTime(std::string_view text);

// The system clock, in seconds since 1970.
std::int64_t UnixNow();

}  // namespace kestrow::trust
