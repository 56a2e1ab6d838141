// kestrow-updater killed at half of a whole-archive download, then started
// again: the bytes the second run fetches, as a share of the archive, next
// to what a run without anything to continue fetches of the same archive
// (the reference, measured in the same run) and what was still missing when
// the first run was killed. The archive is one compressible file of
// RESUME_BENCH_MIB MiB (default 128) served by nginx on 127.0.0.1; the
// figures come from nginx's access log (bytes of body sent).
#include <signal.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "app/publish/command_line.h"
#include "app/publish/publisher.h"
#include "support/child_process.h"
#include "support/nginx_harness.h"
#include "work_tree.h"

namespace {

namespace fs = std::filesystem;
using namespace kestrow;

constexpr char kArchive[] = "/client/maps/world.unr.lzma";

std::uint64_t Mib() {
    const char* text = std::getenv("RESUME_BENCH_MIB");
    const long value = text != nullptr ? std::atol(text) : 128;
    return static_cast<std::uint64_t>(value > 0 ? value : 128);
}

// Game-like data: records of numbers and names with runs of structure,
// compressing to about a third, deterministic.
void WriteGameLikeFile(const std::string& path, std::uint64_t bytes) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream out(path, std::ios::binary);
    std::mt19937 rng(25);
    static const char* kWords[] = {"mesh",  "texture", "bone",  "vertex", "anim",
                                   "sound", "light",   "actor", "brush",  "zone"};
    std::string block;
    std::uint64_t written = 0;
    while (written < bytes) {
        block.clear();
        while (block.size() < (1 << 20)) {
            block += kWords[rng() % 10];
            block += ' ';
            const std::uint32_t r = rng();
            block.append(reinterpret_cast<const char*>(&r), (r >> 29) + 1);
            block += std::to_string(rng() % 100000);
            block += '\n';
        }
        const std::uint64_t n = std::min<std::uint64_t>(block.size(), bytes - written);
        out.write(block.data(), static_cast<std::streamsize>(n));
        written += n;
    }
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

// Body bytes nginx sent for the archive, per request so far, with their status.
struct Sent {
    int status = 0;
    std::uint64_t bytes = 0;
};
std::vector<Sent> ArchiveRequests(const std::string& access_log) {
    std::ifstream in(access_log);
    std::vector<Sent> out;
    std::string line;
    while (std::getline(in, line)) {
        if (line.find(std::string("GET ") + kArchive) == std::string::npos)
            continue;
        // ... "GET /x HTTP/1.1" STATUS BYTES "referer" "agent"
        const std::size_t quote = line.find("\" ", line.find("GET "));
        std::istringstream fields(line.substr(quote + 2));
        Sent s;
        fields >> s.status >> s.bytes;
        out.push_back(s);
    }
    return out;
}

class Updater {
  public:
    Updater(std::string options_url, std::string home)
        : options_url_(std::move(options_url)), home_(std::move(home)) {}
    test::ChildProcess Start(const std::string& game) const {
        const char* program = std::getenv("KESTROW_UPDATER");
        return test::ChildProcess(
            "/bin/sh",
            {"-c", "cd '" + game + "' && HOME='" + home_ + "' XDG_CONFIG_HOME='" + home_ +
                       "config' KESTROW_OPTIONS_URL='" + options_url_ +
                       "' KESTROW_OPTIONS_FALLBACK_URL='" + options_url_ + "' exec '" +
                       (program != nullptr ? program : KESTROW_UPDATER_PATH) +
                       "' --full --quiet --lang en"},
            home_ + "stderr.txt");
    }
    void Run(const std::string& game) const {
        test::ChildProcess p = Start(game);
        std::string line;
        while (p.ReadLine(line, 600000)) {
        }
        if (const int status = p.Wait(); status != 0)
            throw std::runtime_error("kestrow-updater exited with " + std::to_string(status));
    }

  private:
    std::string options_url_, home_;
};

bool SameFile(const std::string& a, const std::string& b) {
    std::ifstream x(a, std::ios::binary), y(b, std::ios::binary);
    std::istreambuf_iterator<char> end;
    return fs::file_size(a) == fs::file_size(b) &&
           std::equal(std::istreambuf_iterator<char>(x), end, std::istreambuf_iterator<char>(y));
}

int Main() {
    bench::Scratch scratch("kestrow_resume_bench_");
    const std::string& work = scratch.Path();
    const std::string client = work + "client";
    const std::string www = work + "www";
    const std::string big = client + "/maps/world.unr";
    WriteGameLikeFile(big, Mib() << 20);
    WriteGameLikeFile(client + "/system/l2.ini", 100);
    fs::create_directories(www);
    test::NginxServer nginx(www, work + "nginx");
    {
        publish::PublishOptions o;
        o.client_dir = client;
        o.out_dir = www;
        o.base_url = nginx.Url("");
        o.preset = 0;
        o.version = "1.0.1.0";
        o.progress = false;
        publish::Publish(o);
    }
    const double archive = static_cast<double>(fs::file_size(www + kArchive));
    const std::string home = work + "home/";
    fs::create_directories(home + "config");
    const Updater updater(nginx.Url("/_files/options.xml"), home);

    // Reference: a run with nothing to continue fetches the whole archive.
    const std::string whole_game = bench::FreshDirectory(work + "whole");
    updater.Run(whole_game);
    const std::vector<Sent> after_whole = ArchiveRequests(nginx.AccessLogPath());
    if (after_whole.size() != 1 || after_whole[0].status != 200)
        throw std::runtime_error("the reference run did not fetch the archive once");
    const double reference = static_cast<double>(after_whole[0].bytes);
    fs::remove_all(whole_game);

    // Killed as soon as half the archive is in its side file.
    const std::string game = bench::FreshDirectory(work + "game");
    const std::string side = game + "maps/world.unr.lzma.kestrow-resume";
    {
        test::ChildProcess first = updater.Start(game);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(10);
        std::error_code ec;
        while (true) {
            const auto size = fs::file_size(side, ec);
            if (!ec && static_cast<double>(size) >= archive / 2)
                break;
            if (std::chrono::steady_clock::now() > deadline || !first.Running())
                throw std::runtime_error("the first run never reached half of the archive");
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        ::kill(first.Pid(), SIGKILL);
        first.Wait();
    }
    const double at_kill = static_cast<double>(fs::file_size(side));
    // nginx logs the cut request once it notices the closed connection.
    const auto logged = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (ArchiveRequests(nginx.AccessLogPath()).size() < 2) {
        if (std::chrono::steady_clock::now() > logged)
            throw std::runtime_error("nginx never logged the cut request");
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }

    const std::size_t before = ArchiveRequests(nginx.AccessLogPath()).size();
    updater.Run(game);
    const std::vector<Sent> all = ArchiveRequests(nginx.AccessLogPath());
    double next_run = 0;
    int statuses = 0;
    for (std::size_t i = before; i < all.size(); ++i) {
        next_run += static_cast<double>(all[i].bytes);
        statuses = statuses * 1000 + all[i].status;
    }
    const bool identical = SameFile(big, game + "maps/world.unr");
    if (!identical)
        throw std::runtime_error("the continued run did not end with the published file");

    std::printf(
        "resume_detail: unpacked_mib=%llu archive_mib=%.1f killed_at=%.3f next_run_status=%d "
        "result_identical=yes\n",
        static_cast<unsigned long long>(Mib()), archive / (1 << 20), at_kill / archive, statuses);
    std::printf(
        "resume_after_kill: next_run_fetched=%.3f of the archive (goal <= 0.55) "
        "reference=whole_run_fetched=%.3f left_at_kill=%.3f\n",
        next_run / archive, reference / archive, (archive - at_kill) / archive);
    return 0;
}

}  // namespace

int main() {
    try {
        return Main();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "resume_bench: %s\n", e.what());
        return 1;
    }
}
