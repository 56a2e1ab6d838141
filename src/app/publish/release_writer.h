#pragma once
// The signed release statement of a publish: its serial, which only grows
// from one publish to the next, and the statement and signature files.

#include <cstdint>
#include <filesystem>
#include <string>

#include "trust/release_statement.h"

namespace kestrow::publish {

// The serial of the statement in an earlier publish's files folder, 0 when
// there is none. Throws UsageError when one is there but cannot be read.
std::uint64_t EarlierSerial(const std::filesystem::path& files_dir);

// The serial of this publish: requested (0: none) when it is higher than
// earlier, else one more than earlier. Throws UsageError for a requested
// serial that does not grow.
std::uint64_t NextSerial(std::uint64_t requested, std::uint64_t earlier);

// Writes the statement and its signature into files_dir, the signature
// first; each through a temporary file renamed into place. Throws
// PublishError.
void WriteSignedRelease(const std::filesystem::path& files_dir,
                        const trust::ReleaseStatement& statement, const std::string& secret_key);

// Removes a statement an earlier signed publish left in files_dir: it would
// describe other files. Throws PublishError.
void RemoveSignedRelease(const std::filesystem::path& files_dir);

}  // namespace kestrow::publish
