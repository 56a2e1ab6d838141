#pragma once
// What a chunk update that did not finish leaves for the next run: the new
// file's first bytes, whole chunks in file order, in a side file beside the
// target, and a small record naming the new file and how much of it the side
// file holds. The next update of the same new file checks every held chunk's
// hash against the index before it uses one. Neither is a client file: the
// scan drops them beside a file that is up to date.
//
// Record, UTF-8 text, one "key=value" a line, in this order:
//   kestrow-chunks 1
//   sha256=<the new file's SHA-256, 64 lower-case hex digits>
//   chunks=<index entries held, from the first>
//   bytes=<their unpacked size in all>
//   end
// Anything else (a record cut short by a killed run included) is no record.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "trust/sha256.h"

namespace kestrow::update {

struct ChunkSideFiles {
    std::string side;    // target + ".kestrow-chunks": the new file's first bytes
    std::string record;  // target + ".kestrow-chunks-record"
};
ChunkSideFiles ChunkSideFilesFor(const std::string& target_path);

struct ChunkRecord {
    trust::Digest sha256{};
    std::uint64_t chunks = 0;
    std::uint64_t bytes = 0;
};

std::string FormatChunkRecord(const ChunkRecord& record);
std::optional<ChunkRecord> ParseChunkRecord(std::string_view text);

// nullopt when the file is missing, unreadable, too large or no record.
std::optional<ChunkRecord> ReadChunkRecord(const std::string& path);
// Raises the platform's file errors.
void WriteChunkRecord(const std::string& path, const ChunkRecord& record);

// Deletes both files where present; failures are ignored. True when either
// was there.
bool DropChunkSideFiles(const ChunkSideFiles& files);

}  // namespace kestrow::update
