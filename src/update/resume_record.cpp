/*
 * Names, writes, reads and deletes the two side files that an unfinished archive download leaves
 * beside its target. ResumeFilesFor derives both host paths from the target path.
 * FormatResumeRecord and ParseResumeRecord convert a ResumeRecord to and from side-record text
 * under kMagic, with the keys url, etag and last-modified in that order. ReadResumeRecord reads at
 * most kRecordCap bytes before parsing. The drop functions delete whatever is present and report
 * whether anything was there.
 */
#include "update/resume_record.h"

#include <vector>

#include "platform/error.h"
#include "platform/file_stream.h"
#include "platform/files.h"
#include "platform/whole_file.h"
#include "update/side_record.h"

namespace kestrow::update {

namespace {

constexpr std::string_view kMagic = "kestrow-resume 1";
// Far above any real record (an address and two header values).
constexpr std::size_t kRecordCap = 64 * 1024;

}  // namespace

ResumeFiles ResumeFilesFor(const std::string& target_path) {
    return {target_path + ".lzma.kestrow-resume", target_path + ".lzma.kestrow-resume-record"};
}

// "W/\"a\"" with a date gives the date; a strong "\"a\"" gives itself; neither field set gives
// empty.
std::string IfRangeValidator(const ResumeRecord& record) {
    // A weak ETag never matches in If-Range: the server would always resend.
    if (!record.etag.empty() && !record.etag.starts_with("W/"))
        return record.etag;
    return record.last_modified;
}

// Without '?', find returns npos and substr keeps the whole address.
std::string_view UrlWithoutQuery(std::string_view url) {
    return url.substr(0, url.find('?'));
}

std::string FormatResumeRecord(const ResumeRecord& record) {
    const SideRecordField fields[] = {
        {"url", record.url}, {"etag", record.etag}, {"last-modified", record.last_modified}};
    return FormatSideRecord(kMagic, fields);
}

std::optional<ResumeRecord> ParseResumeRecord(std::string_view text) {
    constexpr std::string_view kKeys[] = {"url", "etag", "last-modified"};
    auto values = ParseSideRecord(text, kMagic, kKeys);
    // The values come in kKeys order. A record with an empty url counts as no record, so
    // validators without an address are never used.
    if (!values || (*values)[0].empty())
        return std::nullopt;
    return ResumeRecord{std::move((*values)[0]), std::move((*values)[1]), std::move((*values)[2])};
}

std::optional<ResumeRecord> ReadResumeRecord(const std::string& path) {
    const auto text = ReadSideRecordText(path, kRecordCap);
    return text ? ParseResumeRecord(*text) : std::nullopt;
}

void WriteResumeRecord(const std::string& path, const ResumeRecord& record) {
    platform::WriteWholeFile(path, FormatResumeRecord(record));
}

// A missing file is skipped; the result of each delete is discarded.
void DropResumeFiles(const ResumeFiles& files) {
    for (const std::string* path : {&files.side, &files.record}) {
        if (platform::FileExists(*path))
            (void)platform::DeleteFile(*path);
    }
}

// True as soon as either file existed, even when its delete then failed.
bool DropLeftoverResumeFiles(const std::string& target_path) {
    const ResumeFiles files = ResumeFilesFor(target_path);
    if (!platform::FileExists(files.side) && !platform::FileExists(files.record))
        return false;
    DropResumeFiles(files);
    return true;
}

}  // namespace kestrow::update
