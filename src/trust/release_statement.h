#pragma once
// The release statement: one small text per publish that names the exact
// bytes of everything a launcher fetches, signed (detached Ed25519, over the
// statement's exact bytes) in a file beside it.
//
//   kestrow-release 1
//   serial 42
//   created 2026-12-13T12:00:00Z
//   expires 2027-01-12T12:00:00Z
//   options <sha256> <size>
//   catalogue clientlist_new <sha256> <size>
//   catalogue patchlist_new <sha256> <size>
//   launcher 1.0.1.0 <sha256> <size>
//
// Lines end with one line feed (the last one too), fields are separated by
// one blank, and every value has exactly one spelling: 64 lower-case hex
// digits, decimals without sign or leading zero, times as above. The lines
// come in this order; catalogues by name, each once, named after the options
// element that holds its address; the launcher line only when the service
// announces one. Nothing else is accepted, so a statement that reads is
// always written back byte for byte as it came.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "trust/sha256.h"

namespace kestrow::trust {

// The statement and its signature, beside the patch catalogue (StatementAddress).
inline constexpr const char* kStatementFileName = "release.txt";
inline constexpr const char* kSignatureFileName = "release.txt.sig";

// Catalogue names: the options elements that hold their addresses.
inline constexpr const char* kClientCatalogue = "clientlist_new";
inline constexpr const char* kPatchCatalogue = "patchlist_new";

// A statement longer than this is refused before anything else is done.
inline constexpr std::size_t kMaxStatementBytes = 64 * 1024;

struct LauncherRelease {
    std::string version;  // as the options document's "version" announces it
    HashedFile file;
    bool operator==(const LauncherRelease&) const = default;
};

struct ReleaseStatement {
    std::uint64_t serial = 0;  // at least 1
    std::int64_t created = 0;  // seconds since 1970, UTC
    std::int64_t expires = 0;  // later than created
    HashedFile options;
    std::map<std::string, HashedFile> catalogues;
    std::optional<LauncherRelease> launcher;
    bool operator==(const ReleaseStatement&) const = default;
};

// The address of a file beside the document at document_url (cache-buster
// included): the query dropped, the last path segment replaced by file_name.
std::string AddressBeside(std::string_view document_url, std::string_view file_name);

// Where a launcher finds the statement (and its signature, kSignatureFileName
// beside it): beside the patch catalogue, the one catalogue every update run
// fetches, at the address the options document gives for it (patchlist_new).
// A service published into one folder keeps it beside the options document
// too; a service with release folders keeps it in the release's folder, which
// the options document names through that address. No element of its own, so
// launchers that do not check statements read the document as before, and an
// options document always leads to the statement of its own release, also in
// the middle of an upload (the release folder is complete before the options
// document names it). The statement's options line still binds the document.
std::string StatementAddress(std::string_view patch_catalogue_url);

// The canonical text. Throws ETrustError for a statement that could not be
// read back (serial 0, expiry not after creation, a name or version outside
// the allowed characters).
std::string FormatReleaseStatement(const ReleaseStatement& statement);

// Strict reading of untrusted bytes. Throws ETrustError naming the line and
// what is wrong with it.
ReleaseStatement ParseReleaseStatement(std::string_view bytes);

}  // namespace kestrow::trust
