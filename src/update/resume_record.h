#pragma once
// What a download that did not finish leaves for the next try: the archive's
// first bytes in a side file beside the target, and a small record of where
// they came from (the address without its "?<number>" query, which differs
// at every start) and their validators (ETag, Last-Modified). Neither is a
// client file: the scan never reads them, and drops them beside a file that
// is up to date.
//
// Record, UTF-8 text, one "key=value" a line, in this order:
//   kestrow-resume 1
//   url=<address without query>
//   etag=<ETag as sent, or empty>
//   last-modified=<Last-Modified as sent, or empty>
//   end
// Anything else (a record cut short by a killed run included) is no record.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kestrow::update {

// Side files of a target (host paths).
struct ResumeFiles {
    std::string side;    // target + ".lzma.kestrow-resume": the archive's first bytes
    std::string record;  // target + ".lzma.kestrow-resume-record"
};
ResumeFiles ResumeFilesFor(const std::string& target_path);

struct ResumeRecord {
    std::string url;  // without query
    std::string etag;
    std::string last_modified;
};

// The value If-Range may carry: a strong ETag, else the Last-Modified date;
// empty when the answer had neither (such bytes cannot be continued).
std::string IfRangeValidator(const ResumeRecord& record);

// The address up to its query.
std::string_view UrlWithoutQuery(std::string_view url);

std::string FormatResumeRecord(const ResumeRecord& record);
std::optional<ResumeRecord> ParseResumeRecord(std::string_view text);

// nullopt when the file is missing, unreadable, too large or no record.
std::optional<ResumeRecord> ReadResumeRecord(const std::string& path);
// Raises the platform's file errors.
void WriteResumeRecord(const std::string& path, const ResumeRecord& record);

// Deletes both files where present; failures are ignored (a later run
// finds them again).
void DropResumeFiles(const ResumeFiles& files);
// True when either file was there (and is now dropped).
bool DropLeftoverResumeFiles(const std::string& target_path);

}  // namespace kestrow::update
