/*
 * Packs a generated file with WritePack, then checks the returned index against the input and
 * against the pack on disk. Each chunk's slice of the pack is decoded with one reused
 * ChunkDecoder, and the outputs are joined back into the original bytes. The second test gives the
 * decoder damaged bytes, a cut slice, two frames, or an entry that does not match, and expects
 * EChunkError each time.
 */
#include "delta/chunk_pack.h"

#include <gtest/gtest.h>

#include "delta/game_data.h"
#include "support/temp_dir.h"

namespace kestrow::delta {
namespace {

// Views n bytes of s starting at at without copying, so s must outlive the span.
std::span<const unsigned char> Bytes(const std::string& s, std::size_t at, std::size_t n) {
    return {reinterpret_cast<const unsigned char*>(s.data()) + at, n};
}

TEST(ChunkPack, EveryChunkUnpacksToItsPartOfTheFile) {
    test::TempDir dir;
    const std::string data = test::GameLikeBytes(3u << 20, 7);
    test::WriteFile(dir.File("f"), data);
    const ChunkIndex index =
        WritePack(dir.File("f"), dir.File("f.pack"), kDefaultChunkParams, kDefaultPackLevel);
    EXPECT_EQ(index.file_size, data.size());
    EXPECT_EQ(index.file_sha256, trust::Sha256Of(data));
    const std::string pack = test::ReadFile(dir.File("f.pack"));
    EXPECT_EQ(pack.size(), index.pack_size);
    // GameLikeBytes output is highly compressible, so the pack should be under half the input.
    EXPECT_LT(pack.size(), data.size() / 2);  // compressible input stays compressed
    EXPECT_EQ(ReadChunkIndex(WriteChunkIndex(index)), index);

    ChunkDecoder decoder;
    std::vector<unsigned char> out;
    std::string joined;
    for (const ChunkEntry& c : index.chunks) {
        // out is refilled on every call, so each chunk is appended before the next decode
        // overwrites it.
        decoder.Decode(Bytes(pack, c.pack_offset, c.packed_size), c, out);
        joined.append(reinterpret_cast<const char*>(out.data()), out.size());
    }
    EXPECT_EQ(joined, data);
    // A successful pack leaves no temporary .part file beside the result.
    EXPECT_FALSE(std::filesystem::exists(dir.File("f.pack.part")));
}

TEST(ChunkPack, DamagedChunksAreRefused) {
    test::TempDir dir;
    const std::string data = test::GameLikeBytes(400000, 8);
    test::WriteFile(dir.File("f"), data);
    const ChunkIndex index =
        WritePack(dir.File("f"), dir.File("f.pack"), kDefaultChunkParams, kDefaultPackLevel);
    ASSERT_GE(index.chunks.size(), 2u);
    const std::string pack = test::ReadFile(dir.File("f.pack"));
    const ChunkEntry& first = index.chunks[0];
    const ChunkEntry& second = index.chunks[1];
    ChunkDecoder decoder;
    std::vector<unsigned char> out;
    std::string flipped = pack;
    // One flipped bit in the middle of the first chunk's compressed frame.
    flipped[first.pack_offset + first.packed_size / 2] ^= 1;
    ChunkEntry wrong_hash = first;
    wrong_hash.sha256[0] ^= 1;
    ChunkEntry wrong_size = first;
    wrong_size.size -= 1;
    EXPECT_THROW(decoder.Decode(Bytes(flipped, first.pack_offset, first.packed_size), first, out),
                 EChunkError);
    EXPECT_THROW(decoder.Decode(Bytes(pack, first.pack_offset, first.packed_size), wrong_hash, out),
                 EChunkError);
    EXPECT_THROW(decoder.Decode(Bytes(pack, first.pack_offset, first.packed_size), wrong_size, out),
                 EChunkError);
    // The frame one byte short of its recorded length.
    EXPECT_THROW(decoder.Decode(Bytes(pack, first.pack_offset, first.packed_size - 1), first, out),
                 EChunkError);
    // Two frames where one is expected.
    EXPECT_THROW(decoder.Decode(Bytes(pack, 0, first.packed_size + second.packed_size), first, out),
                 EChunkError);
    // The second chunk's frame checked against the first chunk's entry, whose hash and size do not
    // match it.
    EXPECT_THROW(decoder.Decode(Bytes(pack, second.pack_offset, second.packed_size), first, out),
                 EChunkError);
}

}  // namespace
}  // namespace kestrow::delta
