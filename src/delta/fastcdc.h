#pragma once
// Content-defined chunk boundaries after FastCDC (Xia et al., USENIX ATC
// 2016): a Gear rolling hash, cut-point skipping below the minimum size and
// normalized chunking (a harder mask before the average size, an easier one
// after it), so that an insertion moves only the boundaries next to it.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

namespace kestrow::delta {

struct ChunkParams {
    std::uint32_t min_size = 16 * 1024;
    std::uint32_t avg_size = 64 * 1024;  // a power of two
    std::uint32_t max_size = 256 * 1024;
    bool operator==(const ChunkParams&) const = default;
};

inline constexpr ChunkParams kDefaultChunkParams{};

// Limits any parameters read from elsewhere must keep (the index reader
// checks them): a power-of-two average between the bounds, min < avg < max.
inline constexpr std::uint32_t kMinChunkFloor = 64;
inline constexpr std::uint32_t kMaxChunkCeiling = 16u << 20;
bool ValidChunkParams(const ChunkParams& params);

// Length of the chunk that starts at data[0], given that data holds
// everything up to the end of the input or at least max_size bytes.
std::size_t NextChunkLength(std::span<const unsigned char> data, const ChunkParams& params);

// Every chunk of the file in order, read once through a buffer of a few
// maximum chunk sizes. The span passed on is valid during the call only.
// Throws platform::Error when the file cannot be read.
void ChunkFile(
    const std::string& path, const ChunkParams& params,
    const std::function<void(std::uint64_t offset, std::span<const unsigned char>)>& on_chunk);

}  // namespace kestrow::delta
