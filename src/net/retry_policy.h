#pragma once
// When a failed transfer gets another try, and how long to wait first. A
// transfer cut by the other side, a 5xx or a 429 is tried up to twice more,
// 1 s and then 4 s later, or after the server's Retry-After (seconds or an
// HTTP date) up to 30 s. Time-outs, 4xx, our own disconnects and file errors
// are final: retrying them would only hide the fault or hold the player up.

#include <chrono>
#include <ctime>
#include <exception>
#include <optional>
#include <string_view>
#include <vector>

namespace kestrow::net {

class HttpClient;

struct RetryPolicy {
    std::vector<std::chrono::milliseconds> delays{std::chrono::seconds(1), std::chrono::seconds(4)};
    std::chrono::milliseconds max_retry_after{std::chrono::seconds(30)};
};

// True for a failure another try may cure: EIdSocketError cut by the peer,
// EIdHTTPProtocolException with a 5xx or 429.
bool IsRetryable(const std::exception_ptr& error);

// The wait a Retry-After value asks for, now being the current time: whole
// seconds, or an HTTP date (in the past: no wait). nullopt when it is
// neither.
std::optional<std::chrono::milliseconds> ParseRetryAfter(std::string_view value, std::time_t now);

// The tries of one transfer under a policy.
class RetrySchedule {
  public:
    explicit RetrySchedule(RetryPolicy policy = {}) : policy_(std::move(policy)) {}

    // After a failed try on client: the wait before the next one, or nullopt
    // when the failure is final (not retryable, or the retries are used up).
    // The server's Retry-After replaces the schedule's wait, capped.
    std::optional<std::chrono::milliseconds> After(const std::exception_ptr& error,
                                                   const HttpClient& client);

    // Tries made so far, counting the one After was last called for.
    int Tries() const { return tries_; }

  private:
    RetryPolicy policy_;
    int tries_ = 0;
};

}  // namespace kestrow::net
