/*
 * Performs HTTP GETs through libcurl, driving one easy handle on a private multi handle so that
 * the requesting thread polls with its own idle, low-speed and total limits and can be woken by
 * Disconnect from another thread. The header callback keeps the status line and Content-Range. At
 * the first body byte, the body callback decides from the status whether to keep the body; if so,
 * BeginBody opens the destination and starts the progress notices. After the loop, Perform copies
 * the response fields and turns failures into exceptions in a fixed order. A global set of clients
 * lets AbortAllTransfers cut every live transfer.
 */
#include "net/http_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <optional>
#include <set>
#include <string_view>

#include "net/curl_handles.h"
#include "platform/ascii_case.h"
#include "platform/file_stream.h"
#include "platform/files.h"
#include "platform/text_rules.h"

namespace kestrow::net {

namespace {

using Clock = std::chrono::steady_clock;

// libcurl follows without limit by default; a redirect loop must end.
constexpr long kMaxRedirects = 20;
// Longest single wait between checks of the idle clock.
constexpr long kMaxPollMs = 1000;

// Any 2xx counts, including the 206 of a range answer.
bool IsSuccess(long code) {
    return code >= 200 && code < 300;
}

std::string LowSpeedMessage(const HttpSettings& s) {
    return "Read timed out: fewer than " + std::to_string(s.low_speed_bytes) + " bytes in " +
           std::to_string(s.low_speed_time_ms) + " ms.";
}

// Marked noreturn so callers can use it as the whole body of an if.
[[noreturn]] void BodyTooLarge(std::int64_t limit) {
    throw EResponseTooLarge("Response body larger than " + std::to_string(limit) + " bytes.");
}

// Failures where the other side ended a transfer under way.
bool IsCut(CURLcode result) {
    // Perform passes this as the second argument of EIdSocketError.
    return result == CURLE_RECV_ERROR || result == CURLE_SEND_ERROR ||
           result == CURLE_PARTIAL_FILE || result == CURLE_GOT_NOTHING;
}

// The whole text must be a non-negative decimal: "", "12x" and "-3" all give nullopt.
std::optional<std::int64_t> ParseCount(std::string_view text) {
    std::int64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || value < 0)
        return std::nullopt;
    return value;
}

// True when a Content-Range ("bytes first-last/total") is the rest of the
// body from offset on: from offset to the last byte.
bool ContinuesAt(std::string_view range, std::int64_t offset) {
    range = platform::TrimmedEnd(range, platform::kLineBreaksAndSpace);
    constexpr std::string_view kUnit = "bytes ";
    if (!range.starts_with(kUnit))
        return false;
    range.remove_prefix(kUnit.size());
    const std::size_t dash = range.find('-');
    const std::size_t slash = range.find('/');
    // A slash before the dash ("bytes 1/2-3") cannot be a valid range.
    if (dash == std::string_view::npos || slash == std::string_view::npos || slash < dash)
        return false;
    const auto first = ParseCount(range.substr(0, dash));
    const auto last = ParseCount(range.substr(dash + 1, slash - dash - 1));
    const std::string_view total_text = range.substr(slash + 1);
    if (!first || !last || *first != offset || *last < *first)
        return false;
    if (total_text == "*")
        return true;
    const auto total = ParseCount(total_text);
    return total && *last + 1 == *total;
}

// Every client that exists, so the process can cut them all when it ends.
std::mutex g_clients_mutex;
// The constructor inserts and the destructor erases under g_clients_mutex, so AbortAllTransfers
// only reaches clients that are still alive.
std::set<HttpClient*> g_clients;
// Once set, nothing here clears it: every later Perform throws at once, and Pause ends early.
std::atomic<bool> g_all_aborted{false};
}  // namespace

void AbortAllTransfers() {
    // The flag is set before the lock is taken, so a Perform that starts now sees it in its own
    // checks even if it is not in the set in time.
    g_all_aborted.store(true);
    const std::lock_guard lock(g_clients_mutex);
    for (HttpClient* client : g_clients)
        client->Disconnect();
}

bool AllTransfersAborted() {
    return g_all_aborted.load();
}

// State of the one transfer in progress; lives on the requesting thread's stack.
struct HttpClient::Transfer {
    HttpClient* client = nullptr;
    std::string* memory = nullptr;       // Get: body goes here
    const std::string* path = nullptr;   // GetToFile: body goes to this file
    const ResumeFrom* resume = nullptr;  // GetToFileFrom: what the file holds already
    const std::function<void(FileFill)>* before_body = nullptr;
    // For an appended range this is the resume offset, so limits and progress count the whole
    // file.
    std::int64_t base = 0;  // bytes of the body before this transfer's (appending)
    bool appended = false;
    std::unique_ptr<platform::FileStream> file;
    bool file_created = false;
    bool begun = false;
    bool discard = false;  // body of a failing status: read and dropped
    bool decided = false;  // status of the final response examined
    // Set by OnPrereq. Until then, the read and low-speed limits are not checked, so connecting is
    // governed only by connect_timeout_ms and max_total_ms.
    bool connected = false;
    std::int64_t received = 0;
    Clock::time_point last_data = Clock::now();
    // Slow-transfer rule: bytes since the window began.
    Clock::time_point speed_window = Clock::now();
    std::int64_t window_bytes = 0;
    std::string status_line;
    std::exception_ptr error;
    char error_buffer[CURL_ERROR_SIZE] = {};

    // Each time low_speed_bytes have arrived, the slow-transfer window restarts. For example, with
    // 1000 bytes in 5000 ms, Perform fails as too slow when 5 s pass without another 1000 bytes.
    void NoteData(std::size_t n) {
        last_data = Clock::now();
        window_bytes += static_cast<std::int64_t>(n);
        const long needed = client->settings_.low_speed_bytes;
        if (needed > 0 && window_bytes >= needed) {
            speed_window = last_data;
            window_bytes = 0;
        }
    }
};

// mutex guards in_transfer, drop_connection and closed. abort is atomic because the callbacks and
// the poll loop read it without the lock.
struct HttpClient::Impl {
    MultiHandle multi;
    EasyHandle easy;
    std::mutex mutex;
    std::condition_variable pause_cv;  // under mutex: ends a Pause
    bool in_transfer = false;
    bool drop_connection = false;
    bool closed = false;
    std::atomic<bool> abort{false};

    static std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* user);
    static std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* user);
    static int OnPrereq(void* user, char*, char*, int, int);
    static void Configure(CURL* e, const HttpSettings& settings, Transfer& t, CurlHeaders& headers);
};

// libcurl calls this once per header line, including the lines of interim and redirect responses.
// A new status line clears the stored range, so only the final response's Content-Range remains.
std::size_t HttpClient::Impl::OnHeader(char* data, std::size_t size, std::size_t count,
                                       void* user) {
    auto* t = static_cast<Transfer*>(user);
    const std::size_t n = size * count;
    t->NoteData(n);
    const std::string_view line(data, n);
    if (line.starts_with("HTTP/")) {
        t->status_line = std::string(platform::TrimmedEnd(line, platform::kLineBreaksAndSpace));
        t->client->content_range_.clear();  // of the final response only
    }
    constexpr std::string_view kContentRange = "content-range:";
    // The length test requires at least one character after the colon, and the name is matched
    // without regard to case.
    if (n > kContentRange.size() && platform::StartsWithIgnoringAsciiCase(line, kContentRange)) {
        t->client->content_range_ = std::string(
            platform::Trimmed(line.substr(kContentRange.size()), platform::kAsciiWhiteSpace));
    }
    return n;
}

// Runs once a connection is made, before the request is sent. Resetting the idle and speed clocks
// here keeps connect time out of both limits.
int HttpClient::Impl::OnPrereq(void* user, char*, char*, int, int) {
    auto* t = static_cast<Transfer*>(user);
    t->connected = true;
    t->last_data = Clock::now();
    t->speed_window = t->last_data;
    t->window_bytes = 0;
    return CURL_PREREQFUNC_OK;
}

// Any return other than n makes libcurl end the transfer with an error. A thrown exception is
// stored instead, and Perform rethrows it before it looks at libcurl's result.
std::size_t HttpClient::Impl::OnBody(char* data, std::size_t size, std::size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const std::size_t n = size * count;
    t->NoteData(n);
    HttpClient& c = *t->client;
    // Returning 0 is how Disconnect stops a body that is in flight.
    if (c.impl_->abort.load())
        return 0;
    try {
        if (!t->decided) {
            t->decided = true;
            long code = 0;
            curl_easy_getinfo(c.impl_->easy.get(), CURLINFO_RESPONSE_CODE, &code);
            t->discard = !IsSuccess(code);
            if (!t->discard)
                c.BeginBody(*t);
        }
        if (t->discard)
            return n;
        // A continued file is held to the limit as a whole, not per answer.
        const std::int64_t limit = c.settings_.max_body_bytes;
        // Example: with base 1000, 500 bytes received and a limit of 2000, a 600-byte piece makes
        // 2100 and throws before it is written.
        if (limit > 0 && t->base + t->received + static_cast<std::int64_t>(n) > limit)
            BodyTooLarge(limit);
        if (t->file) {
            // Raises when the disk takes only part of it: the request fails.
            t->file->Write(data, static_cast<std::int64_t>(n));
        } else if (t->memory) {
            t->memory->append(data, n);
        }
        t->received += static_cast<std::int64_t>(n);
        // Progress reports the position in the whole body, resumed part included.
        if (c.handlers_.work)
            c.handlers_.work(t->base + t->received);
        return n;
    } catch (...) {
        t->error = std::current_exception();
        return 0;
    }
}

HttpClient::HttpClient() : HttpClient(HttpSettings{}) {}

HttpClient::HttpClient(HttpSettings settings)
    : impl_(std::make_unique<Impl>()), settings_(std::move(settings)) {
    const std::lock_guard lock(g_clients_mutex);
    g_clients.insert(this);
}

HttpClient::~HttpClient() {
    const std::lock_guard lock(g_clients_mutex);
    g_clients.erase(this);
}

// Marks the connection to be dropped, so the next Perform starts a fresh multi handle. If a
// transfer is running, sets abort and wakes curl_multi_poll so the loop notices within one pass.
// Waiters in Pause are woken to re-check their condition.
void HttpClient::Disconnect() {
    std::lock_guard lock(impl_->mutex);
    impl_->drop_connection = true;
    if (impl_->in_transfer) {
        impl_->abort.store(true);
        curl_multi_wakeup(impl_->multi.get());
    }
    impl_->pause_cv.notify_all();
}

void HttpClient::WakePause() {
    const std::lock_guard lock(impl_->mutex);
    impl_->pause_cv.notify_all();
}

// Returns true when the whole wait elapsed. Returns false when it ended early because the client
// was closed, all transfers were aborted or stop() returned true. WakePause makes it re-check
// stop().
bool HttpClient::Pause(std::chrono::milliseconds wait, const std::function<bool()>& stop) {
    std::unique_lock lock(impl_->mutex);
    const bool ended = impl_->pause_cv.wait_for(
        lock, wait, [&] { return impl_->closed || AllTransfersAborted() || (stop && stop()); });
    return !ended;
}

// Request index -1 picks the last request, so after redirects this reads the final response.
// Returns nullopt before any transfer has made the easy handle.
std::optional<std::string> HttpClient::ResponseHeader(const char* name) const {
    if (!impl_->easy)
        return std::nullopt;
    curl_header* header = nullptr;
    if (curl_easy_header(impl_->easy.get(), name, 0, CURLH_HEADER, -1, &header) != CURLHE_OK)
        return std::nullopt;
    return std::string(header->value);
}

// closed stays set, so every later Perform throws.
void HttpClient::Close() {
    {
        std::lock_guard lock(impl_->mutex);
        impl_->closed = true;
    }
    Disconnect();
}

std::string HttpClient::Get(const std::string& url) {
    std::string body;
    Transfer t;
    t.memory = &body;
    Perform(url, t);
    return body;
}

// The file is only created by BeginBody, on a 2xx status, so an error status leaves any existing
// file at path untouched.
void HttpClient::GetToFile(const std::string& url, const std::string& path) {
    Transfer t;
    t.path = &path;
    try {
        Perform(url, t);
        if (!t.file_created) {
            // Success with an empty body still leaves the (empty) file.
            platform::FileStream(path, platform::OpenMode::Create, platform::ShareMode::DenyWrite);
        }
    } catch (...) {
        // A body cut short must not pass for a complete file.
        if (t.file_created) {
            // The stream is closed before the file is deleted.
            t.file.reset();
            platform::DeleteFile(path);
        }
        throw;
    }
}

// Unlike GetToFile, a failed transfer does not delete what was already written.
FileFill HttpClient::GetToFileFrom(const std::string& url, const std::string& path,
                                   const ResumeFrom& from,
                                   const std::function<void(FileFill)>& before_body) {
    Transfer t;
    t.path = &path;
    t.resume = &from;
    t.before_body = &before_body;
    Perform(url, t);
    // Whole also covers a 200 answer to a range request, for example when If-Range no longer
    // matches; BeginBody has then recreated the file from the start.
    return t.appended ? FileFill::Appended : FileFill::Whole;
}

// Runs once per transfer: at the first body byte of a 2xx answer, or from Perform when a success
// had no body. Only a 206 whose Content-Range continues at the offset counts as appended. For
// example, offset 4096 with "bytes 4096-9999/10000" gives base 4096.
void HttpClient::BeginBody(Transfer& t) {
    curl_off_t length = -1;
    curl_easy_getinfo(impl_->easy.get(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    if (t.resume && t.resume->offset > 0) {
        long code = 0;
        curl_easy_getinfo(impl_->easy.get(), CURLINFO_RESPONSE_CODE, &code);
        if (code == 206) {
            const std::string range = ResponseHeader("Content-Range").value_or("");
            if (!ContinuesAt(range, t.resume->offset)) {
                throw ERangeRefused("Range answer does not continue at " +
                                    std::to_string(t.resume->offset) + ": Content-Range \"" +
                                    range + "\"");
            }
            t.appended = true;
            t.base = t.resume->offset;
        }
    }
    // An announced body over the limit fails before anything is kept.
    if (settings_.max_body_bytes > 0 && length >= 0 && t.base + length > settings_.max_body_bytes)
        BodyTooLarge(settings_.max_body_bytes);
    // before_body learns Whole or Appended before the file is opened or truncated.
    if (t.before_body && *t.before_body)
        (*t.before_body)(t.appended ? FileFill::Appended : FileFill::Whole);
    if (t.path) {
        if (t.appended) {
            t.file = std::make_unique<platform::FileStream>(*t.path, platform::OpenMode::ReadWrite,
                                                            platform::ShareMode::DenyWrite);
            // The file must still hold exactly the bytes the range continues.
            if (t.file->Size() != t.base)
                throw ERangeRefused("File changed before its range arrived: " + *t.path);
            t.file->Seek(t.base, platform::SeekOrigin::Begin);
        } else {
            t.file = std::make_unique<platform::FileStream>(*t.path, platform::OpenMode::Create,
                                                            platform::ShareMode::DenyWrite);
        }
        t.file_created = true;
    }
    t.begun = true;
    // 0 when the length is unknown or zero. Otherwise it is the full body size, base included.
    const std::int64_t max = length > 0 ? t.base + length : 0;
    // When work_continue_ is set and the body resumes, it receives the total and base in place of
    // work_begin and the first work call.
    if (t.base > 0 && work_continue_) {
        work_continue_(max, t.base);
        return;
    }
    if (handlers_.work_begin)
        handlers_.work_begin(max);
    if (t.base > 0 && handlers_.work)
        handlers_.work(t.base);
}

// curl_easy_reset clears the options of the previous request, so every option below is set again
// for each transfer.
void HttpClient::Impl::Configure(CURL* e, const HttpSettings& settings, Transfer& t,
                                 CurlHeaders& headers) {
    curl_easy_reset(e);
    curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, settings.follow_redirects ? 1L : 0L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, kMaxRedirects);
    if (settings.connect_timeout_ms > 0) {
        curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, settings.connect_timeout_ms);
    }
    if (!settings.user_agent.empty()) {
        curl_easy_setopt(e, CURLOPT_USERAGENT, settings.user_agent.c_str());
    }
    // An empty proxy also keeps libcurl from taking one from the environment.
    curl_easy_setopt(e, CURLOPT_PROXY, settings.proxy_host.c_str());
    if (!settings.proxy_host.empty()) {
        curl_easy_setopt(e, CURLOPT_PROXYPORT, static_cast<long>(settings.proxy_port));
    }
    // An empty "Accept:" removes libcurl's default Accept header.
    headers.Append(settings.accept.empty() ? "Accept:" : "Accept: " + settings.accept);
    for (const std::string& h : settings.extra_headers)
        headers.Append(h);
    if (t.resume && t.resume->offset > 0) {
        const std::string range = std::to_string(t.resume->offset) + "-";
        curl_easy_setopt(e, CURLOPT_RANGE, range.c_str());  // libcurl copies it
        // With If-Range the server returns the range only if the validator still matches;
        // otherwise it sends the whole body with 200.
        headers.Append("If-Range: " + t.resume->if_range);
    }
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers.get());

    // The error buffer and callback data point into t, which lives on the caller's stack for the
    // whole of Perform.
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t.error_buffer);
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &Impl::OnHeader);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Impl::OnBody);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(e, CURLOPT_PREREQFUNCTION, &Impl::OnPrereq);
    curl_easy_setopt(e, CURLOPT_PREREQDATA, &t);
}

void HttpClient::Perform(const std::string& url, Transfer& t) {
    t.client = this;
    if (AllTransfersAborted())
        throw EIdSocketError("Disconnected.");
    response_code_ = 0;
    content_length_ = -1;
    content_type_.clear();
    content_range_.clear();
    {
        std::lock_guard lock(impl_->mutex);
        // A multi handle made after Disconnect cannot reuse a connection that was meant to be
        // dropped.
        if (impl_->drop_connection || !impl_->multi) {
            // A fresh multi handle has an empty connection cache.
            impl_->multi = MultiHandle::Create();
            impl_->drop_connection = false;
        }
        if (!impl_->easy)
            impl_->easy = EasyHandle::Create();
        if (impl_->closed)
            throw EIdSocketError("Disconnected.");
        // A stale abort left by an earlier Disconnect is cleared here, but a global abort carries
        // over.
        impl_->abort.store(AllTransfersAborted());
        impl_->in_transfer = true;
    }
    // Clears in_transfer on every exit, throws included, so a later Disconnect does not set abort
    // for a transfer that has already ended.
    struct EndTransfer {
        Impl& impl;
        ~EndTransfer() {
            std::lock_guard lock(impl.mutex);
            impl.in_transfer = false;
        }
    } end_transfer{*impl_};

    CurlHeaders headers;
    CURLM* multi = impl_->multi.get();
    CURL* easy = impl_->easy.get();
    Impl::Configure(easy, settings_, t, headers);
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());

    enum class Outcome { Done, Aborted, TimedOut, TooSlow, TooLong };
    Outcome outcome = Outcome::Done;
    CURLcode result = CURLE_OK;
    const auto started = Clock::now();
    {
        MultiAttachment attached(multi, easy);
        const auto read_timeout = std::chrono::milliseconds(settings_.read_timeout_ms);
        const auto low_speed_time = std::chrono::milliseconds(settings_.low_speed_time_ms);
        const auto max_total = std::chrono::milliseconds(settings_.max_total_ms);
        // Milliseconds left until a limit trips, at least 1; the poll never waits past it.
        const auto left_ms = [](Clock::duration left) {
            return std::max<long>(
                1, static_cast<long>(std::chrono::ceil<std::chrono::milliseconds>(left).count()));
        };
        for (;;) {
            int running = 0;
            CURLMcode mc = curl_multi_perform(multi, &running);
            if (mc != CURLM_OK)
                throw EIdSocketError(curl_multi_strerror(mc));
            bool done = false;
            int queued = 0;
            // All queued messages are drained. With one easy handle attached, a DONE message can
            // only be this transfer.
            while (CURLMsg* msg = curl_multi_info_read(multi, &queued)) {
                if (msg->msg == CURLMSG_DONE) {
                    result = msg->data.result;
                    done = true;
                }
            }
            if (done)
                break;
            if (impl_->abort.load()) {
                outcome = Outcome::Aborted;
                break;
            }
            long wait_ms = kMaxPollMs;
            const auto now = Clock::now();
            if (settings_.max_total_ms > 0) {
                if (now - started >= max_total) {
                    outcome = Outcome::TooLong;
                    break;
                }
                wait_ms = std::min(wait_ms, left_ms(max_total - (now - started)));
            }
            if (settings_.read_timeout_ms > 0 && t.connected) {
                const auto idle = now - t.last_data;
                if (idle >= read_timeout) {
                    outcome = Outcome::TimedOut;
                    break;
                }
                wait_ms = std::min(wait_ms, left_ms(read_timeout - idle));
            }
            if (settings_.low_speed_bytes > 0 && settings_.low_speed_time_ms > 0 && t.connected) {
                const auto slow = now - t.speed_window;
                if (slow >= low_speed_time) {
                    outcome = Outcome::TooSlow;
                    break;
                }
                wait_ms = std::min(wait_ms, left_ms(low_speed_time - slow));
            }
            // Returns on socket activity, on the wakeup from Disconnect, or after wait_ms.
            mc = curl_multi_poll(multi, nullptr, 0, static_cast<int>(wait_ms), nullptr);
            if (mc != CURLM_OK)
                throw EIdSocketError(curl_multi_strerror(mc));
        }
    }  // detaching mid-transfer closes that connection

    // Read even when the transfer failed, so the response fields show whatever did arrive.
    long code = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &code);
    response_code_ = static_cast<int>(code);
    curl_off_t length = -1;
    curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    content_length_ = length;
    char* type = nullptr;
    curl_easy_getinfo(easy, CURLINFO_CONTENT_TYPE, &type);
    if (type)
        content_type_ = type;

    // work_end fires only if a begin notice was sent, and it fires on every exit from here on,
    // including the throws below.
    struct EndNotice {
        HttpClient& c;
        Transfer& t;
        ~EndNotice() {
            if (t.begun && c.handlers_.work_end)
                c.handlers_.work_end();
        }
    } end_notice{*this, t};

    // The callback's exception comes first: its zero return also appears in result as a libcurl
    // write error, which would hide the real cause.
    if (t.error)
        std::rethrow_exception(t.error);
    if (outcome == Outcome::Aborted)
        throw EIdSocketError("Disconnected.");
    if (outcome == Outcome::TimedOut)
        throw EIdSocketError("Read timed out.");
    if (outcome == Outcome::TooSlow)
        throw EIdSocketError(LowSpeedMessage(settings_));
    if (outcome == Outcome::TooLong) {
        throw EIdSocketError("Transfer timed out: not complete within " +
                             std::to_string(settings_.max_total_ms) + " ms.");
    }
    if (result == CURLE_TOO_MANY_REDIRECTS) {
        throw EIdHTTPProtocolException(response_code_, "Too many redirects: " + t.status_line);
    }
    if (result != CURLE_OK) {
        // libcurl's error buffer, when filled, is more specific than the generic text for the
        // code.
        std::string message = t.error_buffer[0] ? t.error_buffer : curl_easy_strerror(result);
        throw EIdSocketError(message, IsCut(result));
    }
    // The body of a failing status was read and dropped, so only the status line is reported.
    if (!IsSuccess(code)) {
        std::string message =
            t.status_line.empty() ? "HTTP status " + std::to_string(code) : t.status_line;
        throw EIdHTTPProtocolException(response_code_, message);
    }
    if (!t.begun)
        BeginBody(t);  // empty body: the notices still frame it
}

}  // namespace kestrow::net
