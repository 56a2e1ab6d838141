/*
 * Builds a file's pack by taking each content-defined chunk that ChunkFile yields, compressing it
 * into a zstd frame of its own and appending the frames back to back, while recording each chunk's
 * SHA-256, sizes and pack offset in a ChunkIndex. ChunkDecoder does the reverse for one frame and
 * checks the result against its entry. The pack is written under a ".part" name and moved onto its
 * final path only after every chunk has gone through; any throw deletes the part file instead.
 */
#include "delta/chunk_pack.h"

#include <zstd.h>

#include "platform/file_stream.h"
#include "platform/files.h"

namespace kestrow::delta {
namespace {

struct FreeCCtx {
    void operator()(ZSTD_CCtx* ctx) const { ZSTD_freeCCtx(ctx); }
};

}  // namespace

void ChunkDecoder::Free::operator()(ZSTD_DCtx_s* ctx) const {
    ZSTD_freeDCtx(ctx);
}

ChunkDecoder::ChunkDecoder() : ctx_(ZSTD_createDCtx()) {
    if (!ctx_) {
        throw EChunkError("zstd: no memory for a decoder");
    }
}

void ChunkDecoder::Decode(std::span<const unsigned char> packed, const ChunkEntry& entry,
                          std::vector<unsigned char>& out) {
    // One frame that fills the chunk exactly; anything else is a damaged pack.
    if (ZSTD_findFrameCompressedSize(packed.data(), packed.size()) != packed.size() ||
        ZSTD_getFrameContentSize(packed.data(), packed.size()) != entry.size) {
        throw EChunkError("chunk is not one zstd frame of its size");
    }
    // The output is sized to the promised length, so a frame that tries to unpack more than
    // entry.size cannot write past it and shows up as an error.
    out.resize(entry.size);
    const std::size_t got =
        ZSTD_decompressDCtx(ctx_.get(), out.data(), out.size(), packed.data(), packed.size());
    if (ZSTD_isError(got) || got != entry.size) {
        throw EChunkError("chunk does not unpack");
    }
    if (trust::Sha256Of({reinterpret_cast<const char*>(out.data()), out.size()}) != entry.sha256) {
        throw EChunkError("chunk hash mismatch");
    }
}

ChunkIndex WritePack(const std::string& source, const std::string& pack_path,
                     const ChunkParams& params, int level,
                     const std::function<void(std::uint64_t)>& progress) {
    const std::unique_ptr<ZSTD_CCtx, FreeCCtx> ctx(ZSTD_createCCtx());
    if (!ctx) {
        throw EChunkError("zstd: no memory for an encoder");
    }
    ChunkIndex index;
    index.params = params;
    trust::Sha256 whole;
    // ChunkFile never hands on a chunk longer than max_size, so one buffer of zstd's bound for
    // that size holds every compressed chunk.
    std::vector<unsigned char> packed(ZSTD_compressBound(params.max_size));
    const std::string part = pack_path + ".part";
    try {
        platform::FileStream out(part, platform::OpenMode::Create, platform::ShareMode::Exclusive);
        ChunkFile(source, params, [&](std::uint64_t, std::span<const unsigned char> chunk) {
            const std::size_t n = ZSTD_compressCCtx(ctx.get(), packed.data(), packed.size(),
                                                    chunk.data(), chunk.size(), level);
            if (ZSTD_isError(n)) {
                throw EChunkError(std::string("zstd: ") + ZSTD_getErrorName(n));
            }
            out.Write(packed.data(), static_cast<std::int64_t>(n));
            const std::string_view bytes(reinterpret_cast<const char*>(chunk.data()), chunk.size());
            whole.Update(bytes);
            // The offset is the pack size before this frame is added, so offsets run without gaps:
            // frames of 100 and 80 bytes get offsets 0 and 100, and pack_size ends at 180.
            index.chunks.push_back({trust::Sha256Of(bytes),
                                    static_cast<std::uint32_t>(chunk.size()),
                                    static_cast<std::uint32_t>(n), index.pack_size});
            index.pack_size += n;
            index.file_size += chunk.size();
            if (progress) {
                progress(chunk.size());
            }
        });
    } catch (...) {
        (void)platform::DeleteFile(part);
        throw;
    }
    // The whole-file hash is taken only after ChunkFile returned normally. The FileStream was
    // declared inside the try block, so it is already closed when the part file replaces
    // pack_path.
    index.file_sha256 = whole.Final();
    platform::ReplaceFile(part, pack_path);
    return index;
}

}  // namespace kestrow::delta
