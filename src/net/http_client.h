#pragma once
// One HTTP/1.1 client over a libcurl easy handle. The connection is kept and
// reused across the requests of one client object. Requests block the calling
// thread; Disconnect() may be called from any other thread.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/error.h"

namespace kestrow::net {

// Connection failures, time-outs and aborted transfers.
// (Spelled out: the declaring macro needs an unqualified base name.)
class EIdSocketError : public platform::Error {
  public:
    using Error::Error;
    EIdSocketError(const std::string& message, bool cut) : Error(message), cut_(cut) {}
    const char* ClassName() const noexcept override { return "EIdSocketError"; }
    // The other side ended the transfer under way (reset, closed early,
    // answered nothing): another try may go through. Time-outs, refused
    // connections and our own disconnects are not cuts.
    bool Cut() const noexcept { return cut_; }

  private:
    bool cut_ = false;
};
// A response whose status fails the request (4xx, 5xx, and 3xx when redirects
// are not followed). The status code is kept.
class EIdHTTPProtocolException : public platform::Error {
  public:
    EIdHTTPProtocolException(int code, const std::string& message)
        : platform::Error(message), code_(code) {}
    const char* ClassName() const noexcept override { return "EIdHTTPProtocolException"; }
    int Code() const noexcept { return code_; }

  private:
    int code_;
};

// A ranged answer for other bytes than those asked for (a 206 whose
// Content-Range does not start at the offset).
class ERangeRefused : public platform::Error {
  public:
    using Error::Error;
    const char* ClassName() const noexcept override { return "ERangeRefused"; }
};

// The slow-transfer rule every request of the program carries: fewer bytes
// than this within the window fail the request like a silent connection.
inline constexpr long kSlowTransferBytes = 1024;
inline constexpr long kSlowTransferWindowMs = 60000;

// A body larger than the client's limit.
class EResponseTooLarge : public platform::Error {
  public:
    using Error::Error;
    const char* ClassName() const noexcept override { return "EResponseTooLarge"; }
};

// A range request the server did not answer with exactly that range: a
// status other than 206, or a Content-Range other than the one asked for.
class ERangeNotServed : public platform::Error {
  public:
    using Error::Error;
    const char* ClassName() const noexcept override { return "ERangeNotServed"; }
};

struct HttpSettings {
    std::string user_agent;
    std::string accept;                      // empty: no Accept header of ours
    std::vector<std::string> extra_headers;  // "Name: value"
    bool follow_redirects = false;
    long connect_timeout_ms = 0;  // 0: the system's own limit
    long read_timeout_ms = 0;     // no data for this long fails the request; 0: no limit
    // A body that arrives slower than low_speed_bytes within low_speed_time_ms
    // fails like the read time-out (a trickle never trips the silence limit).
    // 0: no limit.
    long low_speed_bytes = 0;
    long low_speed_time_ms = 0;
    // The whole request, from its start to the last byte; 0: no limit.
    long max_total_ms = 0;
    // A body larger than this fails the request (EResponseTooLarge); a file
    // continued by a range is held to it as a whole. 0: no limit.
    std::int64_t max_body_bytes = 0;
    std::string proxy_host;  // empty: no proxy
    int proxy_port = 0;
};

// Receiving-direction notifications of one transfer, on the requesting thread.
struct HttpProgressHandlers {
    std::function<void(std::int64_t max)> work_begin;  // max: content length, 0 when unknown
    std::function<void(std::int64_t count)> work;      // bytes of the body received so far
    std::function<void()> work_end;
};

// The bytes a file already holds of a body, to be continued.
struct ResumeFrom {
    std::int64_t offset = 0;  // 0: the whole body
    std::string if_range;     // the validator those bytes came with (ETag or date)
};

// What a continued GET did to its file.
enum class FileFill { Whole, Appended };

// The process is ending: every transfer of every client in progress fails at
// once with "Disconnected.", and so does every request started afterwards.
// Safe from any thread; there is no way back.
void AbortAllTransfers();
bool AllTransfersAborted();

class HttpClient {
  public:
    HttpClient();
    explicit HttpClient(HttpSettings settings);
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    HttpSettings& Settings() { return settings_; }
    const HttpSettings& Settings() const { return settings_; }
    void SetProgressHandlers(HttpProgressHandlers handlers) { handlers_ = std::move(handlers); }
    // In place of work_begin for a continued body (GetToFileFrom): max and
    // the bytes already there. Without it: work_begin, then work(start).
    using ContinueHandler = std::function<void(std::int64_t max, std::int64_t start)>;
    void SetContinueHandler(ContinueHandler handler) { work_continue_ = std::move(handler); }

    // GET into memory. Throws EIdSocketError or EIdHTTPProtocolException.
    std::string Get(const std::string& url);

    // GET straight into a file as the body arrives. The file is created (or
    // truncated) only once a success status has arrived, so the body of a
    // failed request never lands in it; a transfer that fails after that
    // (cut short, reset, time-out, Disconnect) deletes the file again.
    void GetToFile(const std::string& url, const std::string& path);

    // GET into a file that may already hold the body's first from.offset
    // bytes. Then it asks for "Range: bytes=offset-" with "If-Range": a 206
    // whose Content-Range starts at offset appends (Appended), a 200 (the
    // file changed on the server, or ranges are not served) rewrites the file
    // from zero (Whole), a 206 for other bytes raises ERangeRefused with the
    // file untouched. The file is opened only once a success status is in,
    // right after before_body ran with what will be done (ResponseHeader
    // answers there). Whatever
    // fails later, the bytes that arrived stay in the file: the caller keeps
    // or deletes them. Progress counts from offset when appending.
    FileFill GetToFileFrom(const std::string& url, const std::string& path, const ResumeFrom& from,
                           const std::function<void(FileFill)>& before_body = {});

    // A header of the last response (of the last request, when redirects
    // were followed), as sent; nullopt when it had none. On the requesting
    // thread, also within before_body.
    std::optional<std::string> ResponseHeader(const char* name) const;

    // Waits for the time given, unless Close, AbortAllTransfers or
    // WakePause end the wait first, or stop() is already true. True when the
    // whole time passed. stop is read under the client's lock: a caller that
    // sets what it reads and then calls WakePause never loses the wake-up.
    bool Pause(std::chrono::milliseconds wait, const std::function<bool()>& stop = {});
    // Ends a Pause in progress (it then looks at its stop again). Any thread.
    void WakePause();

    // GET of bytes first to last (inclusive) into memory, one range per
    // request, on the kept connection. Anything but a 206 whose Content-Range
    // names exactly this range and whose body has its length raises
    // ERangeNotServed (a whole body is cut off as soon as it is announced or
    // passes the range's length); failing statuses and connection errors
    // raise as Get does.
    std::string GetRange(const std::string& url, std::uint64_t first, std::uint64_t last);

    // Status code and content length of the last response (-1 when absent).
    int ResponseCode() const { return response_code_; }
    std::int64_t ContentLength() const { return content_length_; }
    // Content-Type of the last response, as sent (may carry "; charset=...").
    const std::string& ContentType() const { return content_type_; }
    // Content-Range of the last response, as sent; empty when absent.
    const std::string& ContentRange() const { return content_range_; }

    // Ends a transfer in progress at once (it fails with EIdSocketError
    // "Disconnected.") and drops the kept connection. Safe from any thread;
    // the next request opens a new connection. A call made while no request
    // runs only drops the connection: it does not fail the next request.
    void Disconnect();
    // Disconnect for good: the transfer in progress and every later request
    // fail with "Disconnected.". Safe from any thread.
    void Close();

  private:
    struct Impl;
    struct Transfer;
    void Perform(const std::string& url, Transfer& t);
    void BeginBody(Transfer& t);

    std::unique_ptr<Impl> impl_;
    HttpSettings settings_;
    HttpProgressHandlers handlers_;
    ContinueHandler work_continue_;
    int response_code_ = 0;
    std::int64_t content_length_ = -1;
    std::string content_type_;
    std::string content_range_;
};

}  // namespace kestrow::net
