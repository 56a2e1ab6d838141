#include "selfupdate/update_signature.h"

#include <sodium.h>

#include <vector>

#include "platform/text_rules.h"

namespace kestrow::selfupdate {
namespace {

void InitSodium() {
    if (sodium_init() < 0)
        throw ESignatureError("The cryptography library cannot be initialised");
}

// Surrounding blanks are forgiven (a key pasted from a file keeps its newline).
std::string_view Trimmed(std::string_view text) {
    return platform::Trimmed(text, " \t\r\n");
}

// The bytes of base64 text, only when they are exactly size long.
std::optional<std::vector<unsigned char>> Decode(std::string_view base64, std::size_t size) {
    base64 = Trimmed(base64);
    std::vector<unsigned char> bytes(size + 1);
    std::size_t length = 0;
    const char* end = nullptr;
    if (sodium_base642bin(bytes.data(), bytes.size(), base64.data(), base64.size(), nullptr,
                          &length, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
        end != base64.data() + base64.size() || length != size)
        return std::nullopt;
    bytes.resize(size);
    return bytes;
}

std::string Encode(const unsigned char* bytes, std::size_t size) {
    std::string text(sodium_base64_ENCODED_LEN(size, sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(text.data(), text.size(), bytes, size, sodium_base64_VARIANT_ORIGINAL);
    text.resize(text.find('\0'));
    return text;
}

}  // namespace

UpdateKeyPair GenerateUpdateKeyPair() {
    InitSodium();
    unsigned char pk[crypto_sign_PUBLICKEYBYTES];
    unsigned char sk[crypto_sign_SECRETKEYBYTES];
    crypto_sign_keypair(pk, sk);
    UpdateKeyPair keys{Encode(pk, sizeof pk), Encode(sk, sizeof sk)};
    sodium_memzero(sk, sizeof sk);
    return keys;
}

std::string SignUpdate(std::string_view data, std::string_view secret_key) {
    InitSodium();
    std::optional<std::vector<unsigned char>> sk = Decode(secret_key, crypto_sign_SECRETKEYBYTES);
    if (!sk)
        throw ESignatureError("The secret key is not base64 of 64 bytes");
    unsigned char signature[crypto_sign_BYTES];
    crypto_sign_detached(signature, nullptr, reinterpret_cast<const unsigned char*>(data.data()),
                         data.size(), sk->data());
    sodium_memzero(sk->data(), sk->size());
    return Encode(signature, sizeof signature);
}

std::optional<std::string> CheckUpdateSignature(std::string_view data, std::string_view signature,
                                                std::string_view public_key) {
    InitSodium();
    const std::optional<std::vector<unsigned char>> pk =
        Decode(public_key, crypto_sign_PUBLICKEYBYTES);
    if (!pk)
        return "malformed public key";
    if (Trimmed(signature).empty())
        return "no signature";
    const std::optional<std::vector<unsigned char>> sig = Decode(signature, crypto_sign_BYTES);
    if (!sig)
        return "malformed signature";
    if (crypto_sign_verify_detached(sig->data(),
                                    reinterpret_cast<const unsigned char*>(data.data()),
                                    data.size(), pk->data()) != 0)
        return "signature does not match";
    return std::nullopt;
}

std::string FormatKeyFile(const UpdateKeyPair& keys) {
    return "public: " + keys.public_key + "\nsecret: " + keys.secret_key + "\n";
}

UpdateKeyPair ParseKeyFile(std::string_view text) {
    UpdateKeyPair keys;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = Trimmed(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        for (auto [prefix, field] :
             {std::pair<std::string_view, std::string*>{"public:", &keys.public_key},
              {"secret:", &keys.secret_key}}) {
            if (line.starts_with(prefix))
                *field = Trimmed(line.substr(prefix.size()));
        }
    }
    if (keys.secret_key.empty())
        throw ESignatureError("The key file holds no \"secret:\" line");
    if (!Decode(keys.secret_key, crypto_sign_SECRETKEYBYTES))
        throw ESignatureError("The key file's secret key is not base64 of 64 bytes");
    return keys;
}

}  // namespace kestrow::selfupdate
