// DecompressLZMAFile against `xz --format=lzma -dc` on the same archives
// (preset 6, one core each), over compressible, binary and incompressible data;
// and what checking each unpacked file as it is written costs (the CRC-32
// every launcher computes, with the SHA-256 a launcher with keys adds).

#include <lzma.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>
#include <vector>

#include "archive/crc32.h"
#include "archive/lzma_decompressor.h"
#include "bench_support.h"
#include "trust/sha256.h"

namespace {

using kestrow::bench::Random;
using kestrow::bench::ScratchDir;
using kestrow::bench::Seconds;
namespace fs = std::filesystem;

// Each piece is 6 MiB, or 6,291,456 bytes. Nine pieces (three kinds, seeds 1 to 3) give 56,623,104
// bytes, the "about 54 MB" below in mebibytes.
constexpr std::size_t kPieceSize = 6 << 20;

// The work of the run's check of an unpacked file, without its verdict.
class HashingCheck : public kestrow::archive::OutputCheck {
  public:
    // When sha256 is false only the CRC-32 runs. This is the plain launcher's cost, measured
    // against the same work plus SHA-256.
    explicit HashingCheck(bool sha256) : sha256_(sha256) {}
    // Called with each block as it is written. The CRC carries over from the previous call, so the
    // blocks must arrive in file order for the value to equal the CRC of the whole file.
    void Written(const void* data, std::size_t size) override {
        crc_ = kestrow::archive::UpdateCRC32(crc_, data, size);
        if (sha256_)
            hasher_.Update(data, size);
    }
    // Finalising the SHA-256 does the padding and last-block work inside the timed region. The
    // digest is discarded, since only the cost is measured.
    void Complete() override {
        if (sha256_)
            (void)hasher_.Final();
    }

  private:
    bool sha256_;
    // All ones is the standard CRC-32 starting value, the same one Bench::CrcOf in the delta
    // benchmark passes to UpdateCRC32.
    std::uint32_t crc_ = 0xFFFFFFFFu;
    kestrow::trust::Sha256 hasher_;
};

// Word soup with a small vocabulary, like configuration and script files.
std::string TextData(std::size_t size, std::uint64_t seed) {
    // The vocabulary has 21 tokens, each picked by Next() modulo 21. This gives highly repetitive
    // text that LZMA packs well.
    static const char* kWords[] = {"player", "skill",   "level", "=", "0", "1",  "quest",
                                   "npc",    "item_id", "\n",    ";", " ", "42", "weapon",
                                   "armor",  "drop",    "rate",  ",", "{", "}",  "map"};
    Random rng(seed);
    std::string out;
    // Whole tokens are appended until the string reaches size. The last token can overshoot by up
    // to six characters, which the resize then trims.
    while (out.size() < size)
        out += kWords[rng.Next() % std::size(kWords)];
    out.resize(size);
    return out;
}

// Records of small integers, floats and repeated tags, like game data files.
std::string BinaryData(std::size_t size, std::uint64_t seed) {
    // Each record has 16 fixed bytes (id 4, small 2, float 4, tag 6), then 1 to 8 bytes of r and 0
    // to 8 zeros. That makes 17 to 32 bytes, so structure repeats without a fixed stride.
    Random rng(seed);
    std::string out;
    while (out.size() < size) {
        const std::uint64_t r = rng.Next();
        // The id is the current length divided by 32, so it climbs by at most one per record. For
        // example, records starting at bytes 0, 20 and 45 get ids 0, 0 and 1.
        const std::uint32_t id = static_cast<std::uint32_t>(out.size() / 32);
        out.append(reinterpret_cast<const char*>(&id), 4);
        const std::uint16_t small = static_cast<std::uint16_t>(r % 300);
        out.append(reinterpret_cast<const char*>(&small), 2);
        const float f = static_cast<float>(r % 10000) / 7.0f;
        out.append(reinterpret_cast<const char*>(&f), 4);
        // The explicit count of 6 keeps the two embedded NULs. Without it the append would stop at
        // the first NUL and write only "MESH".
        out.append("MESH\0\0", 6);
        // Copies the first 1 + r % 8 bytes of r as laid out in memory, so the exact bytes follow
        // the host's byte order.
        out.append(reinterpret_cast<const char*>(&r), 1 + r % 8);
        out.append(static_cast<std::size_t>(r % 9), '\0');
    }
    out.resize(size);
    return out;
}

// Only the top 8 bits of each Next() are used. The result is data LZMA cannot shrink, which gives
// the slow end of the mix.
std::string RandomData(std::size_t size, std::uint64_t seed) {
    Random rng(seed);
    std::string out(size, '\0');
    for (auto& c : out)
        c = static_cast<char>(rng.Next() >> 56);
    return out;
}

// Encodes one piece into the legacy .lzma container at preset 6, the same settings the xz command
// line decodes, in a single lzma_code call.
std::string Compress(const std::string& data) {
    lzma_options_lzma options{};
    lzma_lzma_preset(&options, 6);
    lzma_stream strm = LZMA_STREAM_INIT;
    if (lzma_alone_encoder(&strm, &options) != LZMA_OK)
        throw std::runtime_error("encoder");
    // The output buffer is the input plus an eighth plus 64 KiB, so even random data that grows
    // slightly fits in one call. For a 6 MiB piece: 6,291,456 + 786,432 + 65,536 = 7,143,424
    // bytes.
    std::string out(data.size() + data.size() / 8 + 65536, '\0');
    strm.next_in = reinterpret_cast<const std::uint8_t*>(data.data());
    strm.avail_in = data.size();
    strm.next_out = reinterpret_cast<std::uint8_t*>(out.data());
    strm.avail_out = out.size();
    // With LZMA_FINISH and all input supplied, a full buffer shows up as a return other than
    // LZMA_STREAM_END, which the check below turns into an exception.
    const lzma_ret ret = lzma_code(&strm, LZMA_FINISH);
    // Shrinks the buffer to the bytes the encoder actually produced.
    out.resize(out.size() - strm.avail_out);
    lzma_end(&strm);
    if (ret != LZMA_STREAM_END)
        throw std::runtime_error("encode");
    // Real archives carry their size; the decoder stops there.
    for (int i = 0; i < 8; ++i)
        out[5 + i] = static_cast<char>((data.size() >> (8 * i)) & 0xFF);
    // By here bytes 5 to 12 of the 13-byte header hold the input size, little-endian. They follow
    // the property byte and the 4-byte dictionary size.
    return out;
}

// The stream is a temporary, so the file is flushed and closed at the end of this statement,
// before the worker compresses its next piece.
void Save(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

// Compresses all pieces in parallel, then runs three rounds. Each round times xz, plain
// DecompressLZMAFile, and DecompressLZMAFile with each kind of check, keeping the fastest time of
// each.
int main() {
    ScratchDir dir("kestrow-lzma-bench");
    const fs::path archives = dir.Path() / "archives";
    const fs::path work = dir.Path() / "work";
    fs::create_directories(archives);

    // Three kinds, three pieces each: about 54 MB unpacked.
    struct Piece {
        std::string name;
        std::string (*make)(std::size_t, std::uint64_t);
    };
    // The function pointers all share the same (size, seed) signature. Seed i + 1 makes the three
    // pieces of a kind differ.
    const Piece kinds[] = {{"text", TextData}, {"binary", BinaryData}, {"random", RandomData}};
    std::vector<std::pair<std::string, std::string>> inputs;
    for (int i = 0; i < 3; ++i) {
        for (const auto& k : kinds) {
            inputs.emplace_back(k.name + std::to_string(i),
                                k.make(kPieceSize, static_cast<std::uint64_t>(i + 1)));
        }
    }
    // The total unpacked size, used at the end of every round to confirm the decoder produced
    // every byte.
    std::uint64_t unpacked = 0;
    for (const auto& in : inputs)
        unpacked += in.second.size();
    {
        // The jthreads join when this block ends, so every archive is on disk before the directory
        // is listed.
        std::vector<std::jthread> threads;
        // hardware_concurrency may return 0 when unknown, so at least two workers run. Worker w
        // takes inputs w, w + workers, and so on; with 4 workers, worker 1 compresses inputs 1, 5
        // and 9 of the 9 inputs.
        const unsigned workers = std::max(2u, std::thread::hardware_concurrency());
        for (unsigned w = 0; w < workers; ++w) {
            // w is captured by value because the loop variable changes while the thread runs.
            // Everything else is shared by reference and only read.
            threads.emplace_back([&, w] {
                for (std::size_t i = w; i < inputs.size(); i += workers) {
                    Save(archives / (inputs[i].first + ".lzma"), Compress(inputs[i].second));
                }
            });
        }
    }
    // Frees the roughly 54 MiB of source data before any timing starts.
    inputs.clear();

    std::vector<fs::path> files;
    std::uint64_t packed = 0;
    for (const auto& e : fs::directory_iterator(archives)) {
        files.push_back(e.path());
        packed += fs::file_size(e.path());
    }
    // directory_iterator order is unspecified. Sorting fixes the order in which xz and the decoder
    // meet the archives, so every run decodes them in the same order.
    std::sort(files.begin(), files.end());
    // A single xz process decodes every archive in turn to stdout, which is discarded. Its time
    // therefore includes one process start, like one call per file here.
    std::string command = "xz --format=lzma -dc";
    for (const auto& f : files)
        command += " '" + f.string() + "'";
    command += " >/dev/null";

    // 1e9 seconds is a start value that any measured time replaces through std::min.
    double best_xz = 1e9, best_ours = 1e9, best_crc = 1e9, best_sha = 1e9;
    for (int rep = 0; rep < 3; ++rep) {
        bool ok = true;
        // std::system returns 0 only when the shell and xz both succeed. Any failure ends the
        // benchmark rather than timing a broken run.
        best_xz = std::min(best_xz, Seconds([&] { ok = std::system(command.c_str()) == 0; }));
        if (!ok) {
            std::fprintf(stderr, "lzma_bench: xz failed\n");
            return 1;
        }
        fs::remove_all(work);
        fs::create_directories(work);
        for (const auto& f : files)
            fs::copy_file(f, work / f.filename());
        best_ours = std::min(best_ours, Seconds([&] {
                                 for (const auto& f : files) {
                                     const fs::path in = work / f.filename();
                                     // This call has no output check. It is the unchecked
                                     // reference the two checked passes are compared against.
                                     kestrow::archive::DecompressLZMAFile(
                                         in.string(), (work / f.stem()).string());
                                 }
                             }));
        // Two passes over the same files: one with CRC-32 only, updating best_crc, and one with
        // CRC-32 plus SHA-256, updating best_sha.
        for (const auto& [best, sha256] : {std::pair{&best_crc, false}, {&best_sha, true}}) {
            // overwrite_existing lets the copy succeed whether or not the earlier pass left the
            // archive copy in place.
            for (const auto& f : files)
                fs::copy_file(f, work / f.filename(), fs::copy_options::overwrite_existing);
            *best = std::min(*best, Seconds([&, sha256] {
                for (const auto& f : files) {
                    // A new check per file, so each file's CRC starts from all ones and its
                    // SHA-256 from a fresh state.
                    HashingCheck check(sha256);
                    const fs::path in = work / f.filename();
                    kestrow::archive::DecompressLZMAFile(in.string(), (work / f.stem()).string(),
                                                         -1, nullptr, &check);
                }
            }));
        }
        // Sums the outputs left by the last pass of this round. A short or failed decode shows up
        // as a total different from the generated size.
        std::uint64_t out_bytes = 0;
        for (const auto& f : files)
            out_bytes += fs::file_size(work / f.stem());
        if (out_bytes != unpacked) {
            std::fprintf(stderr, "lzma_bench: unpacked %llu bytes, expected %llu\n",
                         static_cast<unsigned long long>(out_bytes),
                         static_cast<unsigned long long>(unpacked));
            return 1;
        }
    }
    // Throughputs are in decimal megabytes of unpacked data per second. A ratio above 1 means
    // DecompressLZMAFile beat xz.
    const double mb = static_cast<double>(unpacked) / 1e6;
    const double ours = mb / best_ours, reference = mb / best_xz;
    std::printf("archives=%zu unpacked=%llu packed=%llu\n", files.size(),
                static_cast<unsigned long long>(unpacked), static_cast<unsigned long long>(packed));
    std::printf("lzma: ours_mbps=%.1f reference=xz reference_mbps=%.1f ratio=%.2f\n", ours,
                reference, ours / reference);
    // The ratios are the share of unchecked speed that is kept. For example, 2.0 s unchecked and
    // 2.5 s with CRC-32 gives 0.80.
    std::printf(
        "checked while written: crc32_mbps=%.1f crc32_sha256_mbps=%.1f reference=unchecked "
        "ratios=%.2f %.2f\n",
        mb / best_crc, mb / best_sha, best_ours / best_crc, best_ours / best_sha);
    return 0;
}
