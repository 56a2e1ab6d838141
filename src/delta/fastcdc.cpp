#include "delta/fastcdc.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <vector>

#include "platform/file_stream.h"

namespace kestrow::delta {
namespace {

// The Gear table: 256 fixed pseudo-random words (splitmix64 from a fixed
// seed). Publisher and client must share it; changing it changes every index.
constexpr std::array<std::uint64_t, 256> MakeGear() {
    std::array<std::uint64_t, 256> table{};
    std::uint64_t state = 0x4b657374726f7721ull;
    for (std::uint64_t& word : table) {
        state += 0x9e3779b97f4a7c15ull;
        std::uint64_t z = state;
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        word = z ^ (z >> 31);
    }
    return table;
}
constexpr std::array<std::uint64_t, 256> kGear = MakeGear();

// The hash shifts left one bit per byte, so its top bits depend on the last
// 64 bytes while its low bits see only the last few: the masks take the top.
constexpr std::uint64_t TopBits(unsigned bits) {
    return bits == 0 ? 0 : ~std::uint64_t{0} << (64 - bits);
}

}  // namespace

bool ValidChunkParams(const ChunkParams& p) {
    return p.min_size >= kMinChunkFloor && p.max_size <= kMaxChunkCeiling &&
           p.min_size < p.avg_size && p.avg_size < p.max_size && std::has_single_bit(p.avg_size);
}

std::size_t NextChunkLength(std::span<const unsigned char> data, const ChunkParams& params) {
    std::size_t n = data.size();
    if (n <= params.min_size) {
        return n;
    }
    n = std::min<std::size_t>(n, params.max_size);
    const std::size_t normal = std::min<std::size_t>(n, params.avg_size);
    // Normalization level 2: two bits more before the average, two fewer after.
    const unsigned bits = static_cast<unsigned>(std::countr_zero(params.avg_size));
    const std::uint64_t mask_small = TopBits(bits + 2);
    const std::uint64_t mask_large = TopBits(bits > 2 ? bits - 2 : 1);
    std::uint64_t hash = 0;
    std::size_t i = params.min_size;
    for (; i < normal; ++i) {
        hash = (hash << 1) + kGear[data[i]];
        if ((hash & mask_small) == 0) {
            return i + 1;
        }
    }
    for (; i < n; ++i) {
        hash = (hash << 1) + kGear[data[i]];
        if ((hash & mask_large) == 0) {
            return i + 1;
        }
    }
    return n;
}

void ChunkFile(const std::string& path, const ChunkParams& params,
               const std::function<void(std::uint64_t, std::span<const unsigned char>)>& on_chunk) {
    platform::FileStream in(path, platform::OpenMode::Read, platform::ShareMode::DenyNone);
    const std::size_t block = std::max<std::size_t>(std::size_t{4} << 20, 4 * params.max_size);
    std::vector<unsigned char> buffer(block);
    std::size_t filled = 0;
    std::size_t start = 0;
    std::uint64_t offset = 0;
    bool eof = false;
    for (;;) {
        if (!eof && filled - start < params.max_size) {
            // Keeps the unfinished tail at the front, then refills.
            std::memmove(buffer.data(), buffer.data() + start, filled - start);
            filled -= start;
            start = 0;
            while (!eof && filled < buffer.size()) {
                const std::int64_t got = in.Read(buffer.data() + filled,
                                                 static_cast<std::int64_t>(buffer.size() - filled));
                if (got <= 0) {
                    eof = true;
                }
                filled += static_cast<std::size_t>(std::max<std::int64_t>(got, 0));
            }
        }
        if (start == filled) {
            return;
        }
        const std::span<const unsigned char> rest(buffer.data() + start, filled - start);
        const std::size_t length = NextChunkLength(rest, params);
        on_chunk(offset, rest.first(length));
        start += length;
        offset += length;
    }
}

}  // namespace kestrow::delta
