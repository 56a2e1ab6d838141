// SHA-256 of a page-cached 1 GiB file: libsodium's crypto_hash_sha256 and
// OpenSSL's EVP SHA-256 (which uses the CPU's SHA instructions where they
// exist), the hasher the launcher uses, against `sha256sum` of the same file
// and a plain read into the same 1 MiB buffer, all in this run. Each figure is
// the best of three passes.

#include <openssl/evp.h>
#include <sodium.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "archive/bench_support.h"
#include "platform/file_stream.h"
#include "trust/sha256.h"

namespace {

using kestrow::bench::Random;
using kestrow::bench::ScratchDir;
using kestrow::bench::Seconds;

// This is 2^30 bytes, or 1 GiB: 128 blocks of 8 MiB from the writer below, and 1024 reads of
// kBuffer.
constexpr std::uint64_t kFileBytes = std::uint64_t{1} << 30;
// This is the size of each read, and also the size that buffer must have for ReadFile to stay in
// bounds.
constexpr std::int64_t kBuffer = 1 << 20;
constexpr int kPasses = 3;

// Each byte becomes two lowercase hex digits, high nibble first: 0xA5 gives "a5", so 32 digest
// bytes give 64 characters.
std::string Hex(const unsigned char* bytes, std::size_t n) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    for (std::size_t i = 0; i < n; ++i) {
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 15];
    }
    return text;
}

// Feeds the file to consume in 1 MiB pieces.
void ReadFile(const std::string& path, std::vector<unsigned char>& buffer,
              const std::function<void(const unsigned char*, std::size_t)>& consume) {
    // Each read is passed to consume, even a short or empty one. The loop stops on the first read
    // shorter than kBuffer, so this file, an exact multiple of 1 MiB, ends with a zero-length
    // call.
    kestrow::platform::FileStream s(path, kestrow::platform::OpenMode::Read,
                                    kestrow::platform::ShareMode::DenyNone);
    for (;;) {
        const std::int64_t n = s.Read(buffer.data(), kBuffer);
        consume(buffer.data(), static_cast<std::size_t>(n));
        if (n < kBuffer)
            break;
    }
}

std::string Sodium(const std::string& path, std::vector<unsigned char>& buffer) {
    crypto_hash_sha256_state state;
    crypto_hash_sha256_init(&state);
    ReadFile(path, buffer, [&](const unsigned char* p, std::size_t n) {
        crypto_hash_sha256_update(&state, p, n);
    });
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256_final(&state, digest);
    return Hex(digest, sizeof digest);
}

std::string OpenSsl(const std::string& path, std::vector<unsigned char>& buffer) {
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(),
                                                                      &EVP_MD_CTX_free);
    // If the context can't be made or SHA-256 can't be set up, the run aborts instead of timing a
    // hash that never ran.
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1)
        std::abort();
    ReadFile(path, buffer,
             [&](const unsigned char* p, std::size_t n) { EVP_DigestUpdate(ctx.get(), p, n); });
    // The buffer is sized for the largest digest, and Final sets length, which is 32 for SHA-256,
    // so Hex prints only those bytes.
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(ctx.get(), digest, &length);
    return Hex(digest, length);
}

std::string Ours(const std::string& path, std::vector<unsigned char>& buffer) {
    kestrow::trust::Sha256 hasher;
    ReadFile(path, buffer, [&](const unsigned char* p, std::size_t n) { hasher.Update(p, n); });
    return kestrow::trust::DigestHex(hasher.Final());
}

std::string PlainRead(const std::string& path, std::vector<unsigned char>& buffer) {
    std::uint64_t bytes = 0;
    ReadFile(path, buffer, [&](const unsigned char*, std::size_t n) { bytes += n; });
    // This returns the byte count, 1073741824 for this file, instead of a digest, so the agreement
    // check below skips it.
    return std::to_string(bytes);
}

std::string Sha256sum(const std::string& path) {
    const std::string out = path + ".sum";
    // The output goes into a file next to the data file. sha256sum writes the digest and then the
    // name, and the stream extraction below keeps only the first word, the hex digest.
    const std::string command = "sha256sum '" + path + "' > '" + out + "'";
    if (std::system(command.c_str()) != 0)
        return "sha256sum failed";
    std::ifstream in(out);
    std::string digest;
    in >> digest;
    return digest;
}

struct Figure {
    const char* name;
    std::function<std::string()> run;
    // The best time starts far above any real pass, so the first timing always replaces it.
    double best = 1e9;
    std::string result{};
};

}  // namespace

int main() {
    if (sodium_init() < 0)
        return 1;
    ScratchDir dir("kestrow-sha256-bench");
    // This needs room for the 1 GiB file plus another GiB to spare.
    if (kestrow::bench::FreeBytes(dir.Path()) < kFileBytes + (std::uint64_t{1} << 30)) {
        std::fprintf(stderr, "sha256_bench: not enough free disk space in %s\n",
                     dir.Path().c_str());
        return 1;
    }
    const std::string path = (dir.Path() / "one-gib.dat").string();
    {
        // One 8 MiB block is filled once from seed 11 and then written 128 times.
        std::vector<char> block(8 << 20);
        Random rng(11);
        for (char& c : block)
            c = static_cast<char>(rng.Next());
        std::ofstream out(path, std::ios::binary);
        for (std::uint64_t written = 0; written < kFileBytes; written += block.size()) {
            // written >> 23 is the block index, 0 to 127, so the first byte differs from block to
            // block.
            block[0] = static_cast<char>(written >> 23);  // no two blocks alike
            out.write(block.data(), static_cast<std::streamsize>(block.size()));
        }
        if (!out)
            return 1;
    }
    std::vector<unsigned char> buffer(kBuffer);
    std::array<Figure, 5> figures{{
        {"plain read (limit)", [&] { return PlainRead(path, buffer); }},
        {"sha256sum (reference)", [&] { return Sha256sum(path); }},
        {"libsodium crypto_hash_sha256", [&] { return Sodium(path, buffer); }},
        {"OpenSSL EVP_sha256", [&] { return OpenSsl(path, buffer); }},
        {"trust::Sha256 (chosen)", [&] { return Ours(path, buffer); }},
    }};
    // One untimed read fills the page cache, so every timed pass, the first one included, reads
    // from memory.
    PlainRead(path, buffer);  // into the page cache
    for (int pass = 0; pass < kPasses; ++pass) {
        for (Figure& f : figures) {
            std::string result;
            // The result is overwritten on each pass, so the last pass's result is the one printed
            // and compared.
            const double s = Seconds([&] { result = f.run(); });
            f.best = std::min(f.best, s);
            f.result = result;
        }
    }
    // 1 GiB is 1024 MiB, so the throughput is 1024 divided by the best number of seconds.
    const double mib = static_cast<double>(kFileBytes) / (1 << 20);
    std::printf("SHA-256 of a page-cached 1 GiB file, best of %d passes:\n", kPasses);
    for (const Figure& f : figures)
        std::printf("  %-30s %7.3f s  %8.1f MiB/s  %s\n", f.name, f.best, mib / f.best,
                    f.result.c_str());
    bool agree = true;
    // The loop starts at index 2, so the three in-process hashers are each checked against
    // sha256sum at index 1, and the byte count at index 0 is left out.
    for (std::size_t i = 2; i < figures.size(); ++i)
        agree = agree && figures[i].result == figures[1].result;
    std::printf("digests %s\n", agree ? "agree" : "DIFFER");
    // The exit status is nonzero when any digest differs, and also when sha256sum failed.
    return agree ? 0 : 1;
}
