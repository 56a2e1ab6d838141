/*
 * Wraps OpenSSL's EVP digest interface as a streaming SHA-256 hasher, and builds on it the helpers
 * the release code uses. These hash bytes in memory or a file read in 1 MiB chunks, and handle the
 * strict text forms of digests and decimal sizes. A Sha256 takes Update any number of times and
 * then Final exactly once. Its finished_ flag turns any later call into an ETrustError.
 */
#include "trust/sha256.h"

#include <openssl/evp.h>

#include <charconv>
#include <vector>

#include "platform/file_stream.h"

namespace kestrow::trust {

void Sha256::FreeContext::operator()(evp_md_ctx_st* ctx) const {
    EVP_MD_CTX_free(ctx);
}

Sha256::Sha256() : context_(EVP_MD_CTX_new()) {
    if (!context_ || EVP_DigestInit_ex(context_.get(), EVP_sha256(), nullptr) != 1)
        throw ETrustError("SHA-256 is not available from the cryptography library");
}

void Sha256::Update(const void* data, std::size_t size) {
    if (finished_)
        throw ETrustError("SHA-256 input after its digest was taken");
    // Zero-length input skips the library call, so an empty view with no data pointer is accepted.
    if (size > 0 && EVP_DigestUpdate(context_.get(), data, size) != 1)
        throw ETrustError("SHA-256 failed");
}

Digest Sha256::Final() {
    if (finished_)
        throw ETrustError("SHA-256 digest taken twice");
    // Set before finalizing, so a Final that fails still leaves the hasher unusable.
    finished_ = true;
    Digest digest{};
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context_.get(), digest.data(), &length) != 1 || length != digest.size())
        throw ETrustError("SHA-256 failed");
    return digest;
}

Digest Sha256Of(std::string_view bytes) {
    Sha256 hasher;
    hasher.Update(bytes);
    return hasher.Final();
}

std::string DigestHex(const Digest& digest) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(digest.size() * 2);
    for (const unsigned char byte : digest) {
        // The high nibble comes first. Example: byte 0xa5 gives "a5".
        text += kDigits[byte >> 4];
        text += kDigits[byte & 15];
    }
    return text;
}

std::optional<Digest> ParseDigestHex(std::string_view text) {
    Digest digest{};
    if (text.size() != digest.size() * 2)
        return std::nullopt;
    const auto nibble = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        return -1;  // upper case too: one spelling per digest
    };
    for (std::size_t i = 0; i < digest.size(); ++i) {
        const int high = nibble(text[2 * i]);
        const int low = nibble(text[2 * i + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        // Example: "a5" gives high 10 and low 5, so 10 << 4 | 5 = 165.
        digest[i] = static_cast<unsigned char>(high << 4 | low);
    }
    return digest;
}

HashedFile HashOf(std::string_view bytes) {
    return {Sha256Of(bytes), bytes.size()};
}

HashedFile HashFile(const std::string& path) {
    platform::FileStream in(path, platform::OpenMode::Read, platform::ShareMode::DenyWrite);
    Sha256 hasher;
    std::vector<unsigned char> buffer(1 << 20);
    std::uint64_t size = 0;
    for (;;) {
        const std::int64_t got = in.Read(buffer.data(), static_cast<std::int64_t>(buffer.size()));
        hasher.Update(buffer.data(), static_cast<std::size_t>(got));
        size += static_cast<std::uint64_t>(got);
        // A short read ends the loop. A file whose size is a whole number of buffers takes one
        // more read that returns 0 bytes, and that read adds nothing to the hash.
        if (got < static_cast<std::int64_t>(buffer.size()))
            break;
    }
    return {hasher.Final(), size};
}

std::optional<std::uint64_t> ParseDecimal(std::string_view text) {
    // A leading zero is refused unless the text is "0" itself: "07" fails and "0" passes.
    if (text.empty() || (text.size() > 1 && text[0] == '0'))
        return std::nullopt;
    std::uint64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars reports an out-of-range value as an error, and the end check catches trailing
    // characters, so "12a" and any value above 2^64-1 both give nullopt.
    if (ec != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

std::optional<HashedFile> ParseHashedFile(std::string_view sha256_text,
                                          std::string_view size_text) {
    const std::optional<Digest> digest = ParseDigestHex(sha256_text);
    const std::optional<std::uint64_t> size = ParseDecimal(size_text);
    if (!digest || !size)
        return std::nullopt;
    return HashedFile{*digest, *size};
}

}  // namespace kestrow::trust
