#include "archive/crc32.h"

#include <algorithm>
#include <memory>
#include <new>

#include "platform/error.h"

#if defined(KESTROW_HAVE_ISAL)
#include <isa-l/crc.h>
#else
#include <lzma.h>
#endif

namespace kestrow::archive {
namespace {

constexpr std::array<std::uint32_t, 256> MakeTable() {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t value = n;
        for (int bit = 0; bit < 8; ++bit) {
            value = (value & 1) != 0 ? (value >> 1) ^ 0xEDB88320u : value >> 1;
        }
        table[n] = value;
    }
    return table;
}

// Constant-initialised: no start-up order or thread questions.
constinit const std::array<std::uint32_t, 256> kTable = MakeTable();

constexpr std::align_val_t kBufferAlignment{4096};

struct AlignedDelete {
    void operator()(unsigned char* p) const { ::operator delete(p, kBufferAlignment); }
};

std::uint32_t ReadCRC32(platform::FileStream& stream, std::int64_t count, std::int64_t max_buffer) {
    std::uint32_t reg = 0xFFFFFFFFu;
    if (count <= 0)
        return reg ^ 0xFFFFFFFFu;
    const std::int64_t buffer_size = std::min(count, max_buffer);
    // Page-aligned: the kernel's copy into user memory runs fastest there.
    std::unique_ptr<unsigned char, AlignedDelete> buffer(static_cast<unsigned char*>(
        ::operator new(static_cast<std::size_t>(buffer_size), kBufferAlignment)));
    while (count > 0) {
        const std::int64_t chunk = std::min(buffer_size, count);
        stream.ReadBuffer(buffer.get(), chunk);
        reg = UpdateCRC32(reg, buffer.get(), static_cast<std::size_t>(chunk));
        count -= chunk;
    }
    return reg ^ 0xFFFFFFFFu;
}

}  // namespace

const std::array<std::uint32_t, 256>& CRC32Table() {
    return kTable;
}

std::uint32_t UpdateCRC32(std::uint32_t reg, const void* buffer, std::size_t length) {
    // Both library kernels invert on entry and exit; undo that to keep the raw
    // register interface.
#if defined(KESTROW_HAVE_ISAL)
    return ~crc32_gzip_refl(~reg, static_cast<const unsigned char*>(buffer), length);
#else
    return ~lzma_crc32(static_cast<const std::uint8_t*>(buffer), length, ~reg);
#endif
}

std::uint32_t StreamCRC32(platform::FileStream& stream, std::int64_t count) {
    if (count == 0) {
        stream.Seek(0, platform::SeekOrigin::Begin);
        count = stream.Size();
    }
    return ReadCRC32(stream, count, kCrcReadBufferBytes);
}

std::string CrcText(std::uint32_t crc) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text(8, '0');
    for (int i = 7; i >= 0; --i) {
        text[static_cast<std::size_t>(i)] = kDigits[crc & 0xF];
        crc >>= 4;
    }
    return text;
}

std::string FileCRC32(const std::string& file_name) {
    platform::FileStream stream(file_name, platform::OpenMode::Read, platform::ShareMode::DenyNone);
    // A fresh stream stands at 0, so the whole-stream count needs no seek. Most
    // client files fit one buffer, where read-ahead advice has nothing to do;
    // every system call saved shows on a scan of thousands of cached files.
    const std::int64_t size = stream.Size();
    if (size == 0)
        return CrcText(0);
    if (size > kCrcReadBufferBytes)
        stream.Advise(platform::AccessHint::Sequential);
    return CrcText(ReadCRC32(stream, size, kCrcReadBufferBytes));
}

}  // namespace kestrow::archive
