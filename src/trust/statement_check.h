#pragma once
// What a launcher built with keys demands of a service before it uses
// anything the service sent: a statement signed by one of its keys, not older
// than the newest this user accepted, not expired; then every document and
// file exactly as the statement says.

#include <cstdint>
#include <string_view>
#include <vector>

#include "trust/keys.h"
#include "trust/release_statement.h"

namespace kestrow::trust {

struct TrustPolicy {
    std::vector<PublicKey> keys;       // built in (or given to the headless updater)
    std::uint64_t highest_serial = 0;  // the highest this user accepted; 0: none yet
    std::int64_t now = 0;              // seconds since 1970 (UnixNow())
};

// The statement when statement_bytes carry a valid signature (signature_file)
// by one of policy.keys, read strictly, with a serial of at least
// policy.highest_serial, and not expired at policy.now. Throws ETrustError
// whose message names the reason; the caller logs it and fails its stage.
// The caller stores the serial when it is higher than the one it had.
ReleaseStatement VerifyReleaseStatement(std::string_view statement_bytes,
                                        std::string_view signature_file, const TrustPolicy& policy);

// Throws ETrustError unless bytes are exactly the signed file; what names it
// in the message ("options document", "catalogue patchlist_new").
void CheckSignedBytes(std::string_view bytes, const HashedFile& expected, std::string_view what);

// The signed size and hash of a catalogue, by the options element that holds
// its address. Throws ETrustError when the statement names no such catalogue.
const HashedFile& SignedCatalogue(const ReleaseStatement& statement, std::string_view name);

// The signed launcher. Throws ETrustError when the statement announces none,
// or one of another version than announced (the options document's
// "version").
const LauncherRelease& SignedLauncher(const ReleaseStatement& statement,
                                      std::string_view announced_version);

}  // namespace kestrow::trust
