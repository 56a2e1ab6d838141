/*
 * Wraps the trust library's Ed25519 functions for update signing. Key generation and signing turn
 * its ETrustError into ESignatureError, while the check returns a reason text instead of throwing.
 * A two-line key file carries a pair between runs. Keys and signatures are trimmed of surrounding
 * blanks before use.
 */
#include "selfupdate/update_signature.h"

#include <utility>
#include <vector>

#include "platform/text_rules.h"
#include "trust/keys.h"

namespace kestrow::selfupdate {
namespace {

// Surrounding blanks are forgiven (a key pasted from a file keeps its newline).
std::string_view Trimmed(std::string_view text) {
    return platform::Trimmed(text, " \t\r\n");
}

}  // namespace

UpdateKeyPair GenerateUpdateKeyPair() {
    try {
        trust::KeyPair keys = trust::GenerateKeyPair();
        return {std::move(keys.public_key), std::move(keys.secret_key)};
    } catch (const trust::ETrustError& e) {
        throw ESignatureError(e.what());
    }
}

std::string SignUpdate(std::string_view data, std::string_view secret_key) {
    try {
        // At most one trailing newline is dropped, so the signature fits on a single line.
        std::string signature = trust::SignDetached(data, Trimmed(secret_key));
        if (signature.ends_with('\n'))
            signature.pop_back();
        return signature;
    } catch (const trust::ETrustError& e) {
        throw ESignatureError(e.what());
    }
}

std::optional<std::string> CheckUpdateSignature(std::string_view data, std::string_view signature,
                                                std::string_view public_key) {
    std::vector<trust::PublicKey> keys;
    try {
        // A parse error leaves keys empty, which the size test below reports as a malformed key.
        keys = trust::ParseTrustedKeys(Trimmed(public_key));
    } catch (const trust::ETrustError&) {
    }
    // Exactly one key is accepted; a list such as "a,b" that yields two keys is refused as well.
    if (keys.size() != 1)
        return "malformed public key";
    signature = Trimmed(signature);
    if (signature.empty())
        return "no signature";
    if (!trust::IsSignatureText(signature))
        return "malformed signature";
    if (!trust::VerifyDetached(data, signature, keys.front()))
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
        // The last line needs no newline: npos empties the text and ends the loop.
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        for (auto [prefix, field] :
             {std::pair<std::string_view, std::string*>{"public:", &keys.public_key},
              {"secret:", &keys.secret_key}}) {
            // A later line with the same prefix overwrites an earlier one. Only the secret key is
            // required and checked; public may stay empty.
            if (line.starts_with(prefix))
                *field = Trimmed(line.substr(prefix.size()));
        }
    }
    if (keys.secret_key.empty())
        throw ESignatureError("The key file holds no \"secret:\" line");
    if (!trust::IsSecretKeyText(keys.secret_key))
        throw ESignatureError("The key file's secret key is not base64 of 64 bytes");
    return keys;
}

}  // namespace kestrow::selfupdate
