// Updating a large game-like file from its chunks against fetching its whole
// archive, with the real kestrow-updater and nginx on 127.0.0.1, and the
// publishing cost of --delta. Every figure is printed beside its reference
// measured in the same run.
//
//   delta_bench [--size MIB] [--client MIB] [--preset N] [--dir DIR]
//
// --size: the file (default 512; 0 leaves the updates out); --client: the
// client published with and without --delta (default 2048; 0 leaves that
// part out); --preset: the
// archives' LZMA preset (default 6, the publisher's); --dir: the work
// folder (default build/bench-delta), where the published file is kept
// between runs since its archive takes minutes.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "app/publish/publisher.h"
#include "archive/crc32.h"
#include "archive/lzma_decompressor.h"
#include "delta/chunk_index.h"
#include "delta/game_data.h"
#include "net/http_client.h"
#include "support/nginx_harness.h"
#include "trust/sha256.h"
#include "update/delta_fetch.h"

namespace {

namespace fs = std::filesystem;
using namespace kestrow;
using Clock = std::chrono::steady_clock;

// The base URL the file is published under. Serve swaps it for each nginx server's real address in
// the options documents.
constexpr const char* kPlaceholder = "http://delta-bench.invalid";
// 100 Mbit/s per connection.
constexpr const char* kLimit = "limit_rate 12500000;";

// Wall-clock seconds since start, as a fraction, from the monotonic steady clock.
double Since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Processor seconds of this process, all threads: on a machine shared with
// other builds a fairer measure of the publisher's work than the wall clock.
double ProcessorSeconds() {
    // The usage fields are seconds plus microseconds. For example, 3 s and 250,000 µs become 3.25.
    // User and system time are added so the publisher's kernel I/O counts too.
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Reads the whole file into a string. Update uses its length as the access log offset before a
// run.
std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Creates any missing parent folders first. A failed open or write throws rather than leaving a
// short file unnoticed.
void Write(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
}

// The search resumes after the inserted text. This matters when to contains from: replacing
// "/_files/" with "/_files/plain/" would otherwise find the "/_files/" inside each replacement
// forever.
std::string Replace(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// The published file's old forms: 1% of it changed in 50 places, and the
// file without its first KiB (the update inserts it at the start).
std::string Scattered(const std::string& data) {
    // For a 512 MiB file each piece is 536,870,912 / 100 / 50 = 107,374 bytes. The 50 pieces total
    // about 1% of the file.
    std::string out = data;
    const std::size_t piece = data.size() / 100 / 50;
    for (int i = 0; i < 50; ++i) {
        // Pieces start 4096 bytes into each fiftieth of the file, for example at 4096 and
        // 10,741,514 for 512 MiB. The file must be large enough that the last piece still ends
        // inside it.
        const std::size_t at = data.size() / 50 * static_cast<std::size_t>(i) + 4096;
        // Seeds 1000 and up differ from the published file's seed 1, so the replaced bytes are new
        // content the update must fetch.
        out.replace(at, piece, test::GameLikeBytes(piece, 1000 + static_cast<std::uint64_t>(i)));
    }
    return out;
}

// Set by --preset before anything is published. It is read by Options and by Prepare's stamp name,
// so a different preset republishes.
std::uint32_t g_preset = 6;

// Every publication here uses the fixed version and the placeholder base URL. Only the folders and
// whether --delta is on vary.
publish::PublishOptions Options(const fs::path& client, const fs::path& out, bool delta) {
    publish::PublishOptions o;
    o.preset = g_preset;
    o.client_dir = client.string();
    o.out_dir = out.string();
    o.base_url = kPlaceholder;
    o.version = "1.0.0.0";
    o.progress = false;
    o.delta = delta;
    return o;
}

// One measurement: elapsed time, bytes taken from the chunk files and archives, and how many of
// those answers were partial.
struct Transfer {
    double seconds = 0;
    std::uint64_t bytes = 0;  // bodies of the file's index, pack ranges and archive
    int ranges = 0;           // answers 206
};

// Bodies nginx logged since offset for the chunk files and archives.
Transfer Logged(const std::string& log, std::size_t offset) {
    Transfer t;
    std::istringstream lines(log.substr(offset));
    std::string line;
    while (std::getline(lines, line)) {
        // If the request marker is missing, request + 1 wraps to 0. The npos check on request
        // below still skips the line.
        const std::size_t request = line.find("\"GET ");
        const std::size_t close = line.find('"', request + 1);
        if (request == std::string::npos || close == std::string::npos)
            continue;
        const std::string path = line.substr(request + 5, close - request - 5);
        int status = 0;
        unsigned long long body = 0;
        if (std::sscanf(line.c_str() + close + 1, " %d %llu", &status, &body) != 2)
            continue;
        // Only the delta folder and the archives count. Options and list documents are left out so
        // the shares compare file data alone.
        if (path.starts_with("/_files/delta/") || path.starts_with("/client/")) {
            t.bytes += body;
            t.ranges += status == 206 ? 1 : 0;
        }
    }
    return t;
}

// Holds one published file and its service folder. Prepare must run first, and Serve must run for
// a server before Update uses that server's options documents.
class Bench {
  public:
    Bench(fs::path work, std::size_t size) : work_(std::move(work)), size_(size) {}

    // Publishes the file unless a stamp named after its SHA-256 and the preset exists. Then it
    // derives the plain service without chunk data.
    void Prepare() {
        std::printf("generating a %zu MiB game-like file...\n", size_ >> 20);
        published_ = test::GameLikeBytes(size_, 1);
        sha_ = trust::Sha256Of(published_);
        // A different size or preset changes the name, so a stale publication is never reused for
        // other settings.
        const fs::path stamp =
            work_ / ("published-" + trust::DigestHex(sha_) + "-" + std::to_string(g_preset));
        if (!fs::exists(stamp)) {
            std::printf("publishing it with --delta (preset %u; minutes)...\n", g_preset);
            fs::remove_all(work_ / "client");
            fs::remove_all(www());
            Write(work_ / "client/data/world.pak", published_);
            Write(work_ / "client/system/l2.ini", "[Engine]\n");
            const auto start = Clock::now();
            publish::Publish(Options(work_ / "client", www(), true));
            std::printf("  published in %.1f s\n", Since(start));
            // The stamp is written only after Publish returns, so an interrupted publish is redone
            // on the next run.
            Write(stamp, "");
        }
        archive_ = fs::file_size(www() / "client/data/world.pak.lzma");
        pack_ = fs::file_size(www() / "_files/delta" / delta::PackFileName(sha_));
        index_ = fs::file_size(www() / "_files/delta" / delta::IndexFileName(sha_));
        // The same service without the chunk files' attribute, as launchers
        // without them see it: the whole archive every time.
        const std::string list = Read(www() / "_files/clientlist.xml");
        std::string plain;
        std::istringstream lines(list);
        for (std::string line; std::getline(lines, line);) {
            const std::size_t at = line.find(" sha256=\"");
            if (at != std::string::npos)
                line.erase(at, 9 + 64 + 1);
            plain += line + "\n";
        }
        Write(www() / "_files/plain/clientlist.xml", plain);
        fs::copy_file(www() / "_files/patchlist.xml", www() / "_files/plain/patchlist.xml",
                      fs::copy_options::overwrite_existing);
    }

    // Options documents of both services for a server.
    void Serve(const test::NginxServer& server, const std::string& tag) {
        // Writes two options documents per server: one over the lists in _files/, and one whose
        // /_files/ paths point at the plain copies.
        const std::string options = Read(www() / "_files/options.xml");
        Write(www() / ("_files/options-" + tag + ".xml"),
              Replace(options, kPlaceholder, server.Url("")));
        // /_files/ is rewritten first, while only the placeholder URLs are present, so the
        // server's own URL cannot be affected.
        Write(
            www() / ("_files/plain/options-" + tag + ".xml"),
            Replace(Replace(options, "/_files/", "/_files/plain/"), kPlaceholder, server.Url("")));
    }

    // One kestrow-updater run over a game directory whose file holds old.
    Transfer Update(const test::NginxServer& server, const std::string& options_path,
                    const std::string& old) {
        const fs::path game = work_ / "game";
        fs::remove_all(game);
        Write(game / "data/world.pak", old);
        Write(game / "system/l2.ini", "[Engine]\n");
        // Only log lines written after this offset belong to this run. Logged therefore counts
        // this update alone.
        const std::size_t offset = Read(server.AccessLogPath()).size();
        const std::string url = server.Url(options_path);
        // XDG_CONFIG_HOME keeps the updater's settings inside the work folder. Both options URLs
        // point at the same document, so the fallback cannot change which service is used.
        const std::string command = "cd '" + game.string() + "' && XDG_CONFIG_HOME='" +
                                    (work_ / "config").string() + "' KESTROW_OPTIONS_URL='" + url +
                                    "' KESTROW_OPTIONS_FALLBACK_URL='" + url + "' '" +
                                    KESTROW_UPDATER_PATH + "' --full --quiet >/dev/null 2>&1";
        const auto start = Clock::now();
        // The time includes starting the updater process and reading the lists, as a user would
        // see it.
        const int status = std::system(command.c_str());
        const double seconds = Since(start);
        if (status != 0)
            throw std::runtime_error("kestrow-updater failed: " + command);
        // An update counts only if the result hashes to the published file. Otherwise the byte
        // counts would measure a wrong file.
        if (trust::HashFile((game / "data/world.pak").string()).sha256 != sha_)
            throw std::runtime_error("the updated file is not the published one");
        Transfer t = Logged(Read(server.AccessLogPath()), offset);
        t.seconds = seconds;
        return t;
    }

    // A fresh install of the file, in this process: every chunk from the
    // pack, or the whole archive fetched then unpacked.
    Transfer InstallFromPack(const test::NginxServer& server) {
        const fs::path target = work_ / "fresh/world.pak";
        fs::remove_all(work_ / "fresh");
        Write(target, "");  // nothing to reuse
        net::HttpClient http;
        update::DeltaRequest request;
        const std::string folder = server.Url("/_files/delta/");
        request.index_url = folder + delta::IndexFileName(sha_);
        request.pack_url = folder + delta::PackFileName(sha_);
        request.target_path = target.string();
        request.sha256 = sha_;
        request.size = static_cast<std::int64_t>(published_.size());
        request.crc = CrcOf(published_);
        request.worth_share = 1e9;
        const auto start = Clock::now();
        const update::DeltaResult r = update::UpdateFromChunks(http, request, nullptr, {});
        // Built before the check so the time stops right after the call. A failure still throws
        // with the result's reason.
        Transfer t{Since(start), static_cast<std::uint64_t>(r.fetched), static_cast<int>(r.ranges)};
        if (!r.updated)
            throw std::runtime_error("install from the pack failed: " + r.reason);
        return t;
    }
    // Times the download plus the unpacking. Bytes are the archive size read in Prepare and ranges
    // are 0, since it is one whole request.
    Transfer InstallFromArchive(const test::NginxServer& server) {
        fs::remove_all(work_ / "fresh");
        fs::create_directories(work_ / "fresh");
        const std::string archive = (work_ / "fresh/world.pak.lzma").string();
        net::HttpClient http;
        const auto start = Clock::now();
        http.GetToFile(server.Url("/client/data/world.pak.lzma"), archive);
        archive::DecompressLZMAFile(archive, (work_ / "fresh/world.pak").string(),
                                    static_cast<std::int64_t>(published_.size()));
        return {Since(start), archive_, 0};
    }

    fs::path www() const { return work_ / "www"; }
    const std::string& Published() const { return published_; }
    std::uint64_t ArchiveSize() const { return archive_; }
    std::uint64_t PackSize() const { return pack_; }
    std::uint64_t IndexSize() const { return index_; }

  private:
    // CRC-32 of the whole text with the final all-ones XOR, formatted by CrcText for the request's
    // crc field.
    static std::string CrcOf(const std::string& data);

    fs::path work_;
    std::size_t size_;
    std::string published_;
    trust::Digest sha_{};
    std::uint64_t archive_ = 0, pack_ = 0, index_ = 0;
};

std::string Bench::CrcOf(const std::string& data) {
    return archive::CrcText(archive::UpdateCRC32(0xFFFFFFFFu, data.data(), data.size()) ^
                            0xFFFFFFFFu);
}

// The share is fetched bytes over the whole archive. For example, 10,000,000 of 200,000,000 gives
// 0.05, which meets a 0.05 goal because the test is <=.
void PrintShare(const char* what, const Transfer& t, std::uint64_t whole, double goal) {
    const double share = static_cast<double>(t.bytes) / static_cast<double>(whole);
    std::printf(
        "  %-34s %12llu bytes in %4d ranges = %.4f x whole archive (%llu)  goal <= %.2f  %s\n",
        what, static_cast<unsigned long long>(t.bytes), t.ranges, share,
        static_cast<unsigned long long>(whole), goal, share <= goal ? "ok" : "MISSED");
}

// Seconds to publish client_mib of game-like files with and without --delta.
void PublishCost(const fs::path& work, std::size_t client_mib) {
    const fs::path client = work / "publish-client";
    fs::remove_all(client);
    std::printf("publishing a %zu MiB client (64 MiB files) without and with --delta...\n",
                client_mib);
    for (std::size_t i = 0; i < client_mib / 64; ++i)
        Write(client / ("data/part" + std::to_string(i) + ".pak"),
              test::GameLikeBytes(64u << 20, 500 + i));
    // Index 0 holds the run without --delta, index 1 the run with it.
    double seconds[2] = {}, processor[2] = {};
    for (const bool delta : {false, true}) {
        const fs::path out = work / (delta ? "publish-delta" : "publish-plain");
        // The output folder is cleared before each run so both start from nothing, and removed
        // after so the two don't add up on disk.
        fs::remove_all(out);
        const auto start = Clock::now();
        const double start_processor = ProcessorSeconds();
        publish::Publish(Options(client, out, delta));
        seconds[delta ? 1 : 0] = Since(start);
        processor[delta ? 1 : 0] = ProcessorSeconds() - start_processor;
        fs::remove_all(out);
    }
    fs::remove_all(client);
    const double ratio = processor[1] / processor[0];
    std::printf(
        "  publish --delta %8.1f s   without %8.1f s   = %.3f x  (wall clock, shared "
        "machine)\n",
        seconds[1], seconds[0], seconds[1] / seconds[0]);
    std::printf(
        "  publish --delta %8.1f processor s   without %8.1f processor s   = %.3f x  goal "
        "<= 1.30  %s\n",
        processor[1], processor[0], ratio, ratio <= 1.3 ? "ok" : "MISSED");
}

// Declared here so main can come before it. The definition is in the second anonymous namespace
// below.
void UpdateFigures(const fs::path& work, std::size_t size_mib);

}  // namespace

int main(int argc, char** argv) {
    std::size_t size_mib = 512, client_mib = 2048;
    fs::path work = fs::path(KESTROW_BENCH_WORK_DIR);
    // Options are read in name-value pairs. A trailing name with no value is ignored, and an
    // unknown name prints the usage and exits with 2.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string arg = argv[i];
        if (arg == "--size")
            size_mib = std::stoul(argv[i + 1]);
        else if (arg == "--client")
            client_mib = std::stoul(argv[i + 1]);
        else if (arg == "--preset")
            g_preset = static_cast<std::uint32_t>(std::stoul(argv[i + 1]));
        else if (arg == "--dir")
            work = argv[i + 1];
        else {
            std::fprintf(stderr,
                         "usage: delta_bench [--size MIB] [--client MIB] [--preset N] "
                         "[--dir DIR]\n");
            return 2;
        }
    }
    if (!test::NginxServer::Available()) {
        std::fprintf(stderr, "delta_bench: nginx is not installed\n");
        return 1;
    }
    try {
        fs::create_directories(work);
        // A size of 0 skips everything that needs the published file, including its minutes-long
        // first publication.
        if (size_mib > 0)
            UpdateFigures(work, size_mib);
        if (client_mib > 0)
            PublishCost(work, client_mib);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "delta_bench: %s\n", e.what());
        return 1;
    }
    return 0;
}

namespace {

// The updates of one file, each way.
void UpdateFigures(const fs::path& work, std::size_t size_mib) {
    // Converts MiB to bytes: 512 << 20 = 536,870,912.
    Bench bench(work, size_mib << 20);
    bench.Prepare();
    std::printf(
        "file %zu MiB: archive %llu bytes, pack %llu bytes (%.3f x archive: the "
        "per-chunk compression loss), index %llu bytes\n",
        size_mib, static_cast<unsigned long long>(bench.ArchiveSize()),
        static_cast<unsigned long long>(bench.PackSize()),
        static_cast<double>(bench.PackSize()) / static_cast<double>(bench.ArchiveSize()),
        static_cast<unsigned long long>(bench.IndexSize()));
    // Both servers serve the same folder. Each has its own folder for its log and state, and only
    // the slow one carries the rate limit.
    test::NginxServer fast(bench.www().string(), (work / "nginx-fast").string());
    test::NginxServer slow(bench.www().string(), (work / "nginx-slow").string(), kLimit);
    bench.Serve(fast, "fast");
    bench.Serve(slow, "slow");
    const std::string& p = bench.Published();
    const std::string scattered = Scattered(p);

    std::printf("bytes fetched by kestrow-updater (full loopback speed):\n");
    // The plain options document gives the updater no chunk data. Its fetch is the whole archive,
    // the reference the other shares are judged against.
    const Transfer whole = bench.Update(fast, "/_files/plain/options-fast.xml", scattered);
    PrintShare("whole archive (reference)", whole, bench.ArchiveSize(), 1.0);
    PrintShare("1% changed in 50 places", bench.Update(fast, "/_files/options-fast.xml", scattered),
               bench.ArchiveSize(), 0.05);
    // The old file lacks the first KiB, so every later byte has shifted by 1024. Only the chunks
    // around the start should be fetched.
    PrintShare("1 KiB inserted at the start",
               bench.Update(fast, "/_files/options-fast.xml", p.substr(1024)), bench.ArchiveSize(),
               0.02);
    // Old content from another seed shares nothing with the file. The goal of 1.02 allows only the
    // index and range overhead beyond the archive itself.
    PrintShare("nothing in common",
               bench.Update(fast, "/_files/options-fast.xml", test::GameLikeBytes(p.size(), 2)),
               bench.ArchiveSize(), 1.02);

    std::printf("wall time of kestrow-updater at 100 Mbit/s per connection:\n");
    const Transfer slow_whole = bench.Update(slow, "/_files/plain/options-slow.xml", scattered);
    const Transfer slow_delta = bench.Update(slow, "/_files/options-slow.xml", scattered);
    // Both runs start from the same scattered file at the same limit, so the ratio is the
    // wall-time saving of the chunked update.
    const double ratio = slow_delta.seconds / slow_whole.seconds;
    std::printf(
        "  1%% changed in 50 places %7.2f s   whole archive %7.2f s   = %.3f x  goal "
        "<= 0.30  %s\n",
        slow_delta.seconds, slow_whole.seconds, ratio, ratio <= 0.3 ? "ok" : "MISSED");

    std::printf(
        "fresh install of the file (no goal): every chunk from the pack against the "
        "whole archive fetched and unpacked\n");
    // At each speed the file is installed from the pack first, then from the archive. Each call
    // clears the fresh folder first.
    for (const auto* server : {&slow, &fast}) {
        const Transfer pack = bench.InstallFromPack(*server);
        const Transfer lzma = bench.InstallFromArchive(*server);
        std::printf(
            "  %-22s pack %7.2f s %12llu bytes   archive %7.2f s %12llu bytes   "
            "time %.3f x  bytes %.3f x\n",
            server == &slow ? "at 100 Mbit/s:" : "at loopback speed:", pack.seconds,
            static_cast<unsigned long long>(pack.bytes), lzma.seconds,
            static_cast<unsigned long long>(lzma.bytes), pack.seconds / lzma.seconds,
            static_cast<double>(pack.bytes) / static_cast<double>(lzma.bytes));
    }
    // Removes the test folders but keeps www and the stamp, so the next run skips publishing.
    fs::remove_all(work / "fresh");
    fs::remove_all(work / "game");
}

}  // namespace
