#pragma once
// SHA-256 through OpenSSL, whose implementation uses the CPU's SHA
// instructions where they exist (several times libsodium's portable code).

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/error.h"

struct evp_md_ctx_st;  // OpenSSL's EVP_MD_CTX

namespace kestrow::trust {

using platform::Error;
KESTROW_DECLARE_ERROR(ETrustError, Error);

using Digest = std::array<unsigned char, 32>;

// A streaming hasher: Update any number of times, then Final once.
class Sha256 {
  public:
    Sha256();

    void Update(const void* data, std::size_t size);
    void Update(std::string_view bytes) { Update(bytes.data(), bytes.size()); }
    // The digest; the hasher takes no more input afterwards.
    Digest Final();

  private:
    struct FreeContext {
        void operator()(evp_md_ctx_st* ctx) const;
    };
    std::unique_ptr<evp_md_ctx_st, FreeContext> context_;
    bool finished_ = false;
};

Digest Sha256Of(std::string_view bytes);

// 64 lower-case hexadecimal digits.
std::string DigestHex(const Digest& digest);
// Exactly 64 lower-case hexadecimal digits, nothing else.
std::optional<Digest> ParseDigestHex(std::string_view text);

// What a signed release promises of one file: its exact size and SHA-256.
struct HashedFile {
    Digest sha256{};
    std::uint64_t size = 0;
    bool operator==(const HashedFile&) const = default;
};

HashedFile HashOf(std::string_view bytes);

// Reads the whole file once. Throws platform::Error when it cannot be read.
HashedFile HashFile(const std::string& path);

// A catalogue entry's hash and size attributes (strict: 64 lower-case hex
// digits, a decimal size without sign or leading zero); nullopt otherwise.
std::optional<HashedFile> ParseHashedFile(std::string_view sha256_text, std::string_view size_text);

// Strict decimal: digits only, no sign, no leading zero, fits 64 bits.
std::optional<std::uint64_t> ParseDecimal(std::string_view text);

}  // namespace kestrow::trust
