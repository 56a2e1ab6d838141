/*
 * Checks parsing of trusted key lists and detached signatures, using freshly generated key pairs.
 */
#include <gtest/gtest.h>

#include <string>

#include "trust/keys.h"

namespace kestrow::trust {
namespace {

TEST(TrustedKeys, AListOfKeysInAnyOfTheSeparatorsOneKeyStillValid) {
    const KeyPair a = GenerateKeyPair(), b = GenerateKeyPair();
    // These single parsed keys are what the list cases compare against, and PublicKeyText must
    // give back the exact text.
    const PublicKey ka = ParseTrustedKeys(a.public_key).at(0);
    const PublicKey kb = ParseTrustedKeys(b.public_key).at(0);
    EXPECT_EQ(PublicKeyText(ka), a.public_key);
    struct Case {
        std::string list;
        std::vector<PublicKey> keys;
    };
    // Blank lists yield no keys; commas, semicolons and blanks around them all separate keys, and
    // a final line feed is allowed.
    const Case cases[] = {
        {"", {}},
        {" \n", {}},
        {a.public_key, {ka}},
        {a.public_key + "\n", {ka}},
        {a.public_key + "," + b.public_key, {ka, kb}},
        {a.public_key + ";" + b.public_key, {ka, kb}},
        {" " + a.public_key + " ,\t" + b.public_key + " ", {ka, kb}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseTrustedKeys(c.list), c.keys) << c.list;
    // One bad entry, such as a secret key or a key one character short or long, makes the whole
    // list throw.
    for (const std::string& bad : {std::string("AAAA"), a.public_key + "," + a.secret_key,
                                   a.public_key.substr(0, 43), a.public_key + "A"})
        EXPECT_THROW(ParseTrustedKeys(bad), ETrustError) << bad;
}

TEST(TrustedKeys, DetachedSignatureOfExactBytesByThatKeyOnly) {
    const KeyPair keys = GenerateKeyPair(), other = GenerateKeyPair();
    const PublicKey key = ParseTrustedKeys(keys.public_key).at(0);
    const std::string bytes = "kestrow-release 1\n";
    const std::string signature = SignDetached(bytes, keys.secret_key);
    // A signature is 88 characters followed by one line feed.
    EXPECT_EQ(signature.size(), 89u);
    EXPECT_EQ(signature.back(), '\n');
    struct Case {
        const char* name;
        std::string bytes, signature;
        bool valid;
    };
    // Only the final line feed may be dropped; any other extra, missing or changed byte in the
    // signature or the signed bytes gives false.
    const Case cases[] = {
        {"good", bytes, signature, true},
        {"without its line feed", bytes, signature.substr(0, 88), true},
        {"other bytes", bytes + " ", signature, false},
        {"other signer", bytes, SignDetached(bytes, other.secret_key), false},
        {"empty", bytes, "", false},
        {"two line feeds", bytes, signature + "\n", false},
        {"carriage return", bytes, signature.substr(0, 88) + "\r\n", false},
        {"leading blank", bytes, " " + signature, false},
        {"cut", bytes, signature.substr(0, 80) + "\n", false},
        {"public key in place of a signature", bytes, keys.public_key + "\n", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VerifyDetached(c.bytes, c.signature, key), c.valid) << c.name;
    // Signing with a public key in place of the secret key throws.
    EXPECT_THROW(SignDetached(bytes, keys.public_key), ETrustError);
}

}  // namespace
}  // namespace kestrow::trust
