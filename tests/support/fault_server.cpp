/*
 * Implements FaultServer, a loopback HTTP/1.1 test server. The constructor binds a free port and
 * starts AcceptLoop on its own thread; each accepted socket is made non-blocking and served by a
 * worker thread running Serve. Serve parses requests in turn on a kept-alive connection, logs each
 * one, picks a reply through ReplyFor, optionally cuts it to a requested byte range, and sends it
 * with whatever faults the reply asks for. Every wait also polls the stop signal, so raising it in
 * the destructor ends accepting, delays, trickles and stalls before the threads are joined. mutex_
 * guards the reply tables, the request log and the worker list.
 */
#include "support/fault_server.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <optional>
#include <stdexcept>
#include <string>

#include "socket_compat.h"

namespace kestrow::test {

namespace {

// The reason phrase for the status line; codes not listed get "Status", so the line stays well
// formed.
const char* Reason(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 206:
            return "Partial Content";
        case 301:
            return "Moved Permanently";
        case 302:
            return "Found";
        case 303:
            return "See Other";
        case 307:
            return "Temporary Redirect";
        case 400:
            return "Bad Request";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 416:
            return "Range Not Satisfiable";
        case 429:
            return "Too Many Requests";
        case 500:
            return "Internal Server Error";
        case 503:
            return "Service Unavailable";
        default:
            return "Status";
    }
}

// A test socket (an int) or the platform's wake signal (the host's socket type).
template <typename Socket>
pollfd Watch(Socket fd) {
    pollfd p{};
    p.fd = static_cast<decltype(p.fd)>(fd);
    p.events = POLLIN;
    return p;
}

// Converts through unsigned char, because std::tolower of a negative char is undefined.
std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// Lingering on with a zero timeout (from the value-initialised struct) makes the close send a
// reset instead of an orderly shutdown.
void ResetAndClose(int fd) {
    linger l{};
    l.l_onoff = 1;
    setsockopt(fd, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&l), sizeof l);
    sockets::Close(fd);
}

// The part of a whole reply that a Range header asks for ("bytes=N-" as a
// resuming client sends it, or "bytes=N-M" as a chunk fetch does).
void ApplyRange(FaultReply& reply, const std::string& range,
                const std::optional<std::string>& validator) {
    // Only a whole 200 reply and a "bytes=" header qualify; anything else is sent unchanged.
    if (reply.status != 200 || !range.starts_with("bytes="))
        return;
    // With If-Range, the validator must equal the value of an ETag or Last-Modified header (names
    // compared in any case); otherwise the whole 200 body is sent.
    if (validator) {
        bool matches = false;
        for (const auto& [name, value] : reply.headers) {
            const std::string lower = Lower(name);
            if ((lower == "etag" || lower == "last-modified") && value == *validator)
                matches = true;
        }
        if (!matches)
            return;
    }
    // Searches from index 6, just past "bytes=".
    const std::size_t dash = range.find('-', 6);
    if (dash == std::string::npos)
        return;
    const std::string first = range.substr(6, dash - 6);
    const std::string last = range.substr(dash + 1);
    const auto digits = [](const std::string& t) {
        return t.find_first_not_of("0123456789") == std::string::npos;
    };
    // The start must be non-empty digits, so a suffix range such as "bytes=-5" is answered with
    // the whole body.
    if (first.empty() || !digits(first) || !digits(last))
        return;
    const std::size_t from = std::stoul(first);
    const std::size_t size = reply.body.size();
    if (from >= size) {
        reply.status = 416;
        reply.headers.emplace_back("Content-Range", "bytes */" + std::to_string(size));
        reply.body.clear();
        return;
    }
    // For example, with a 10-byte body, "bytes=4-" and "bytes=4-100" both give to = 9, a 206 with
    // "bytes 4-9/10" and the 6 bytes from index 4.
    const std::size_t to =
        last.empty() ? size - 1 : std::min<std::size_t>(std::stoul(last), size - 1);
    // A reversed range such as "bytes=5-3" leaves the whole 200 reply.
    if (to < from)
        return;
    reply.status = 206;
    reply.headers.emplace_back(
        "Content-Range",
        "bytes " + std::to_string(from) + "-" + std::to_string(to) + "/" + std::to_string(size));
    reply.body = reply.body.substr(from, to - from + 1);
}

}  // namespace

FaultReply FaultReply::Ok(std::string body) {
    FaultReply r;
    r.body = std::move(body);
    return r;
}

FaultReply FaultReply::Status(int status, std::string body) {
    FaultReply r;
    r.status = status;
    r.body = std::move(body);
    return r;
}

// No body; the caller supplies the status, so any redirect code can be scripted with its Location.
FaultReply FaultReply::Redirect(int status, std::string location) {
    FaultReply r;
    r.status = status;
    r.headers.emplace_back("Location", std::move(location));
    return r;
}

FaultServer::FaultServer() {
    sockets::Start();
    listen_fd_ = static_cast<int>(socket(AF_INET, SOCK_STREAM | sockets::kCloseOnExec, 0));
    if (listen_fd_ < 0)
        throw std::runtime_error("socket failed");
    int one = 1;
    setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&one),
               sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free port, which getsockname reports and port_ keeps.
    addr.sin_port = 0;
    sockets::Length len = sizeof addr;
    // If any of the three steps fails, the socket is closed and the constructor throws, leaving no
    // half-built server.
    if (bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        listen(listen_fd_, 64) != 0 ||
        getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        sockets::Close(listen_fd_);
        throw std::runtime_error("cannot listen on 127.0.0.1");
    }
    port_ = ntohs(addr.sin_port);
    // Started last, once the socket and port_ are ready.
    acceptor_ = std::jthread([this] { AcceptLoop(); });
}

FaultServer::~FaultServer() {
    // Raising stop ends AcceptLoop and every WaitFor, Poll delay and trickle in the workers.
    stop_.Raise();  // never cleared: every wait sees it
    // Joining the acceptor first means no worker is added while the list is taken below.
    acceptor_.join();
    std::vector<std::jthread> workers;
    {
        std::lock_guard lock(mutex_);
        // The workers are joined outside the lock: each takes mutex_ to log requests, so joining
        // while holding it could deadlock.
        workers.swap(workers_);
    }
    workers.clear();  // joins
    // Closed only after the acceptor, which polls it, has ended.
    sockets::Close(listen_fd_);
}

std::string FaultServer::Url(std::string_view path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

void FaultServer::On(const std::string& path, FaultReply reply) {
    std::lock_guard lock(mutex_);
    // Replaces any earlier standing answer for the same path.
    replies_[path] = std::move(reply);
}

std::vector<FaultRequest> FaultServer::Received() const {
    std::lock_guard lock(mutex_);
    // A copy, so a test can inspect it while workers keep appending.
    return received_;
}

void FaultServer::OnOther(Fallback fallback) {
    std::lock_guard lock(mutex_);
    fallback_ = std::move(fallback);
}

void FaultServer::OnNext(const std::string& path, FaultReply reply) {
    std::lock_guard lock(mutex_);
    next_replies_[path].push_back(std::move(reply));
}

// Queued OnNext replies come first, then the standing On reply, then the fallback, then a 404.
FaultReply FaultServer::ReplyFor(const std::string& path, const std::string& target) {
    Fallback fallback;
    {
        std::lock_guard lock(mutex_);
        if (auto next = next_replies_.find(path);
            next != next_replies_.end() && !next->second.empty()) {
            // A queued reply is used once: it is moved out and popped.
            FaultReply reply = std::move(next->second.front());
            next->second.pop_front();
            return reply;
        }
        auto it = replies_.find(path);
        if (it != replies_.end())
            return it->second;
        // The fallback is copied under the lock and called after it is released, so a slow
        // fallback does not hold up other connections and may itself call On or OnNext.
        fallback = fallback_;
    }
    if (fallback)
        return fallback(target);
    return FaultReply::Status(404, "no such path\n");
}

// The body, at once or one byte at a time; false when the client went away
// or the server stops.
bool FaultServer::SendBody(int fd, std::string_view body, std::chrono::milliseconds trickle) const {
    if (trickle.count() <= 0)
        return SendAll(fd, body);
    for (std::size_t i = 0; i < body.size(); ++i) {
        if (!SendAll(fd, body.substr(i, 1)))
            return false;
        // The poll is the pause: it returns 0 on timeout, and anything else means the stop signal
        // was raised or the poll failed.
        pollfd p = Watch(stop_.ReadDescriptor());
        if (sockets::Poll(&p, 1, static_cast<int>(trickle.count())) != 0)
            return false;  // the server stops
    }
    return true;
}

// Waits for room rather than blocking in send(): a client that stopped reading
// must not keep the server from stopping (Wine does not always wake a blocked
// send when the peer resets).
bool FaultServer::SendAll(int fd, std::string_view data) const {
    // Partial sends advance through data; an interrupted call is retried, and would-block waits
    // for POLLOUT. A zero return, any other error, or a stop during the wait gives false.
    while (!data.empty()) {
        const auto n = send(fd, data.data(), static_cast<int>(data.size()), sockets::kSendFlags);
        if (n > 0) {
            data.remove_prefix(static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && sockets::Interrupted())
            continue;
        if (n == 0 || !sockets::WouldBlock() || !WaitFor(fd, POLLOUT))
            return false;
    }
    return true;
}

// Reads what is there, waiting until something is; 0 at the end of the
// stream, -1 on an error or once the server stops.
long FaultServer::Receive(int fd, char* buffer, std::size_t size) const {
    for (;;) {
        if (!WaitFor(fd, POLLIN))
            return -1;
        const auto n = recv(fd, buffer, static_cast<int>(size), 0);
        if (n >= 0)
            return static_cast<long>(n);
        if (!sockets::Interrupted() && !sockets::WouldBlock())
            return -1;
    }
}

// True when fd is ready for events (or has an error or EOF); false once the
// server stops.
bool FaultServer::WaitFor(int fd, short events) const {
    // The second entry watches the stop signal, and it is tested before the socket, so a stopped
    // server returns false even when the socket is ready.
    pollfd fds[2] = {Watch(fd), Watch(stop_.ReadDescriptor())};
    fds[0].events = events;
    for (;;) {
        int n = sockets::Poll(fds, 2, -1);
        if (n < 0 && sockets::Interrupted())
            continue;
        if (n < 0 || fds[1].revents)
            return false;
        // revents also reports errors and hang-ups, so these count as ready and the next send or
        // recv returns them.
        if (fds[0].revents)
            return true;
    }
}

void FaultServer::AcceptLoop() {
    // The loop ends when WaitFor sees the stop signal.
    while (WaitFor(listen_fd_, POLLIN)) {
        int fd = sockets::Accept(listen_fd_);
        if (fd < 0)
            continue;
        // Non-blocking, so every send and recv goes through WaitFor and can be interrupted by a
        // stop.
        sockets::SetNonBlocking(fd);
        int one = 1;  // headers and body go out at once, not held back by Nagle
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&one), sizeof one);
        connections_.fetch_add(1);
        std::lock_guard lock(mutex_);
        // The worker is stored under the lock, and the destructor joins it.
        workers_.emplace_back([this, fd] { Serve(fd); });
    }
}

void FaultServer::Serve(int fd) {
    // buffer keeps any bytes that follow one request's head and treats them as the start of the
    // next request.
    std::string buffer;
    bool open = true;
    while (open) {
        std::size_t end;
        while ((end = buffer.find("\r\n\r\n")) == std::string::npos) {
            char chunk[4096];
            const long n = Receive(fd, chunk, sizeof chunk);
            // End of stream or an error before a complete head closes the connection without an
            // answer.
            if (n <= 0) {
                sockets::Close(fd);
                return;
            }
            buffer.append(chunk, static_cast<std::size_t>(n));
        }
        std::string head = buffer.substr(0, end);
        // Removes the head and its four-byte blank-line terminator.
        buffer.erase(0, end + 4);

        FaultRequest request;
        std::size_t line_end = head.find("\r\n");
        std::string line = head.substr(0, line_end);
        // For "GET /a?x HTTP/1.1", sp1 is 3 and sp2 is 8, giving the method "GET" and the target
        // "/a?x".
        std::size_t sp1 = line.find(' ');
        std::size_t sp2 = line.find(' ', sp1 + 1);
        request.method = line.substr(0, sp1);
        request.target = line.substr(sp1 + 1, sp2 - sp1 - 1);
        // On the last header line, line_end becomes npos and substr takes the rest of the head.
        // Lines without a colon are skipped, a repeated name keeps its last value, and leading
        // spaces are cut from the value.
        while (line_end != std::string::npos) {
            std::size_t start = line_end + 2;
            line_end = head.find("\r\n", start);
            std::string header = head.substr(start, line_end - start);
            std::size_t colon = header.find(':');
            if (colon == std::string::npos)
                continue;
            std::string value = header.substr(colon + 1);
            value.erase(0, value.find_first_not_of(' '));
            request.headers[Lower(header.substr(0, colon))] = value;
        }
        // The lookup uses the path without its query; the fallback gets the full target.
        std::string path = request.target.substr(0, request.target.find('?'));
        const std::string target = request.target;
        bool client_closes = Lower(request.headers["connection"]) == "close";
        const auto range_header = request.headers.find("range");
        // range and validator are copied now, because request is moved into received_ below.
        const std::string range =
            range_header == request.headers.end() ? std::string() : range_header->second;
        const auto if_range = request.headers.find("if-range");
        const std::optional<std::string> validator =
            if_range == request.headers.end() ? std::nullopt
                                              : std::optional<std::string>(if_range->second);
        {
            std::lock_guard lock(mutex_);
            received_.push_back(std::move(request));
        }
        requests_.fetch_add(1);

        FaultReply reply = ReplyFor(path, target);
        if (reply.ranges)
            ApplyRange(reply, range, validator);
        // A delay is cut short by a stop, and the connection is then closed without a reply.
        if (reply.delay.count() > 0) {
            pollfd p = Watch(stop_.ReadDescriptor());
            if (sockets::Poll(&p, 1, static_cast<int>(reply.delay.count())) != 0)
                break;
        }
        std::string out =
            "HTTP/1.1 " + std::to_string(reply.status) + " " + Reason(reply.status) + "\r\n";
        for (const auto& [name, value] : reply.headers)
            out += name + ": " + value + "\r\n";
        // content_length overrides the announced size, so the announced length can differ from the
        // body sent.
        if (!reply.omit_content_length) {
            std::int64_t length =
                reply.content_length.value_or(static_cast<std::int64_t>(reply.body.size()));
            out += "Content-Length: " + std::to_string(length) + "\r\n";
        }
        // A body shorter than announced can only end by closing the connection.
        bool short_body = reply.content_length &&
                          *reply.content_length > static_cast<std::int64_t>(reply.body.size());
        // A connection that may not be reused announces "Connection: close" and is ended after
        // this reply.
        bool close_after =
            reply.close_after || reply.omit_content_length || short_body || client_closes;
        if (close_after)
            out += "Connection: close\r\n";
        out += "\r\n";
        // The number of body bytes sent is the smallest of the body size, stall_after and
        // reset_after; for example, a 10-byte body with stall_after 4 sends 4 bytes.
        std::size_t cut = std::min({reply.body.size(), reply.stall_after, reply.reset_after});
        if (!SendAll(fd, out) ||
            !SendBody(fd, std::string_view(reply.body).substr(0, cut), reply.trickle))
            break;
        if (reply.reset_after != FaultReply::kWhole) {
            // Returns straight away, because ResetAndClose has already closed fd.
            ResetAndClose(fd);
            return;
        }
        if (reply.stall_after != FaultReply::kWhole) {
            // Silent until the client leaves or the server stops.
            char sink[4096];
            // Discards anything the client sends until it leaves or the server stops.
            while (Receive(fd, sink, sizeof sink) > 0) {
            }
            break;
        }
        if (close_after)
            open = false;
    }
    sockets::Close(fd);
}

}  // namespace kestrow::test
