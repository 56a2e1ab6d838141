#include "support/nginx_harness.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <utility>

#include "socket_compat.h"
#include "support/nginx_process.h"

namespace kestrow::test {

namespace {

// A port that was free a moment ago; nginx may still lose a race for it,
// which Start() reports and the constructor retries.
int PickFreePort() {
    // Readies the socket layer before the first socket call; the POSIX version is empty.
    sockets::Start();
    int fd = static_cast<int>(socket(AF_INET, SOCK_STREAM | sockets::kCloseOnExec, 0));
    if (fd < 0)
        throw std::runtime_error("socket failed");
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    sockets::Length len = sizeof addr;
    int port = 0;
    // sin_port is still zero from value-initialisation, so bind lets the system choose a port, and
    // getsockname reads back which one it chose.
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0) {
        port = ntohs(addr.sin_port);
    }
    // The socket is closed so nginx can bind the port itself; between this close and nginx's bind
    // another process may take it.
    sockets::Close(fd);
    // port stays 0 when either bind or getsockname failed.
    if (port == 0)
        throw std::runtime_error("no free port on 127.0.0.1");
    return port;
}

// A connect that succeeds proves something listens on the port; a refused connect or a failed
// socket call both give false.
bool Accepts(int port) {
    int fd = static_cast<int>(socket(AF_INET, SOCK_STREAM | sockets::kCloseOnExec, 0));
    if (fd < 0)
        return false;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    bool ok = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    sockets::Close(fd);
    return ok;
}

std::string Tail(const std::string& path) {
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    std::string text = ss.str();
    // Keeps only the last 2000 characters, so a 5000-byte log yields characters 3000 to 4999; a
    // log that cannot be opened yields an empty text.
    return text.size() > 2000 ? text.substr(text.size() - 2000) : text;
}

}  // namespace

bool NginxServer::Available() {
    return NginxInstalled();
}

NginxServer::NginxServer(const std::string& root, const std::string& work_dir,
                         std::string server_extra)
    : work_dir_(std::filesystem::absolute(work_dir).string()),
      server_extra_(std::move(server_extra)) {
    // create_directories also creates work_dir itself, and the temp folder must exist before nginx
    // uses the *_temp_path directories placed under it.
    std::filesystem::create_directories(work_dir_ + "/temp");
    // Every attempt calls Start, which picks a fresh port, so losing the port race once does not
    // fail the harness.
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (Start(root))
            return;
    }
    throw std::runtime_error("nginx did not start:\n" + Tail(ErrorLogPath()));
}

NginxServer::~NginxServer() = default;  // NginxProcess ends nginx

std::string NginxServer::Url(std::string_view path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

bool NginxServer::Start(const std::string& root) {
    port_ = PickFreePort();
    // Paths written into the configuration and passed on the command line use nginx's view; the
    // file itself is written through the native work_dir_ path.
    const std::string w = NginxPath(work_dir_);  // nginx's own view of the paths
    const std::string conf = w + "/nginx.conf";
    {
        // The inner block closes and flushes the file before nginx is started to read it.
        std::ofstream out(std::filesystem::path(work_dir_) / "nginx.conf", std::ios::trunc);
        // daemon off and master_process off keep nginx as a single foreground process, so the
        // child handle tracks nginx itself and can stop it.
        out << "daemon off;\n"
               "master_process off;\n"
               "worker_processes 1;\n"
               "error_log "
            << w << "/error.log info;\n"
            << "pid " << w << "/nginx.pid;\n"
            << "events { worker_connections 256; }\n"
               "http {\n"
               "  access_log "
            << w << "/access.log;\n"
            << "  client_body_temp_path " << w << "/temp/client_body;\n"
            << "  proxy_temp_path " << w << "/temp/proxy;\n"
            << "  fastcgi_temp_path " << w << "/temp/fastcgi;\n"
            << "  uwsgi_temp_path " << w << "/temp/uwsgi;\n"
            << "  scgi_temp_path " << w << "/temp/scgi;\n"
            << "  types { text/xml xml; text/plain txt; text/html html; }\n"
               "  default_type application/octet-stream;\n"
               "  sendfile on;\n"
               "  keepalive_timeout 65;\n"
               "  keepalive_requests 100000;\n"
               "  server {\n"
               "    listen 127.0.0.1:"
            << port_ << ";\n"
            << "    server_name localhost;\n"
               "    root "
            << NginxPath(root) << ";\n"
            << "    location / { }\n"
            << "    " << server_extra_
            << "\n"
               "  }\n"
               "}\n";
        // Catches open or write failures before nginx is started with an incomplete configuration.
        if (!out)
            throw std::runtime_error("cannot write " + conf);
    }
    // Assigning replaces and so stops any process left from an earlier attempt; the prefix gets a
    // trailing slash.
    process_ =
        std::make_unique<NginxProcess>(w + "/", w + "/error.log", conf, work_dir_ + "/stderr.log");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        // If nginx has already exited, for example because the port was taken, the attempt fails
        // at once instead of waiting out the deadline.
        if (!process_->Running())
            break;
        if (Accepts(port_))
            return true;
        // Polls every 20 ms, so the ten-second deadline allows about 500 connection checks.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Destroying the process handle stops nginx before the caller retries.
    process_.reset();
    return false;
}

}  // namespace kestrow::test
