/*
 * Fetches a signed release statement and its signature from beside the patch catalogue, verifies
 * them, and checks each downloaded archive against the size and SHA-256 the release signs.
 * AcceptRelease builds the statement address with StatementUrl and fetches both files through
 * FetchSmall under a lowered body cap. It then hands them, with the trusted keys, the highest
 * serial kept in the settings store and the current time, to VerifyReleaseStatement, checks the
 * options bytes, and only then stores the new serial. SignedArchive and CheckArchiveFile serve the
 * later check of each archive, and every refusal is thrown as ETrustError.
 */
#include "update/release_trust.h"

#include <algorithm>
#include <exception>

#include "core/launcher_state.h"
#include "platform/settings_store.h"
#include "trust/statement_check.h"
#include "trust/utc_time.h"

namespace kestrow::update {

namespace {

// The statement and its signature file are small; a larger answer is refused
// without being read further.
std::string FetchSmall(net::HttpClient& http, const std::string& url, std::string_view what) {
    // The caller's cap is saved and put back on both the success and the failure path, so later
    // requests through the same client keep their own limit rather than the statement's small one.
    const std::int64_t limit = http.Settings().max_body_bytes;
    http.Settings().max_body_bytes = static_cast<std::int64_t>(trust::kMaxStatementBytes);
    try {
        std::string body = http.Get(url);
        http.Settings().max_body_bytes = limit;
        return body;
    } catch (const std::exception& e) {
        http.Settings().max_body_bytes = limit;
        throw trust::ETrustError("No " + std::string(what) + " from the service (" + url +
                                 "): " + e.what());
    }
}

}  // namespace

// A missing key, a value of another type, text that is not a decimal number and any exception
// while reading all give 0, the same as no serial kept.
std::uint64_t AcceptedReleaseSerial() {
    try {
        const auto key = platform::SettingsKey::Open(kReleaseSerialKey);
        if (!key || key->TypeOf(kReleaseSerialValue) != platform::SettingType::Text)
            return 0;
        return trust::ParseDecimal(key->ReadText(kReleaseSerialValue)).value_or(0);
    } catch (const std::exception&) {
        return 0;
    }
}

// Only a strictly higher serial is written. With 7 kept, accepting 7 writes nothing and accepting
// 9 stores "9", so the kept value never goes down.
void RecordAcceptedReleaseSerial(std::uint64_t serial) {
    if (serial <= AcceptedReleaseSerial())
        return;
    try {
        platform::SettingsKey::Create(kReleaseSerialKey)
            .WriteText(kReleaseSerialValue, std::to_string(serial));
    } catch (const std::exception&) {
        // Not kept: a replay of this very serial stays possible, no older one.
    }
}

std::vector<trust::PublicKey> RunTrustedKeys() {
    return trust::ParseTrustedKeys(core::Launcher().trustedKeys);
}

// The query, from the first '?' to the end, is appended unchanged. For "…/patch?123" the statement
// request carries "?123" as well.
std::string StatementUrl(std::string_view patch_url) {
    const std::size_t query = patch_url.find('?');
    std::string url = trust::StatementAddress(patch_url);
    if (query != std::string_view::npos)
        url += patch_url.substr(query);
    return url;
}

// The signature address reuses the statement URL's query. The serial is recorded last, so a
// statement that fails its signature check or the options check never raises the kept serial.
trust::ReleaseStatement AcceptRelease(net::HttpClient& http, std::string_view patch_url,
                                      std::string_view options_text,
                                      const std::vector<trust::PublicKey>& keys) {
    const std::string url = StatementUrl(patch_url);
    const std::string statement = FetchSmall(http, url, "release statement");
    const std::size_t query = url.find('?');
    const std::string signature_url =
        trust::AddressBeside(url, trust::kSignatureFileName) +
        (query == std::string::npos ? std::string() : url.substr(query));
    const std::string signature = FetchSmall(http, signature_url, "release signature");
    trust::TrustPolicy policy;
    policy.keys = keys;
    policy.highest_serial = AcceptedReleaseSerial();
    policy.now = trust::UnixNow();
    trust::ReleaseStatement accepted = trust::VerifyReleaseStatement(statement, signature, policy);
    trust::CheckSignedBytes(options_text, accepted.options, "options document");
    RecordAcceptedReleaseSerial(accepted.serial);
    return accepted;
}

// A null checks pointer and an entry without an archive hash are refused alike.
const trust::HashedFile& SignedArchive(const EntryChecks* checks, std::string_view name) {
    if (!checks || !checks->archive)
        throw trust::ETrustError("The signed catalogue entry of \"" + std::string(name) +
                                 "\" carries no SHA-256 of its archive");
    return *checks->archive;
}

// HashFile reads the whole file once for both values. Size is compared first only so that its
// message can give both byte counts.
void CheckArchiveFile(const std::string& path, const trust::HashedFile& signed_archive,
                      std::string_view name) {
    const trust::HashedFile got = trust::HashFile(path);
    const std::string what = "archive \"" + std::string(name) + ".lzma\"";
    if (got.size != signed_archive.size)
        throw trust::ETrustError("The " + what + " has " + std::to_string(got.size) +
                                 " bytes, the signed release says " +
                                 std::to_string(signed_archive.size));
    if (got.sha256 != signed_archive.sha256)
        throw trust::ETrustError("The " + what + " does not match the signed SHA-256");
}

}  // namespace kestrow::update
