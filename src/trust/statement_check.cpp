/*
 * Turns a downloaded statement and its signature into a ReleaseStatement that can be relied on,
 * then checks downloaded documents against it. VerifyReleaseStatement has to succeed first. Its
 * result feeds CheckSignedBytes, SignedCatalogue and SignedLauncher, which compare what arrived
 * with the sizes, hashes and launcher version the statement signs.
 */
#include "trust/statement_check.h"

#include "trust/utc_time.h"

namespace kestrow::trust {

ReleaseStatement VerifyReleaseStatement(std::string_view statement_bytes,
                                        std::string_view signature_file,
                                        const TrustPolicy& policy) {
    if (policy.keys.empty())
        throw ETrustError("No public key to check the release statement with");
    // The size limit is checked before any signature work; the parser checks it again.
    if (statement_bytes.size() > kMaxStatementBytes)
        throw ETrustError("The release statement is longer than " +
                          std::to_string(kMaxStatementBytes) + " bytes");
    bool signed_by_trusted_key = false;
    // The || stops verifying once one key matches; any single trusted key is enough.
    for (const PublicKey& key : policy.keys)
        signed_by_trusted_key =
            signed_by_trusted_key || VerifyDetached(statement_bytes, signature_file, key);
    if (!signed_by_trusted_key)
        throw ETrustError("The release statement is not signed by a trusted key");
    // Parsing starts only after the signature holds, so the strict reader only sees signed bytes.
    ReleaseStatement statement = ParseReleaseStatement(statement_bytes);
    // A serial equal to the stored highest passes, so the same release can be fetched again; only
    // a lower serial is refused.
    if (statement.serial < policy.highest_serial)
        throw ETrustError("The release statement's serial " + std::to_string(statement.serial) +
                          " is lower than " + std::to_string(policy.highest_serial) +
                          ", the highest accepted before: an older release was sent again");
    // The end is exclusive: when now equals expires the statement is already refused. The creation
    // time is not compared with now.
    if (policy.now >= statement.expires)
        throw ETrustError("The release statement expired at " + FormatUtcTime(statement.expires) +
                          "; this computer's clock says " + FormatUtcTime(policy.now) +
                          " (the clock may be wrong)");
    return statement;
}

void CheckSignedBytes(std::string_view bytes, const HashedFile& expected, std::string_view what) {
    // The size is compared first, so input of the wrong length is refused without being hashed.
    if (bytes.size() != expected.size)
        throw ETrustError("The " + std::string(what) + " has " + std::to_string(bytes.size()) +
                          " bytes, the signed release says " + std::to_string(expected.size));
    if (Sha256Of(bytes) != expected.sha256)
        throw ETrustError("The " + std::string(what) + " does not match the signed SHA-256");
}

const HashedFile& SignedCatalogue(const ReleaseStatement& statement, std::string_view name) {
    // The returned reference points into statement, which must outlive its use.
    const auto found = statement.catalogues.find(std::string(name));
    if (found == statement.catalogues.end())
        throw ETrustError("The signed release names no catalogue \"" + std::string(name) + "\"");
    return found->second;
}

const LauncherRelease& SignedLauncher(const ReleaseStatement& statement,
                                      std::string_view announced_version) {
    // Blanks around the announced text are not part of it, as in the version check.
    while (!announced_version.empty() &&
           static_cast<unsigned char>(announced_version.front()) <= ' ')
        announced_version.remove_prefix(1);
    while (!announced_version.empty() &&
           static_cast<unsigned char>(announced_version.back()) <= ' ')
        announced_version.remove_suffix(1);
    if (!statement.launcher)
        throw ETrustError("The signed release announces no launcher");
    if (statement.launcher->version != announced_version)
        throw ETrustError("The announced launcher version \"" + std::string(announced_version) +
                          "\" is not the signed \"" + statement.launcher->version + "\"");
    return *statement.launcher;
}

}  // namespace kestrow::trust
