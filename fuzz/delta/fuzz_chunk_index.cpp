// Any bytes as a chunk index: the strict reader either refuses them with its
// error or reads an index that writes back to exactly the same bytes and
// whose chunks tile the file and the pack without gaps.

#include <cstdint>
#include <string>
#include <string_view>

#include "delta/chunk_index.h"

namespace {

using namespace kestrow::delta;

void Require(bool condition) {
    if (!condition)
        __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    try {
        const ChunkIndex index = ReadChunkIndex(bytes);
        Require(WriteChunkIndex(index) == bytes);
        std::uint64_t file = 0, pack = 0;
        for (const ChunkEntry& c : index.chunks) {
            Require(c.pack_offset == pack && c.size <= index.params.max_size);
            file += c.size;
            pack += c.packed_size;
        }
        Require(file == index.file_size && pack == index.pack_size);
    } catch (const EIndexError&) {
    }
    return 0;
}
