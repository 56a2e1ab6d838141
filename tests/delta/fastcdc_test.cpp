/*
 * Tests content-defined chunking. Chunks splits an in-memory buffer by calling NextChunkLength
 * until nothing is left. The tests check that chunk sizes stay within the bounds and average near
 * the target, and that edits disturb only the boundaries near them. They also check that
 * ChunkFile, reading from disk, yields exactly the in-memory chunks at contiguous offsets, and
 * which parameter triples ValidChunkParams accepts. Parameter triples are {min_size, avg_size,
 * max_size}.
 */
#include "delta/fastcdc.h"

#include <gtest/gtest.h>

#include <set>
#include <span>
#include <vector>

#include "delta/game_data.h"
#include "support/temp_dir.h"
#include "trust/sha256.h"

namespace kestrow::delta {
namespace {

// Terminates only if NextChunkLength returns between 1 and rest.size() for non-empty input.
std::vector<std::string> Chunks(const std::string& data, const ChunkParams& params) {
    std::vector<std::string> chunks;
    std::span<const unsigned char> rest(reinterpret_cast<const unsigned char*>(data.data()),
                                        data.size());
    while (!rest.empty()) {
        const std::size_t n = NextChunkLength(rest, params);
        chunks.emplace_back(reinterpret_cast<const char*>(rest.data()), n);
        rest = rest.subspan(n);
    }
    return chunks;
}

// Bytes of b's chunks that also appear as a chunk of a.
std::size_t SharedBytes(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    // Only content matters, not position; a chunk of b that repeats counts its bytes on every
    // occurrence.
    const std::set<std::string> seen(a.begin(), a.end());
    std::size_t shared = 0;
    for (const std::string& c : b) {
        shared += seen.contains(c) ? c.size() : 0;
    }
    return shared;
}

TEST(FastCdc, ChunksStayWithinTheirBoundsAndAverageNearTheTarget) {
    const std::string data = test::GameLikeBytes(8u << 20, 1);
    const std::vector<std::string> chunks = Chunks(data, kDefaultChunkParams);
    // The last chunk is skipped because it may be shorter than min_size; all others must be
    // strictly larger than min_size.
    for (std::size_t i = 0; i + 1 < chunks.size(); ++i) {
        ASSERT_GT(chunks[i].size(), kDefaultChunkParams.min_size) << i;
        ASSERT_LE(chunks[i].size(), kDefaultChunkParams.max_size) << i;
    }
    // 8 MiB cut into 128 chunks would give 64 KiB, inside the accepted 40 to 100 KiB band.
    const double average = static_cast<double>(data.size()) / static_cast<double>(chunks.size());
    EXPECT_GT(average, 40.0 * 1024);
    EXPECT_LT(average, 100.0 * 1024);
}

TEST(FastCdc, EditsMoveOnlyTheBoundariesNearThem) {
    const std::string data = test::GameLikeBytes(8u << 20, 2);
    const auto before = Chunks(data, kDefaultChunkParams);
    struct Case {
        const char* name;
        std::string changed;
        double min_shared;  // of the new file's bytes
    };
    std::string scattered = data;
    // Flips bytes at 100000 and then every tenth of the size, which makes ten edits in 8 MiB.
    for (std::size_t at = 100000; at < scattered.size(); at += scattered.size() / 10) {
        scattered[at] ^= 0x5a;
    }
    // An insert or a 1 MiB cut should only change the chunks at the edit, keeping 97% of the bytes
    // shared. Ten scattered flips may each spoil a chunk or two, so 85% is required.
    const Case cases[] = {
        {"insert at start", std::string(1024, 'x') + data, 0.97},
        {"scattered bytes", scattered, 0.85},
        {"cut in the middle", data.substr(0, 3u << 20) + data.substr(4u << 20), 0.97},
    };
    for (const Case& c : cases) {
        const auto after = Chunks(c.changed, kDefaultChunkParams);
        EXPECT_GE(static_cast<double>(SharedBytes(before, after)),
                  c.min_shared * static_cast<double>(c.changed.size()))
            << c.name;
    }
}

TEST(FastCdc, FileChunksEqualTheInMemoryOnesAcrossReadBlocks) {
    test::TempDir dir;
    const std::string data = test::GameLikeBytes((9u << 20) + 12345, 3);
    test::WriteFile(dir.File("f"), data);
    // The small triple produces many chunks, so chunks also cross the file reader's block
    // boundaries.
    for (const ChunkParams params : {kDefaultChunkParams, ChunkParams{256, 1024, 4096}}) {
        const auto expected = Chunks(data, params);
        std::vector<std::string> got;
        std::uint64_t next_offset = 0;
        ChunkFile(dir.File("f"), params,
                  [&](std::uint64_t offset, std::span<const unsigned char> c) {
                      // Offsets must run contiguously from 0, with no gap or overlap.
                      EXPECT_EQ(offset, next_offset);
                      next_offset += c.size();
                      got.emplace_back(reinterpret_cast<const char*>(c.data()), c.size());
                  });
        EXPECT_EQ(got, expected) << params.avg_size;
    }
    test::WriteFile(dir.File("empty"), "");
    int calls = 0;
    ChunkFile(dir.File("empty"), kDefaultChunkParams,
              [&](std::uint64_t, std::span<const unsigned char>) { ++calls; });
    EXPECT_EQ(calls, 0);
}

TEST(FastCdc, ParameterRules) {
    EXPECT_TRUE(ValidChunkParams(kDefaultChunkParams));
    EXPECT_FALSE(ValidChunkParams({16384, 60000, 262144}));  // average not a power of two
    // Refused: an average equal to the minimum, tiny sizes, and a 32 MiB maximum.
    EXPECT_FALSE(ValidChunkParams({65536, 65536, 262144}));
    EXPECT_FALSE(ValidChunkParams({16, 64, 256}));
    EXPECT_FALSE(ValidChunkParams({16384, 65536, 32u << 20}));
}

}  // namespace
}  // namespace kestrow::delta
