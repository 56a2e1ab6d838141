#include "update/resume_record.h"

#include <vector>

#include "platform/error.h"
#include "platform/file_stream.h"
#include "platform/files.h"
#include "platform/whole_file.h"

namespace kestrow::update {

namespace {

constexpr std::string_view kMagic = "kestrow-resume 1";
constexpr std::string_view kEnd = "end";
// Far above any real record (an address and two header values).
constexpr std::size_t kRecordCap = 64 * 1024;

bool HasLineBreak(std::string_view text) {
    return text.find_first_of("\r\n") != std::string_view::npos;
}

}  // namespace

ResumeFiles ResumeFilesFor(const std::string& target_path) {
    return {target_path + ".lzma.kestrow-resume", target_path + ".lzma.kestrow-resume-record"};
}

std::string IfRangeValidator(const ResumeRecord& record) {
    // A weak ETag never matches in If-Range: the server would always resend.
    if (!record.etag.empty() && !record.etag.starts_with("W/"))
        return record.etag;
    return record.last_modified;
}

std::string_view UrlWithoutQuery(std::string_view url) {
    return url.substr(0, url.find('?'));
}

std::string FormatResumeRecord(const ResumeRecord& record) {
    std::string text(kMagic);
    text += "\nurl=" + record.url + "\netag=" + record.etag +
            "\nlast-modified=" + record.last_modified + "\n";
    text += kEnd;
    text += "\n";
    return text;
}

std::optional<ResumeRecord> ParseResumeRecord(std::string_view text) {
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
    const auto value = [&](std::size_t i, std::string_view key) -> std::optional<std::string> {
        if (!lines[i].starts_with(key) || HasLineBreak(lines[i]))
            return std::nullopt;
        return std::string(lines[i].substr(key.size()));
    };
    auto url = value(1, "url=");
    auto etag = value(2, "etag=");
    auto last_modified = value(3, "last-modified=");
    if (!url || !etag || !last_modified || url->empty())
        return std::nullopt;
    return ResumeRecord{std::move(*url), std::move(*etag), std::move(*last_modified)};
}

std::optional<ResumeRecord> ReadResumeRecord(const std::string& path) {
    if (!platform::FileExists(path))
        return std::nullopt;
    try {
        return ParseResumeRecord(platform::ReadWholeRegularFile(path, kRecordCap));
    } catch (const platform::Error&) {
        return std::nullopt;
    }
}

void WriteResumeRecord(const std::string& path, const ResumeRecord& record) {
    platform::WriteWholeFile(path, FormatResumeRecord(record));
}

void DropResumeFiles(const ResumeFiles& files) {
    for (const std::string* path : {&files.side, &files.record}) {
        if (platform::FileExists(*path))
            (void)platform::DeleteFile(*path);
    }
}

bool DropLeftoverResumeFiles(const std::string& target_path) {
    const ResumeFiles files = ResumeFilesFor(target_path);
    if (!platform::FileExists(files.side) && !platform::FileExists(files.record))
        return false;
    DropResumeFiles(files);
    return true;
}

}  // namespace kestrow::update
