/*
 * Decides whether a failed transfer gets another try and how long to wait first. IsRetryable sorts
 * failures by exception type, ParseRetryAfter turns a Retry-After value into a wait, and
 * RetrySchedule::After combines both with the policy's delays and a try counter, so each schedule
 * serves one transfer and is called once per failed try.
 */
#include "net/retry_policy.h"

#include <curl/curl.h>

#include <algorithm>
#include <charconv>
#include <string>

#include "net/http_client.h"
#include "platform/text_rules.h"

namespace kestrow::net {

namespace {

// True only for EIdHTTPProtocolException, the one failure the server itself answered.
bool IsStatus(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const EIdHTTPProtocolException&) {
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace

bool IsRetryable(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const EIdSocketError& e) {
        return e.Cut();
    } catch (const EIdHTTPProtocolException& e) {
        return e.Code() == 429 || (e.Code() >= 500 && e.Code() <= 599);
    } catch (...) {
        return false;
    }
}

std::optional<std::chrono::milliseconds> ParseRetryAfter(std::string_view value, std::time_t now) {
    value = platform::Trimmed(value, platform::kLineBreaksAndSpace);
    if (value.empty())
        return std::nullopt;
    if (std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        long long seconds = 0;
        const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), seconds);
        // Only digits reach here, so the one error from_chars can give is a value past long long,
        // which asks for the longest wait.
        if (ec == std::errc::result_out_of_range)
            return std::chrono::milliseconds::max();
        if (ec != std::errc() || end != value.data() + value.size())
            return std::nullopt;
        // Seconds beyond max/1000 would overflow once turned into milliseconds, so they clamp to
        // the maximum too.
        if (seconds > std::chrono::milliseconds::max().count() / 1000)
            return std::chrono::milliseconds::max();
        return std::chrono::seconds(seconds);
    }
    // The three date forms HTTP allows.
    const std::time_t when = curl_getdate(std::string(value).c_str(), nullptr);
    if (when == -1)
        return std::nullopt;
    return std::chrono::seconds(std::max<std::time_t>(when - now, 0));
}

std::optional<std::chrono::milliseconds> RetrySchedule::After(const std::exception_ptr& error,
                                                              const HttpClient& client) {
    // retry is the count before this call, and every call raises it, final ones too: with the
    // default delays the first failure waits 1 s, the second 4 s, and the third finds 2 ≥ 2 and
    // ends.
    const std::size_t retry = static_cast<std::size_t>(tries_);
    ++tries_;
    if (!IsRetryable(error) || retry >= policy_.delays.size())
        return std::nullopt;
    // Only an answer's status comes with the server's word on when to come back.
    const auto asked = IsStatus(error) ? client.ResponseHeader("Retry-After") : std::nullopt;
    if (asked) {
        if (const auto wait = ParseRetryAfter(*asked, std::time(nullptr)))
            return std::min(*wait, policy_.max_retry_after);
    }
    return policy_.delays[retry];
}

}  // namespace kestrow::net
