/*
 * Tests the update signature helpers with freshly generated key pairs. A signature from SignUpdate
 * passes CheckUpdateSignature only for the same bytes and the matching public key, and each
 * refusal returns a fixed reason text. Key pairs written by FormatKeyFile must come back unchanged
 * through ParseKeyFile.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "selfupdate/update_signature.h"

namespace kestrow::selfupdate {
namespace {

TEST(UpdateSignature, OnlyTheKeysOwnSignatureOfTheSameBytesPasses) {
    const UpdateKeyPair keys = GenerateUpdateKeyPair();
    const UpdateKeyPair other = GenerateUpdateKeyPair();
    const std::string data = "MZ... the new launcher";
    const std::string signature = SignUpdate(data, keys.secret_key);
    EXPECT_EQ(keys.public_key.size(), 44u);

    struct Case {
        const char* name;
        std::string data, signature, public_key;
        std::optional<std::string> reason;
    };
    // std::nullopt means accepted. Blanks around the signature and key are trimmed. A cut-off
    // signature counts as malformed rather than mismatched, and a too-short key is reported as a
    // malformed public key.
    const Case cases[] = {
        {"valid", data, signature, keys.public_key, std::nullopt},
        {"blanks around", data, " " + signature + "\n", keys.public_key + "\n", std::nullopt},
        {"no signature", data, "", keys.public_key, "no signature"},
        {"blank signature", data, " \t", keys.public_key, "no signature"},
        {"not base64", data, "###", keys.public_key, "malformed signature"},
        {"cut short", data, signature.substr(0, 40), keys.public_key, "malformed signature"},
        {"other key", data, signature, other.public_key, "signature does not match"},
        {"other bytes", data + "!", signature, keys.public_key, "signature does not match"},
        {"other signer", data, SignUpdate(data, other.secret_key), keys.public_key,
         "signature does not match"},
        {"bad public key", data, signature, "AAAA", "malformed public key"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CheckUpdateSignature(c.data, c.signature, c.public_key), c.reason) << c.name;
    // Signing with the public key in place of the secret key throws instead of producing a
    // signature.
    EXPECT_THROW(SignUpdate(data, keys.public_key), ESignatureError);
}

TEST(UpdateSignature, KeyFilesRoundTripAndBadOnesAreRefused) {
    const UpdateKeyPair keys = GenerateUpdateKeyPair();
    const UpdateKeyPair read = ParseKeyFile(FormatKeyFile(keys));
    EXPECT_EQ(read.public_key, keys.public_key);
    EXPECT_EQ(read.secret_key, keys.secret_key);
    // Blank lines and CRLF endings are tolerated, and a file with only the secret line still
    // yields the secret key.
    EXPECT_EQ(ParseKeyFile("\r\nsecret: " + keys.secret_key + "\r\n").secret_key, keys.secret_key);
    // Each of these is refused: an empty file, a file without a secret line, a public key in the
    // secret line, and secret text that is not base64.
    for (const std::string& bad :
         {std::string(), "public: " + keys.public_key + "\n", "secret: " + keys.public_key + "\n",
          std::string("secret: !!\n")})
        EXPECT_THROW(ParseKeyFile(bad), ESignatureError) << bad;
}

}  // namespace
}  // namespace kestrow::selfupdate
