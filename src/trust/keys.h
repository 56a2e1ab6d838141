#pragma once
// Ed25519 keys and detached signatures (libsodium). Keys travel as standard
// base64 text: 44 characters for a public key, 88 for a secret key; the
// signature file beside a statement holds the 88 base64 characters of the
// 64-byte signature and one line feed.

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "trust/sha256.h"

namespace kestrow::trust {

using PublicKey = std::array<unsigned char, 32>;

struct KeyPair {
    std::string public_key;  // base64
    std::string secret_key;  // base64
};

// A fresh key pair from the system's random source.
KeyPair GenerateKeyPair();

// One or more base64 public keys separated by commas, semicolons or blanks
// (a launcher trusting an old and a new key while the service rotates).
// Throws ETrustError naming the first key that is not base64 of 32 bytes;
// an empty list gives no keys.
std::vector<PublicKey> ParseTrustedKeys(std::string_view list);

std::string PublicKeyText(const PublicKey& key);

// The signature file's text for bytes. Throws ETrustError when secret_key is
// not base64 of 64 bytes.
std::string SignDetached(std::string_view bytes, std::string_view secret_key);

// True when text is base64 of a 64-byte secret key.
bool IsSecretKeyText(std::string_view text);
// True when signature_file is base64 of 64 bytes (a line feed after it
// allowed), whether or not it verifies.
bool IsSignatureText(std::string_view signature_file);

// True when signature_file is a well-formed signature file whose signature
// over bytes verifies with key.
bool VerifyDetached(std::string_view bytes, std::string_view signature_file, const PublicKey& key);

}  // namespace kestrow::trust
