#pragma once
// The run's side of a signed release, for a launcher built with keys: the
// statement fetched beside the patch catalogue and accepted (signature,
// serial, expiry, the options document's bytes), the serial this user
// accepted kept in the settings store, and the checks of each archive.
// Every refusal is an ETrustError whose message names the reason.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "net/http_client.h"
#include "trust/keys.h"
#include "trust/release_statement.h"
#include "update/entry_checks.h"

namespace kestrow::update {

// Where the highest accepted serial is kept (text, decimal), per user.
inline constexpr char kReleaseSerialKey[] = "Software\\KestrowUpdater\\Information";
inline constexpr char kReleaseSerialValue[] = "ReleaseSerial";

// The highest serial this user accepted; 0 when none (or unreadable).
std::uint64_t AcceptedReleaseSerial();
// Keeps serial when it is higher than the one kept; a store that cannot be
// written is ignored (the next run then accepts the same release again).
void RecordAcceptedReleaseSerial(std::uint64_t serial);

// The keys of core::Launcher().trustedKeys; empty for a launcher without
// keys. Throws ETrustError for a key that does not read.
std::vector<trust::PublicKey> RunTrustedKeys();

// The statement's address beside the patch catalogue at patch_url, with the
// patch catalogue's cache-buster.
std::string StatementUrl(std::string_view patch_url);

// Fetches the statement and its signature beside the patch catalogue,
// verifies them against keys, the accepted serial and the clock, checks that
// options_text is the signed options document, and keeps the serial. Throws
// ETrustError naming the reason (a missing statement included).
trust::ReleaseStatement AcceptRelease(net::HttpClient& http, std::string_view patch_url,
                                      std::string_view options_text,
                                      const std::vector<trust::PublicKey>& keys);

// The signed archive of a catalogue entry; throws ETrustError when the entry
// carries none.
const trust::HashedFile& SignedArchive(const EntryChecks* checks, std::string_view name);

// Throws ETrustError unless the file at path is exactly the signed archive.
void CheckArchiveFile(const std::string& path, const trust::HashedFile& signed_archive,
                      std::string_view name);

}  // namespace kestrow::update
