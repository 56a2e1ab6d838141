// kestrow-updater's two speed goals on a moderate synthetic client (about 130
// MiB in 410 files) served by nginx on loopback:
// - a whole run (--full into an empty directory) against decoding and writing
//   the same archives with one `xz --format=lzma -d` (the archives copied in
//   beforehand, so xz neither downloads nor waits for a download);
// - a run on the then up-to-date client against 2 x `--check` of it + 0.1 s.
// Every piece runs in each round, one after another, so load from elsewhere
// spreads over all of them; best of N rounds (UPDATER_BENCH_ROUNDS, default
// 3), the short runs (up to date, check) alternated five times a round.
// KESTROW_UPDATER names another build of the program to measure.
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "archive/crc32.h"
#include "fixture.h"
#include "platform/env.h"
#include "platform/files.h"
#include "references.h"
#include "support/nginx_harness.h"
#include "updater_process.h"
#include "work_tree.h"

namespace {

namespace fs = std::filesystem;
using namespace kestrow;

// A few hundred files, a few hundred MiB at most: the run takes seconds.
constexpr bench::SyntheticShape kShape{0.5, 400};

std::string FixtureDir() {
    if (const char* dir = std::getenv("KESTROW_BENCH_FIXTURES"))
        return std::string(dir) + "/updater-speed-v1";
    return std::string(KESTROW_BENCH_FIXTURE_DIR) + "/updater-speed-v1";
}

std::string UpdaterProgram() {
    if (const char* path = std::getenv("KESTROW_UPDATER"))
        return path;
    return KESTROW_UPDATER_PATH;
}

// The short runs are repeated within a round: a second of load from
// elsewhere would hide what they measure.
constexpr int kShortRepeats = 5;

int Rounds() {
    const char* text = std::getenv("UPDATER_BENCH_ROUNDS");
    return std::max(1, text != nullptr ? std::atoi(text) : 3);
}

// The archives where a download would have left them, for xz alone.
void CopyArchives(const bench::Fixture& fixture, const std::string& dir) {
    for (const bench::PublishedFile& f : fixture.files) {
        const fs::path target = dir + platform::GameToHostPath(f.name) + ".lzma";
        fs::create_directories(target.parent_path());
        fs::copy_file(f.archive, target, fs::copy_options::overwrite_existing);
    }
}

struct Best {
    double value = 1e30;
    void Add(double v) { value = std::min(value, v); }
};

class Updater {
  public:
    Updater(std::string program, std::vector<std::string> env)
        : program_(std::move(program)), env_(std::move(env)) {}

    // Seconds of one run in dir; throws unless it exits with 0.
    double Run(const std::vector<std::string>& args, const std::string& dir) const {
        const bench::UpdaterResult r = bench::RunOnTerminal(program_, args, dir, env_);
        if (r.exit_code != 0) {
            throw std::runtime_error("kestrow-updater " + args.front() + " exited with " +
                                     std::to_string(r.exit_code) + ", last line \"" + r.last_line +
                                     "\"");
        }
        return r.seconds;
    }

  private:
    std::string program_;
    std::vector<std::string> env_;
};

int Main() {
    const bench::Fixture fixture = bench::LoadOrBuildFixture(FixtureDir(), kShape);
    const double mib = 1 << 20;

    bench::Scratch scratch("kestrow_updater_bench_");
    const std::string& work = scratch.Path();
    test::NginxServer nginx(fixture.root, work + "nginx");
    const std::string base = "http://127.0.0.1:" + std::to_string(nginx.Port());
    bench::ServeOptionsDocument(fixture, base);

    const std::string home = work + "home/";
    for (const char* sub : {"config", "data", "run", "tmp"})
        fs::create_directories(home + sub);
    ::chmod((home + "run").c_str(), 0700);
    const Updater updater(UpdaterProgram(),
                          {
                              "KESTROW_OPTIONS_URL=" + base + "/_files/options.xml",
                              "KESTROW_OPTIONS_FALLBACK_URL=" + base + "/_files/options.xml",
                              "HOME=" + home,
                              "XDG_CONFIG_HOME=" + home + "config",
                              "XDG_DATA_HOME=" + home + "data",
                              "XDG_RUNTIME_DIR=" + home + "run",
                              "TMPDIR=" + home + "tmp/",
                              "TERM=xterm-256color",
                          });
    const std::vector<std::string> whole = {"--full", "--quiet"};
    const std::vector<std::string> check = {"--check", "--full", "--quiet"};

    // Once through everything: nginx and xz read from the page cache.
    {
        const std::string dir = bench::FreshDirectory(work + "warm");
        updater.Run(whole, dir);
        fs::remove_all(dir);
    }

    Best xz, ours_whole, ours_up_to_date, ours_check;
    const int rounds = Rounds();
    for (int round = 0; round < rounds; ++round) {
        const std::string reference = bench::FreshDirectory(work + "reference");
        CopyArchives(fixture, reference);
        ::sync();
        xz.Add(bench::UnpackArchives(fixture, reference, 1));
        bench::Verify(fixture, reference, "xz");
        fs::remove_all(reference);

        const std::string game = bench::FreshDirectory(work + "game");
        ::sync();
        ours_whole.Add(updater.Run(whole, game));
        bench::Verify(fixture, game, "kestrow-updater");
        ::sync();
        for (int i = 0; i < kShortRepeats; ++i) {
            ours_up_to_date.Add(updater.Run(whole, game));
            ours_check.Add(updater.Run(check, game));
        }
        fs::remove_all(game);
        std::fprintf(stderr, "updater_speed_bench: round %d/%d done\n", round + 1, rounds);
    }

    const double up_to_date_reference = 2 * ours_check.value + 0.1;
    std::printf(
        "updater_speed_detail: files=%zu unpacked_mib=%.1f archive_mib=%.1f rounds=%d "
        "whole_s=%.3f xz_s=%.3f up_to_date_s=%.3f check_s=%.3f\n",
        fixture.files.size(), fixture.unpacked_bytes / mib, fixture.archive_bytes / mib, rounds,
        ours_whole.value, xz.value, ours_up_to_date.value, ours_check.value);
    std::printf(
        "whole_run: ours_s=%.3f reference=xz_lzma_decode_and_write reference_s=%.3f "
        "ratio=%.3f (goal <= 1.05)\n",
        ours_whole.value, xz.value, ours_whole.value / xz.value);
    std::printf(
        "up_to_date_run: ours_s=%.3f reference=2*check+0.1s reference_s=%.3f ratio=%.3f "
        "(goal <= 1.00)\n",
        ours_up_to_date.value, up_to_date_reference, ours_up_to_date.value / up_to_date_reference);
    return 0;
}

}  // namespace

int main() {
    try {
        return Main();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "updater_speed_bench: %s\n", e.what());
        return 1;
    }
}
