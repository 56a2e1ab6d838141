/*
 * Checks the chunk index format end to end. A sample index is written and read back unchanged, and
 * the index and pack file names are derived from the whole-file hash. A table of damages, each
 * breaking one rule of the written bytes, must make the strict reader throw EIndexError. The
 * damages overwrite little-endian 32-bit fields at fixed offsets in the header and in the entries,
 * so they depend on that layout.
 */
#include "delta/chunk_index.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace kestrow::delta {
namespace {

// Builds a three-chunk index that keeps every rule the reader checks. Only the last chunk, 5
// bytes, is short, and the pack slices follow each other with no gap: packed sizes are 7009, 2009
// and 9, so the offsets are 0, 7009 and 9018, and pack_size ends at 9027.
ChunkIndex Sample() {
    ChunkIndex index;
    // Must equal the sum of the chunk sizes, 90005.
    index.file_size = 70000 + 20000 + 5;
    index.file_sha256.fill(0xab);
    index.archive_size = 4321;
    for (std::uint32_t size : {70000u, 20000u, 5u}) {
        ChunkEntry c;
        c.sha256.fill(static_cast<unsigned char>(size & 0xFF));
        c.size = size;
        c.packed_size = size / 10 + 9;
        // Read before pack_size grows, so each chunk starts exactly where the previous one ended.
        c.pack_offset = index.pack_size;
        index.pack_size += c.packed_size;
        index.chunks.push_back(c);
    }
    return index;
}

// Stores value lowest byte first, with no bounds check, so at + 4 must lie inside bytes; 60000
// (0xEA60) becomes 0x60, 0xEA, 0, 0.
void SetU32(std::string& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    }
}

// Byte offsets inside the format.
constexpr std::size_t kAvgAt = 12, kReservedAt = 20, kFirstEntry = kIndexHeaderSize;
// Offsets inside one entry: the first 32 bytes of an entry come before its size field.
constexpr std::size_t kSizeIn = 32, kPackedIn = 36, kOffsetIn = 40;

TEST(ChunkIndex, RoundTripsAndNamesFilesByHash) {
    const ChunkIndex index = Sample();
    const std::string bytes = WriteChunkIndex(index);
    // A header plus one fixed-size entry per chunk and nothing after them.
    EXPECT_EQ(bytes.size(), kIndexHeaderSize + 3 * kIndexEntrySize);
    EXPECT_EQ(ReadChunkIndex(bytes), index);
    std::string hex;
    // 32 bytes of 0xab make 64 lower-case hex digits.
    for (int i = 0; i < 32; ++i) {
        hex += "ab";
    }
    EXPECT_EQ(IndexFileName(index.file_sha256), hex + ".cdcx");
    EXPECT_EQ(PackFileName(index.file_sha256), hex + ".pack");
    ChunkIndex empty;
    // An index with no chunks must survive the round trip as well.
    EXPECT_EQ(ReadChunkIndex(WriteChunkIndex(empty)), empty);
}

TEST(ChunkIndex, StrictReaderRefusesEveryBrokenRule) {
    const std::string good = WriteChunkIndex(Sample());
    const std::size_t second = kFirstEntry + kIndexEntrySize;
    struct Case {
        const char* name;
        std::function<void(std::string&)> damage;
    };
    // Each case breaks one rule. A 100-byte chunk is allowed only in the last position, offset 1
    // opens a gap after the first slice, and 69999 makes the sizes sum to 90004 instead of
    // file_size.
    const Case cases[] = {
        {"empty", [](std::string& b) { b.clear(); }},
        {"magic", [](std::string& b) { b[0] = 'X'; }},
        {"truncated entry", [](std::string& b) { b.pop_back(); }},
        {"one entry missing", [](std::string& b) { b.resize(b.size() - kIndexEntrySize); }},
        {"extra entry", [](std::string& b) { b += std::string(kIndexEntrySize, '\0'); }},
        {"average not a power of two", [](std::string& b) { SetU32(b, kAvgAt, 60000); }},
        {"reserved field", [](std::string& b) { SetU32(b, kReservedAt, 1); }},
        {"chunk of size zero", [&](std::string& b) { SetU32(b, second + kSizeIn, 0); }},
        {"short chunk before the last", [&](std::string& b) { SetU32(b, second + kSizeIn, 100); }},
        {"chunk above the maximum",
         [&](std::string& b) { SetU32(b, kFirstEntry + kSizeIn, 300000); }},
        {"packed larger than its bound",
         [&](std::string& b) { SetU32(b, kFirstEntry + kPackedIn, 90000); }},
        {"gap in the pack", [&](std::string& b) { SetU32(b, second + kOffsetIn, 1); }},
        {"sizes do not add up", [&](std::string& b) { SetU32(b, kFirstEntry + kSizeIn, 69999); }},
        {"oversized", [](std::string& b) { b.resize(kMaxIndexBytes + 1); }},
    };
    for (const Case& c : cases) {
        // Each case damages a fresh copy, so the damages never add up.
        std::string bytes = good;
        c.damage(bytes);
        EXPECT_THROW(ReadChunkIndex(bytes), EIndexError) << c.name;
    }
}

}  // namespace
}  // namespace kestrow::delta
