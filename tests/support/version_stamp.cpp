/*
 * Copies a program and rewrites the four-part file and product version in its version record, so
 * tests can get executables that report a chosen version. The record is found by its signature
 * bytes. The copy keeps the original's permissions, so an executable stays executable.
 */
#include "support/version_stamp.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "support/temp_dir.h"

namespace kestrow::test {
namespace {

// Writes word little-endian; 0x00010002 becomes the bytes 02 00 01 00. The caller ensures the four
// bytes are in range.
void PutWord(std::string& bytes, std::size_t at, std::uint32_t word) {
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<char>((word >> (8 * i)) & 0xFF);
}

}  // namespace

void CopyWithVersion(const std::string& program, const std::string& copy,
                     const std::string& version) {
    unsigned a = 0, b = 0, c = 0, d = 0;
    // Exactly four unsigned parts are required; "1.2.3" is rejected.
    if (std::sscanf(version.c_str(), "%u.%u.%u.%u", &a, &b, &c, &d) != 4)
        throw std::runtime_error("not a four-part version: " + version);
    std::string bytes = ReadFile(program);
    // Signature 0xFEEF04BD, then structure version 1.0, little-endian.
    static const char kRecord[] = "\xBD\x04\xEF\xFE\x00\x00\x01\x00";
    const std::size_t at = bytes.find(std::string(kRecord, 8));
    // Requires the whole 52-byte record to lie inside the file before any word is written.
    if (at == std::string::npos || at + 52 > bytes.size())
        throw std::runtime_error(program + " has no version record");
    const std::uint32_t ms = (a << 16) | b, ls = (c << 16) | d;
    PutWord(bytes, at + 8, ms);  // file version
    PutWord(bytes, at + 12, ls);
    PutWord(bytes, at + 16, ms);  // product version
    PutWord(bytes, at + 20, ls);
    WriteFile(copy, bytes);
    std::filesystem::permissions(Utf8Path(copy),
                                 std::filesystem::status(Utf8Path(program)).permissions());
}

}  // namespace kestrow::test
