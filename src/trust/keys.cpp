/*
 * Creates Ed25519 signing keys and makes and checks detached signatures with libsodium's
 * crypto_sign functions. Keys and signatures are handled as standard base64 text with padding.
 * ParseTrustedKeys splits a separated list of public keys and throws if any entry is malformed.
 * SignDetached writes a signature followed by a newline, and the signature readers accept one
 * trailing newline. Decoded secret key bytes and the decode scratch buffer are zeroed after use.
 */
#include "trust/keys.h"

#include <sodium.h>

#include <algorithm>
#include <optional>

namespace kestrow::trust {
namespace {

void InitSodium() {
    if (sodium_init() < 0)
        throw ETrustError("The cryptography library cannot be initialised");
}

// The bytes of base64 text, only when they are exactly N long.
template <std::size_t N>
std::optional<std::array<unsigned char, N>> Decode(std::string_view base64) {
    std::array<unsigned char, N + 1> bytes{};
    std::size_t length = 0;
    const char* end = nullptr;
    // With no ignore set, any character outside base64, even a space, stops decoding. So end must
    // reach the input's end, and the length must be exactly N. For example, 32 key bytes are 44
    // characters with one '='.
    if (sodium_base642bin(bytes.data(), bytes.size(), base64.data(), base64.size(), nullptr,
                          &length, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
        end != base64.data() + base64.size() || length != N)
        return std::nullopt;
    std::array<unsigned char, N> out{};
    std::copy_n(bytes.begin(), N, out.begin());
    // The scratch copy is zeroed because it may hold secret key bytes.
    sodium_memzero(bytes.data(), bytes.size());
    return out;
}

std::string Encode(const unsigned char* bytes, std::size_t size) {
    std::string text(sodium_base64_ENCODED_LEN(size, sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(text.data(), text.size(), bytes, size, sodium_base64_VARIANT_ORIGINAL);
    // The encoded length counts the terminating NUL, and resizing at the first NUL drops it.
    text.resize(text.find('\0'));
    return text;
}

bool IsSeparator(char c) {
    return c == ',' || c == ';' || c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

}  // namespace

KeyPair GenerateKeyPair() {
    InitSodium();
    unsigned char pk[crypto_sign_PUBLICKEYBYTES];
    unsigned char sk[crypto_sign_SECRETKEYBYTES];
    crypto_sign_keypair(pk, sk);
    KeyPair keys{Encode(pk, sizeof pk), Encode(sk, sizeof sk)};
    // Only the raw secret bytes are zeroed; the returned KeyPair still holds the secret key as
    // base64 text.
    sodium_memzero(sk, sizeof sk);
    return keys;
}

std::vector<PublicKey> ParseTrustedKeys(std::string_view list) {
    std::vector<PublicKey> keys;
    std::size_t at = 0;
    while (at < list.size()) {
        // Runs of separators are skipped, so "a, b" and "a;;b" both give two keys, and an empty or
        // all-separator list gives none.
        if (IsSeparator(list[at])) {
            ++at;
            continue;
        }
        std::size_t end = at;
        while (end < list.size() && !IsSeparator(list[end]))
            ++end;
        const std::string_view text = list.substr(at, end - at);
        const auto key = Decode<crypto_sign_PUBLICKEYBYTES>(text);
        // A single bad entry throws for the whole list, and the message quotes that entry's text.
        if (!key)
            throw ETrustError("The public key \"" + std::string(text) +
                              "\" is not base64 of 32 bytes");
        keys.push_back(*key);
        at = end;
    }
    return keys;
}

std::string PublicKeyText(const PublicKey& key) {
    return Encode(key.data(), key.size());
}

std::string SignDetached(std::string_view bytes, std::string_view secret_key) {
    InitSodium();
    auto sk = Decode<crypto_sign_SECRETKEYBYTES>(secret_key);
    if (!sk)
        throw ETrustError("The secret key is not base64 of 64 bytes");
    unsigned char signature[crypto_sign_BYTES];
    crypto_sign_detached(signature, nullptr, reinterpret_cast<const unsigned char*>(bytes.data()),
                         bytes.size(), sk->data());
    sodium_memzero(sk->data(), sk->size());
    // The trailing newline is part of the signature file, which is why both readers strip it.
    return Encode(signature, sizeof signature) + "\n";
}

bool IsSecretKeyText(std::string_view text) {
    auto sk = Decode<crypto_sign_SECRETKEYBYTES>(text);
    if (!sk)
        return false;
    sodium_memzero(sk->data(), sk->size());
    return true;
}

bool IsSignatureText(std::string_view signature_file) {
    // Only one '\n' is removed, so a "\r\n" ending leaves '\r', which fails decoding.
    if (signature_file.ends_with('\n'))
        signature_file.remove_suffix(1);
    return Decode<crypto_sign_BYTES>(signature_file).has_value();
}

bool VerifyDetached(std::string_view bytes, std::string_view signature_file, const PublicKey& key) {
    InitSodium();
    if (signature_file.ends_with('\n'))
        signature_file.remove_suffix(1);
    const auto signature = Decode<crypto_sign_BYTES>(signature_file);
    // A malformed signature gives false without calling the verifier; otherwise true only when the
    // signature matches these exact bytes and this key.
    return signature && crypto_sign_verify_detached(
                            signature->data(), reinterpret_cast<const unsigned char*>(bytes.data()),
                            bytes.size(), key.data()) == 0;
}

}  // namespace kestrow::trust
