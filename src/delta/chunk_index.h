#pragma once
// The chunk index of one published file, binary, little-endian:
//
//   "KCDXIDX1"                      8 bytes
//   min, avg, max chunk size        3 x u32  (the chunker's parameters)
//   zero                            u32
//   file size                       u64
//   file SHA-256                    32 bytes
//   archive size                    u64  (the file's whole .lzma: what a
//                                         client weighs the chunks against)
//   pack size                       u64
//   chunk count                     u64
//   per chunk, in file order:
//     SHA-256 of the unpacked chunk 32 bytes
//     unpacked size                 u32
//     size in the pack              u32
//     offset in the pack            u64
//
// The pack holds the chunks, each a zstd frame of its own, in file order with
// nothing between them. Named by the file's SHA-256, both never change.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "delta/fastcdc.h"
#include "platform/error.h"
#include "trust/sha256.h"

namespace kestrow::delta {

using platform::Error;
KESTROW_DECLARE_ERROR(EIndexError, Error);

inline constexpr std::string_view kIndexMagic = "KCDXIDX1";
inline constexpr std::size_t kIndexHeaderSize = 88;
inline constexpr std::size_t kIndexEntrySize = 48;
// The largest index a reader takes (about 1.4 million chunks, some 20 GiB of
// file at the smallest chunk size the default parameters allow).
inline constexpr std::size_t kMaxIndexBytes = 64u << 20;

struct ChunkEntry {
    trust::Digest sha256{};
    std::uint32_t size = 0;
    std::uint32_t packed_size = 0;
    std::uint64_t pack_offset = 0;
    bool operator==(const ChunkEntry&) const = default;
};

struct ChunkIndex {
    ChunkParams params;
    std::uint64_t file_size = 0;
    trust::Digest file_sha256{};
    std::uint64_t archive_size = 0;
    std::uint64_t pack_size = 0;
    std::vector<ChunkEntry> chunks;
    bool operator==(const ChunkIndex&) const = default;
};

std::string WriteChunkIndex(const ChunkIndex& index);

// Strict: the exact length, valid parameters, chunk sizes the chunker can
// give (only the last one at or below the minimum), sizes that add up to the
// file's, pack offsets that follow each other without gaps and add up to the
// pack's size, and no packed chunk larger than zstd's bound for its size.
// Throws EIndexError naming the first rule broken.
ChunkIndex ReadChunkIndex(std::string_view bytes);

// The index's file name: the file's SHA-256 in hex and ".cdcx"; the pack's
// ends in ".pack".
std::string IndexFileName(const trust::Digest& file_sha256);
std::string PackFileName(const trust::Digest& file_sha256);

}  // namespace kestrow::delta
