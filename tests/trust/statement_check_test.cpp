/*
 * Checks VerifyReleaseStatement against a policy made of trusted keys, the highest serial accepted
 * before and the current time. It also checks that fetched documents and the announced launcher
 * match what the statement signs. Refusals are recognised by the start of their error message.
 */
#include <gtest/gtest.h>

#include <string>

#include "statement_fixture.h"
#include "trust/statement_check.h"

namespace kestrow::trust {
namespace {

using testing::kCreated;
using testing::SampleStatement;

struct Signed {
    std::string statement, signature;
};

// Pairs a text with a detached signature of exactly those bytes.
Signed Sign(const std::string& statement, const KeyPair& keys) {
    return {statement, SignDetached(statement, keys.secret_key)};
}

TEST(StatementCheck, OnlyASignedCurrentUnexpiredStatementIsAccepted) {
    const KeyPair key = GenerateKeyPair(), old_key = GenerateKeyPair(),
                  stranger = GenerateKeyPair();
    const ReleaseStatement sample = SampleStatement();  // serial 42, 30 days
    const std::string text = FormatReleaseStatement(sample);
    const Signed good = Sign(text, key);
    ReleaseStatement expired_sample = sample;
    // It expires one minute after creation, for the expiry cases.
    expired_sample.expires = kCreated + 60;

    struct Case {
        const char* name;
        Signed input;
        std::string trusted;  // key list
        // The defaults make a check that passes: the previous serial is one below the sample's,
        // and the clock reads one day after creation.
        std::uint64_t highest = 41;
        std::int64_t now = kCreated + 86400;
        const char* error = nullptr;  // the start of the message, when refused
    };
    // An equal serial passes, 0 means none was accepted yet, and a clock before creation is not
    // refused. Expiry starts at the expires second itself. text.substr(27) is everything after the
    // 18 header bytes and the 9 of "serial 42", so that case puts serial 43 under the old
    // signature. Extra bytes that were signed are reported as a missing final line feed; unsigned
    // ones fail the signature.
    const Case cases[] = {
        {"good", good, key.public_key},
        {"same serial as accepted before", good, key.public_key, 42},
        {"first contact", good, key.public_key, 0},
        {"second of two trusted keys (rotation)", good, old_key.public_key + "," + key.public_key},
        {"clock behind the creation time", good, key.public_key, 41, kCreated - 86400},
        {"changed byte",
         {"kestrow-release 1\nserial 43" + text.substr(27), good.signature},
         key.public_key,
         41,
         kCreated,
         "The release statement is not signed by a trusted key"},
        {"trailing bytes after the signed ones",
         {text + "launcher 9 x 1\n", good.signature},
         key.public_key,
         41,
         kCreated,
         "The release statement is not signed by a trusted key"},
        {"other key", Sign(text, stranger), key.public_key + " " + old_key.public_key, 41, kCreated,
         "The release statement is not signed by a trusted key"},
        {"no signature",
         {text, ""},
         key.public_key,
         41,
         kCreated,
         "The release statement is not signed by a trusted key"},
        {"signature of another statement",
         {text, Sign(text + " ", key).signature},
         key.public_key,
         41,
         kCreated,
         "The release statement is not signed by a trusted key"},
        {"no keys", good, "", 41, kCreated, "No public key"},
        {"lower serial (replay)", good, key.public_key, 43, kCreated,
         "The release statement's serial 42 is lower than 43"},
        {"expired", Sign(FormatReleaseStatement(expired_sample), key), key.public_key, 41,
         kCreated + 61,
         "The release statement expired at 2026-12-13T12:01:00Z; this computer's "
         "clock says 2026-12-13T12:01:01Z (the clock may be wrong)"},
        {"expiring this second", Sign(FormatReleaseStatement(expired_sample), key), key.public_key,
         41, kCreated + 60, "The release statement expired"},
        {"signed but malformed", Sign(text + "\n", key), key.public_key, 41, kCreated,
         "The release statement is malformed"},
        {"signed trailing bytes", Sign(text + "x", key), key.public_key, 41, kCreated,
         "The release statement does not end with a line feed"},
        {"too long", Sign(text + std::string(kMaxStatementBytes, '#'), key), key.public_key, 41,
         kCreated, "The release statement is longer than"},
    };
    for (const Case& c : cases) {
        // The key list is parsed per case; an empty list gives no keys, which the check refuses
        // with its own message.
        const TrustPolicy policy{ParseTrustedKeys(c.trusted), c.highest, c.now};
        if (!c.error) {
            EXPECT_EQ(VerifyReleaseStatement(c.input.statement, c.input.signature, policy), sample)
                << c.name;
            continue;
        }
        try {
            VerifyReleaseStatement(c.input.statement, c.input.signature, policy);
            ADD_FAILURE() << c.name << ": accepted";
        } catch (const ETrustError& e) {
            // find returning 0 means the message begins with the expected text.
            EXPECT_EQ(std::string(e.what()).find(c.error), 0u) << c.name << ": " << e.what();
        }
    }
}

TEST(StatementCheck, DocumentsAndTheLauncherMustBeTheSignedOnes) {
    const ReleaseStatement s = SampleStatement();
    // Document bytes must equal the signed ones exactly: an added blank, a moved blank, a cut byte
    // or an empty document each throws.
    EXPECT_NO_THROW(CheckSignedBytes("<options/>", s.options, "options document"));
    for (const std::string& forged : {std::string("<options/> "), std::string("<options/ >"),
                                      std::string("<options/>").substr(0, 9), std::string()}) {
        EXPECT_THROW(CheckSignedBytes(forged, s.options, "options document"), ETrustError)
            << forged;
    }
    try {
        CheckSignedBytes("<Options/>", s.options, "options document");
        ADD_FAILURE();
    } catch (const ETrustError& e) {
        // The message names the document by the description passed in.
        EXPECT_STREQ(e.what(), "The options document does not match the signed SHA-256");
    }

    // Catalogues are looked up by their exact name; a name the statement lacks throws.
    EXPECT_EQ(SignedCatalogue(s, kPatchCatalogue), HashOf("<list>patch</list>"));
    EXPECT_THROW(SignedCatalogue(s, "patchlist"), ETrustError);

    EXPECT_EQ(SignedLauncher(s, "1.0.1.0").file, HashOf("MZ launcher"));
    // Blanks and line ends around the announced version are trimmed before it is compared.
    EXPECT_EQ(SignedLauncher(s, " 1.0.1.0\r\n").version, "1.0.1.0");
    // Any announced version other than the signed one throws, and so does a statement with no
    // launcher.
    EXPECT_THROW(SignedLauncher(s, "1.0.0.9"), ETrustError);  // an older one announced
    EXPECT_THROW(SignedLauncher(s, ""), ETrustError);
    ReleaseStatement without = s;
    without.launcher.reset();
    EXPECT_THROW(SignedLauncher(without, "1.0.1.0"), ETrustError);
}

}  // namespace
}  // namespace kestrow::trust
