#include "update/chunk_resume.h"

#include <charconv>
#include <vector>

#include "platform/error.h"
#include "platform/file_stream.h"
#include "platform/files.h"
#include "platform/whole_file.h"

namespace kestrow::update {

namespace {

constexpr std::string_view kMagic = "kestrow-chunks 1";
constexpr std::string_view kEnd = "end";
constexpr std::size_t kRecordCap = 4096;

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
    std::string text(kMagic);
    text += "\nsha256=" + trust::DigestHex(record.sha256) +
            "\nchunks=" + std::to_string(record.chunks) +
            "\nbytes=" + std::to_string(record.bytes) + "\n";
    text += kEnd;
    text += "\n";
    return text;
}

std::optional<ChunkRecord> ParseChunkRecord(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        if (end == std::string_view::npos)
            return std::nullopt;  // cut short
        lines.push_back(text.substr(0, end));
        text.remove_prefix(end + 1);
    }
    if (lines.size() != 5 || lines[0] != kMagic || lines[4] != kEnd)
        return std::nullopt;
    const auto value = [&](std::size_t i, std::string_view key) -> std::optional<std::string_view> {
        if (!lines[i].starts_with(key))
            return std::nullopt;
        return lines[i].substr(key.size());
    };
    const auto sha = value(1, "sha256=");
    const auto chunks = value(2, "chunks=");
    const auto bytes = value(3, "bytes=");
    if (!sha || !chunks || !bytes)
        return std::nullopt;
    const auto digest = trust::ParseDigestHex(*sha);
    const auto chunk_count = Number(*chunks);
    const auto byte_count = Number(*bytes);
    if (!digest || !chunk_count || !byte_count)
        return std::nullopt;
    return ChunkRecord{*digest, *chunk_count, *byte_count};
}

std::optional<ChunkRecord> ReadChunkRecord(const std::string& path) {
    if (!platform::FileExists(path))
        return std::nullopt;
    try {
        return ParseChunkRecord(platform::ReadWholeRegularFile(path, kRecordCap));
    } catch (const platform::Error&) {
        return std::nullopt;
    }
}

void WriteChunkRecord(const std::string& path, const ChunkRecord& record) {
    platform::WriteWholeFile(path, FormatChunkRecord(record));
}

bool DropChunkSideFiles(const ChunkSideFiles& files) {
    bool any = false;
    for (const std::string* path : {&files.side, &files.record}) {
        if (platform::FileExists(*path)) {
            any = true;
            (void)platform::DeleteFile(*path);
        }
    }
    return any;
}

}  // namespace kestrow::update
