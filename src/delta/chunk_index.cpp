/*
 * Writes and reads the binary index of a chunked file. The layout is magic, chunk parameters, a
 * zero reserved field, file size and digest, archive and pack sizes, the chunk count, then
 * fixed-size entries holding each chunk's digest, size, packed size and pack offset.
 * ReadChunkIndex throws EIndexError for any index whose length, sizes or offsets disagree with
 * each other or with the chunk parameters. Both file names are derived from the whole file's
 * digest.
 */
#include "delta/chunk_index.h"

#include <algorithm>
#include <cstring>

#include <zstd.h>

namespace kestrow::delta {
namespace {

// Little-endian, low byte first: value 0x0102 written with 4 bytes appends 02 01 00 00.
void PutLe(std::string& out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
    }
}

class Reader {
  public:
    explicit Reader(std::string_view bytes) : bytes_(bytes) {}
    // Reads count bytes little-endian at the current position and advances past them. There is no
    // bounds check here, so callers check lengths first.
    std::uint64_t Le(int count) {
        std::uint64_t value = 0;
        for (int i = 0; i < count; ++i) {
            value |= std::uint64_t{static_cast<unsigned char>(bytes_[at_ + i])} << (8 * i);
        }
        at_ += static_cast<std::size_t>(count);
        return value;
    }
    std::uint32_t U32() { return static_cast<std::uint32_t>(Le(4)); }
    std::uint64_t U64() { return Le(8); }
    trust::Digest Digest() {
        trust::Digest d{};
        std::memcpy(d.data(), bytes_.data() + at_, d.size());
        at_ += d.size();
        return d;
    }

  private:
    std::string_view bytes_;
    std::size_t at_ = 0;
};

[[noreturn]] void Fail(const std::string& what) {
    throw EIndexError("chunk index: " + what);
}

}  // namespace

std::string WriteChunkIndex(const ChunkIndex& index) {
    std::string out(kIndexMagic);
    out.reserve(kIndexHeaderSize + kIndexEntrySize * index.chunks.size());
    PutLe(out, index.params.min_size, 4);
    PutLe(out, index.params.avg_size, 4);
    PutLe(out, index.params.max_size, 4);
    // The reserved field is always written as 0, and the reader rejects any other value.
    PutLe(out, 0, 4);
    PutLe(out, index.file_size, 8);
    out.append(reinterpret_cast<const char*>(index.file_sha256.data()), index.file_sha256.size());
    PutLe(out, index.archive_size, 8);
    PutLe(out, index.pack_size, 8);
    PutLe(out, index.chunks.size(), 8);
    for (const ChunkEntry& c : index.chunks) {
        out.append(reinterpret_cast<const char*>(c.sha256.data()), c.sha256.size());
        PutLe(out, c.size, 4);
        PutLe(out, c.packed_size, 4);
        PutLe(out, c.pack_offset, 8);
    }
    return out;
}

ChunkIndex ReadChunkIndex(std::string_view bytes) {
    if (bytes.size() > kMaxIndexBytes) {
        Fail("larger than " + std::to_string(kMaxIndexBytes) + " bytes");
    }
    if (bytes.size() < kIndexHeaderSize || bytes.substr(0, kIndexMagic.size()) != kIndexMagic) {
        Fail("not an index");
    }
    Reader r(bytes.substr(kIndexMagic.size()));
    ChunkIndex index;
    index.params.min_size = r.U32();
    index.params.avg_size = r.U32();
    index.params.max_size = r.U32();
    if (!ValidChunkParams(index.params)) {
        Fail("chunk sizes out of range");
    }
    if (r.U32() != 0) {
        Fail("reserved field set");
    }
    index.file_size = r.U64();
    index.file_sha256 = r.Digest();
    index.archive_size = r.U64();
    index.pack_size = r.U64();
    const std::uint64_t count = r.U64();
    // Checked before any entry is read. The bytes after the header must be an exact multiple of
    // the entry size equal to count, for example exactly 2 * kIndexEntrySize bytes for 2 chunks,
    // so the loop never reads past the end.
    if (count != (bytes.size() - kIndexHeaderSize) / kIndexEntrySize ||
        (bytes.size() - kIndexHeaderSize) % kIndexEntrySize != 0) {
        Fail("length does not fit the chunk count");
    }
    index.chunks.resize(count);
    std::uint64_t file_at = 0;
    std::uint64_t pack_at = 0;
    for (std::uint64_t i = 0; i < count; ++i) {
        ChunkEntry& c = index.chunks[i];
        c.sha256 = r.Digest();
        c.size = r.U32();
        c.packed_size = r.U32();
        c.pack_offset = r.U64();
        const bool last = i + 1 == count;
        // Every chunk except the last must be larger than min_size, and no chunk may be empty or
        // larger than max_size. Only the last chunk may be short.
        if (c.size == 0 || c.size > index.params.max_size ||
            (!last && c.size <= index.params.min_size)) {
            Fail("chunk " + std::to_string(i) + " has a size the chunker never gives");
        }
        // A chunk's packed form may not exceed zstd's worst-case compressed size for its plain
        // size.
        if (c.packed_size == 0 || c.packed_size > ZSTD_compressBound(c.size)) {
            Fail("chunk " + std::to_string(i) + " is too large in the pack");
        }
        // Chunks sit back to back in the pack from offset 0: packed sizes 100 and 80 need offsets
        // 0 and 100, and a pack_size of 180.
        if (c.pack_offset != pack_at) {
            Fail("chunk " + std::to_string(i) + " is not where the one before it ends");
        }
        file_at += c.size;
        pack_at += c.packed_size;
    }
    // The running sums must match the header exactly, so no part of the file or the pack is left
    // uncovered.
    if (file_at != index.file_size) {
        Fail("chunk sizes do not add up to the file size");
    }
    if (pack_at != index.pack_size) {
        Fail("packed sizes do not add up to the pack size");
    }
    return index;
}

// The lowercase or uppercase form is whatever DigestHex gives; the index and the pack of one file
// share the hex stem and differ only in extension.
std::string IndexFileName(const trust::Digest& file_sha256) {
    return trust::DigestHex(file_sha256) + ".cdcx";
}

std::string PackFileName(const trust::Digest& file_sha256) {
    return trust::DigestHex(file_sha256) + ".pack";
}

}  // namespace kestrow::delta
