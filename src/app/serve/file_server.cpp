/*
 * Serves the files under a root folder over HTTP GET. ResolveRequestPath maps a request path to a
 * path under root or to nothing, and ContentTypeFor picks the type from the extension.
 * ConfigureFileServer registers one catch-all handler. It answers 404 or 403, or streams the file
 * through a content provider that shares the open stream and a buffer.
 */
#include "file_server.h"

#include <httplib.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "platform/ascii_case.h"
#include "platform/error.h"
#include "platform/file_stream.h"
#include "platform/files.h"

namespace kestrow::serve {

namespace {

// Each provider call sends at most 262144 bytes.
constexpr std::size_t kChunk = 256 * 1024;

}  // namespace

// Rejects a path that does not start with '/', or that holds NUL, a backslash or any ".." segment.
// Empty and "." segments are dropped. With root "/srv/", "/a//./b" gives "/srv/a/b", while "/" and
// "/a/../b" give nothing.
std::optional<std::string> ResolveRequestPath(const std::string& root,
                                              const std::string& request_path) {
    if (request_path.empty() || request_path.front() != '/')
        return std::nullopt;
    if (request_path.find('\0') != std::string::npos)
        return std::nullopt;
    if (request_path.find('\\') != std::string::npos)
        return std::nullopt;
    std::string relative;
    std::size_t start = 1;
    // The loop runs while start <= size, so the final segment after the last '/' is handled too.
    while (start <= request_path.size()) {
        std::size_t end = request_path.find('/', start);
        if (end == std::string::npos)
            end = request_path.size();
        std::string segment = request_path.substr(start, end - start);
        if (segment == "..")
            return std::nullopt;
        if (!segment.empty() && segment != ".") {
            if (!relative.empty())
                relative += '/';
            relative += segment;
        }
        start = end + 1;
    }
    if (relative.empty())
        return std::nullopt;
    std::string base = root;
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    return base + "/" + relative;
}

std::string ContentTypeFor(const std::string& path) {
    // The extension is lowercased, so "LIST.XML" is served as text/xml.
    const std::string ext =
        platform::LowerAsciiText(platform::ExtensionOf(path, platform::PathStyle::kPosix));
    if (ext == "xml")
        return "text/xml";
    if (ext == "txt" || ext == "log")
        return "text/plain";
    if (ext == "html" || ext == "htm")
        return "text/html";
    return "application/octet-stream";
}

void ConfigureFileServer(httplib::Server& server, const std::string& root) {
    // Downloaders keep one connection for hundreds of requests.
    server.set_keep_alive_max_count(1000000);
    // The timeout is in seconds.
    server.set_keep_alive_timeout(60);
    server.Get(".*", [root](const httplib::Request& req, httplib::Response& res) {
        const std::optional<std::string> path = ResolveRequestPath(root, req.path);
        // A path rejected by ResolveRequestPath and a missing file both get 404, so the two cannot
        // be told apart.
        if (!path || !platform::FileExists(*path)) {
            res.status = 404;
            res.set_content("Not Found\n", "text/plain");
            return;
        }
        // The stream and buffer are held by shared pointers because the provider lambda is stored
        // and called after this handler returns.
        std::shared_ptr<platform::FileStream> file;
        try {
            file = std::make_shared<platform::FileStream>(*path, platform::OpenMode::Read,
                                                          platform::ShareMode::DenyNone);
        } catch (const platform::Error&) {
            res.status = 403;
            res.set_content("Forbidden\n", "text/plain");
            return;
        }
        file->Advise(platform::AccessHint::Sequential);
        // The size is taken once at open and fixes the response length, even if the file changes
        // later.
        const auto size = static_cast<std::size_t>(file->Size());
        auto buffer = std::make_shared<std::vector<char>>(kChunk);
        res.set_content_provider(
            size, ContentTypeFor(*path),
            [file, buffer](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                try {
                    // Each call seeks to the offset it is given, so the reads follow the
                    // provider's offset rather than the stream's position.
                    file->Seek(static_cast<std::int64_t>(offset), platform::SeekOrigin::Begin);
                    const std::size_t want = std::min(length, buffer->size());
                    const std::int64_t got =
                        file->Read(buffer->data(), static_cast<std::int64_t>(want));
                    // Returning false ends the response early.
                    if (got <= 0)
                        return false;  // file shrank while being served
                    // Only the bytes read are sent; httplib calls the provider again with a later
                    // offset until the length is covered.
                    return sink.write(buffer->data(), static_cast<std::size_t>(got));
                } catch (const platform::Error&) {
                    return false;
                }
            });
    });
}

}  // namespace kestrow::serve
