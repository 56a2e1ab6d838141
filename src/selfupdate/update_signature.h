#pragma once
// Ed25519 signatures over the launcher executable a service publishes: the
// service signs with its secret key, the launcher checks with the public key
// built into it. Keys and signatures travel as standard base64 text.

#include <optional>
#include <string>
#include <string_view>

#include "platform/error.h"

namespace kestrow::selfupdate {

using platform::Error;
KESTROW_DECLARE_ERROR(ESignatureError, Error);

struct UpdateKeyPair {
    std::string public_key;  // base64 of 32 bytes
    std::string secret_key;  // base64 of 64 bytes
};

// A fresh key pair from the system's random source.
UpdateKeyPair GenerateUpdateKeyPair();

// The base64 signature of data. Throws ESignatureError for a malformed key.
std::string SignUpdate(std::string_view data, std::string_view secret_key);

// nullopt when signature is a valid signature of data by public_key; else
// why not ("no signature", "malformed signature", "malformed public key",
// "signature does not match").
std::optional<std::string> CheckUpdateSignature(std::string_view data, std::string_view signature,
                                                std::string_view public_key);

// The key file kestrow-publish writes: "public: <base64>" and "secret:
// <base64>" lines. Throws ESignatureError when a part is missing.
std::string FormatKeyFile(const UpdateKeyPair& keys);
UpdateKeyPair ParseKeyFile(std::string_view text);

}  // namespace kestrow::selfupdate
