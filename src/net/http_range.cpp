// Range requests, kept apart from the whole-body ones.
#include <algorithm>
#include <string>

#include "net/http_client.h"

namespace kestrow::net {

std::string HttpClient::GetRange(const std::string& url, std::uint64_t first, std::uint64_t last) {
    const std::uint64_t length = last - first + 1;
    const std::string range = std::to_string(first) + "-" + std::to_string(last);
    // The range header and a body cap of its length, for this request only:
    // a server that sends the whole file is cut off at once.
    struct Restore {
        HttpSettings& settings;
        HttpSettings saved;
        ~Restore() { settings = std::move(saved); }
    } restore{settings_, settings_};
    settings_.extra_headers.push_back("Range: bytes=" + range);
    if (settings_.max_body_bytes <= 0 ||
        static_cast<std::uint64_t>(settings_.max_body_bytes) > length) {
        settings_.max_body_bytes = static_cast<std::int64_t>(length);
    }
    std::string body;
    try {
        body = Get(url);
    } catch (const EResponseTooLarge&) {
        throw ERangeNotServed("Range " + range + " answered with a larger body (HTTP " +
                              std::to_string(response_code_) + ").");
    }
    if (response_code_ != 206) {
        throw ERangeNotServed("Range " + range + " answered with HTTP " +
                              std::to_string(response_code_) + ".");
    }
    // "bytes first-last/size" (the size may be "*").
    const std::string expected = "bytes " + range + "/";
    const std::string size =
        content_range_.substr(std::min(expected.size(), content_range_.size()));
    const bool size_ok =
        size == "*" ||
        (!size.empty() && size.find_first_not_of("0123456789") == std::string::npos &&
         size.size() < 20 && std::stoull(size) > last);
    if (!content_range_.starts_with(expected) || !size_ok) {
        throw ERangeNotServed("Range " + range + " answered with Content-Range \"" +
                              content_range_ + "\".");
    }
    if (body.size() != length) {
        throw ERangeNotServed("Range " + range + " answered with " + std::to_string(body.size()) +
                              " bytes.");
    }
    return body;
}

}  // namespace kestrow::net
