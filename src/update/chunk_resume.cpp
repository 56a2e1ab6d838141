/*
 * Names the two side files a chunk update keeps beside its target, and converts the record between
 * ChunkRecord and text. The shared side-record format handles the header, key order and end line;
 * here the values are only checked to be a SHA-256 hex digest and two whole unsigned numbers.
 * Reading caps the text at kRecordCap bytes, writing replaces the whole file, and dropping removes
 * both files together.
 */
#include "update/chunk_resume.h"

#include <charconv>
#include <vector>

#include "platform/error.h"
#include "platform/file_stream.h"
#include "platform/files.h"
#include "platform/whole_file.h"
#include "update/side_record.h"

namespace kestrow::update {

namespace {

constexpr std::string_view kMagic = "kestrow-chunks 1";
// Limit passed to ReadSideRecordText; a file longer than this gives nullopt from ReadChunkRecord,
// as the header states.
constexpr std::size_t kRecordCap = 4096;

// Accepts whole decimal text only: "", "12x", a sign, spaces or a value above 2^64-1 (from_chars
// reports out of range) all give nullopt.
std::optional<std::uint64_t> Number(std::string_view text) {
    std::uint64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

}  // namespace

ChunkSideFiles ChunkSideFilesFor(const std::string& target_path) {
    return {target_path + ".kestrow-chunks", target_path + ".kestrow-chunks-record"};
}

std::string FormatChunkRecord(const ChunkRecord& record) {
    const SideRecordField fields[] = {{"sha256", trust::DigestHex(record.sha256)},
                                      {"chunks", std::to_string(record.chunks)},
                                      {"bytes", std::to_string(record.bytes)}};
    return FormatSideRecord(kMagic, fields);
}

std::optional<ChunkRecord> ParseChunkRecord(std::string_view text) {
    constexpr std::string_view kKeys[] = {"sha256", "chunks", "bytes"};
    // Values come back in kKeys order: index 0 is the digest, 1 the chunk count, 2 the byte count.
    const auto values = ParseSideRecord(text, kMagic, kKeys);
    if (!values)
        return std::nullopt;
    const auto digest = trust::ParseDigestHex((*values)[0]);
    const auto chunk_count = Number((*values)[1]);
    const auto byte_count = Number((*values)[2]);
    if (!digest || !chunk_count || !byte_count)
        return std::nullopt;
    return ChunkRecord{*digest, *chunk_count, *byte_count};
}

std::optional<ChunkRecord> ReadChunkRecord(const std::string& path) {
    const auto text = ReadSideRecordText(path, kRecordCap);
    return text ? ParseChunkRecord(*text) : std::nullopt;
}

void WriteChunkRecord(const std::string& path, const ChunkRecord& record) {
    platform::WriteWholeFile(path, FormatChunkRecord(record));
}

bool DropChunkSideFiles(const ChunkSideFiles& files) {
    bool any = false;
    // Both paths are tried even when the first is absent; the result tells presence, not whether a
    // delete succeeded.
    for (const std::string* path : {&files.side, &files.record}) {
        if (platform::FileExists(*path)) {
            any = true;
            (void)platform::DeleteFile(*path);
        }
    }
    return any;
}

}  // namespace kestrow::update
