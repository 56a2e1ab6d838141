// Range requests: only a 206 carrying exactly the range asked for passes.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "net/http_client.h"
#include "support/fault_server.h"
#include "support/nginx_harness.h"
#include "support/temp_dir.h"

namespace kestrow::net {
namespace {

using test::FaultReply;
using test::FaultServer;

// Builds a 206 reply with a chosen body and Content-Range header, so each route can pair a range
// with a body that fits it or not.
FaultReply Partial(std::string body, std::string content_range) {
    FaultReply reply = FaultReply::Status(206, std::move(body));
    reply.headers.push_back({"Content-Range", std::move(content_range)});
    return reply;
}

TEST(HttpRange, OnlyTheExactRangeAnsweredWith206Passes) {
    FaultServer server;
    server.On("/good", Partial("cdef", "bytes 2-5/10"));
    server.On("/unknown-size", Partial("cdef", "bytes 2-5/*"));
    server.On("/whole", FaultReply::Ok("abcdefghij"));
    server.On("/whole-of-range-length", FaultReply::Ok("cdef"));
    server.On("/other-range", Partial("cdef", "bytes 3-6/10"));
    server.On("/no-content-range", FaultReply::Status(206, "cdef"));
    server.On("/size-inside-range", Partial("cdef", "bytes 2-5/5"));
    server.On("/short-body", Partial("cde", "bytes 2-5/10"));
    server.On("/long-body", Partial("cdefg", "bytes 2-5/10"));
    server.On("/multipart", Partial("cdef", "bytes 2-5/10, 7-8/10"));
    HttpClient http;
    // Set before the range calls so the checks at the end can show that GetRange's own Range
    // header never joined this list.
    http.Settings().extra_headers = {"Connection: keep-alive"};
    EXPECT_EQ(http.GetRange(server.Url("/good"), 2, 5), "cdef");
    EXPECT_EQ(http.ContentRange(), "bytes 2-5/10");
    EXPECT_EQ(http.GetRange(server.Url("/unknown-size"), 2, 5), "cdef");
    for (const char* path :
         {"/whole", "/whole-of-range-length", "/other-range", "/no-content-range",
          "/size-inside-range", "/short-body", "/long-body", "/multipart"}) {
        EXPECT_THROW(http.GetRange(server.Url(path), 2, 5), ERangeNotServed) << path;
    }
    // A path with no reply set must fail as a protocol error, not as ERangeNotServed.
    EXPECT_THROW(http.GetRange(server.Url("/missing"), 2, 5), EIdHTTPProtocolException);

    // The header and the body cap were for those requests only.
    EXPECT_EQ(http.Get(server.Url("/whole")), "abcdefghij");
    EXPECT_EQ(http.Settings().extra_headers, std::vector<std::string>{"Connection: keep-alive"});
    EXPECT_EQ(http.Settings().max_body_bytes, 0);
    const auto received = server.Received();
    // Header names are looked up in lower case. The end is inclusive, so GetRange(…, 2, 5) sends
    // "bytes=2-5", and the plain Get that follows sends no Range.
    EXPECT_EQ(received.front().headers.at("range"), "bytes=2-5");
    EXPECT_EQ(received.back().headers.count("range"), 0u);
}

TEST(HttpRange, NginxServesTheRangesAskedFor) {
    if (!test::NginxServer::Available())
        GTEST_SKIP() << "nginx not installed";
    test::TempDir dir;
    std::string bytes;
    // 100000 bytes, so the ranges below can cross the 65536 mark.
    for (int i = 0; i < 100000; ++i)
        bytes += static_cast<char>(i * 7);
    test::WriteFile(dir.File("www/f.pack"), bytes);
    test::NginxServer nginx(dir.File("www"), dir.File("nginx"));
    HttpClient http;
    const std::string url = nginx.Url("/f.pack");
    EXPECT_EQ(http.GetRange(url, 0, 0), bytes.substr(0, 1));
    // The end offset is inclusive, so 99999 is the last byte and the range runs to the end of the
    // file.
    EXPECT_EQ(http.GetRange(url, 65536, 99999), bytes.substr(65536));
    EXPECT_EQ(http.GetRange(url, 1000, 70999), bytes.substr(1000, 70000));
    // Byte 100000 is one past the end of the file.
    EXPECT_THROW(http.GetRange(url, 100000, 100010), EIdHTTPProtocolException);  // 416
}

}  // namespace
}  // namespace kestrow::net
