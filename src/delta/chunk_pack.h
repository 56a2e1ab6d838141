#pragma once
// Making a file's pack and index, and unpacking one chunk of a pack.

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "delta/chunk_index.h"

struct ZSTD_CCtx_s;
struct ZSTD_DCtx_s;

namespace kestrow::delta {

// A chunk the pack does not unpack to what its index promises.
KESTROW_DECLARE_ERROR(EChunkError, Error);

// zstd level of the chunks: on game-like data level 12 comes within 4 % of
// level 19's size in an eighth of its time (level 19 costs as much as the
// LZMA archive itself, which would double the publisher's work).
inline constexpr int kDefaultPackLevel = 12;

// Compresses source into pack_path chunk by chunk (written through a
// temporary file beside it, so a pack is either whole or absent) and returns
// its index; archive_size is the caller's to fill. progress gets the bytes of
// the source read since the last call. Throws platform::Error.
ChunkIndex WritePack(const std::string& source, const std::string& pack_path,
                     const ChunkParams& params, int level,
                     const std::function<void(std::uint64_t)>& progress = {});

// One zstd decoding context, reused across chunks.
class ChunkDecoder {
  public:
    ChunkDecoder();
    // Unpacks exactly one frame of exactly entry.size bytes into out and
    // checks its SHA-256; EChunkError otherwise.
    void Decode(std::span<const unsigned char> packed, const ChunkEntry& entry,
                std::vector<unsigned char>& out);

  private:
    struct Free {
        void operator()(ZSTD_DCtx_s* ctx) const;
    };
    std::unique_ptr<ZSTD_DCtx_s, Free> ctx_;
};

}  // namespace kestrow::delta
