/*
 * Downloads one archive into a side file and can continue from bytes that an earlier try or run
 * left there. UsableSideFile picks the start offset and validator from the side file and its
 * record, and drops both when any check fails. FetchArchiveResumable loops on GetToFileFrom and
 * counts the bytes each try brings. When the server refuses the range it starts over from zero,
 * once. On other failures it retries as RetrySchedule allows until stop or the schedule ends the
 * run. A record is written only when an answer starts from zero, and the finished side file then
 * replaces the archive path.
 */
#include "update/archive_fetch.h"

#include <charconv>
#include <exception>
#include <optional>

#include "archive/lzma_decompressor.h"
#include "net/retry_policy.h"
#include "platform/error.h"
#include "platform/file_stream.h"
#include "platform/files.h"
#include "platform/text_rules.h"
#include "update/resume_record.h"
#include "update/thread_for_download.h"

namespace kestrow::update {

namespace {

using platform::Quoted;

// A missing file counts as 0 bytes, so the byte counts also work after a try that left no side
// file.
std::int64_t SizeOf(const std::string& path) {
    return platform::FileExists(path) ? platform::FileSize(path) : 0;
}

// The side file's first bytes must be the header of this file's archive: an
// archive of another size, or bytes that are no archive at all, are not
// continued.
bool HeaderFits(const std::string& side, std::int64_t expected_size) {
    unsigned char bytes[archive::kLzmaHeaderSize];
    try {
        platform::FileStream in(side, platform::OpenMode::Read, platform::ShareMode::DenyNone);
        // A side file shorter than the header, or one that cannot be opened, is not continued.
        if (in.Read(bytes, sizeof bytes) != static_cast<std::int64_t>(sizeof bytes))
            return false;
    } catch (const platform::Error&) {
        return false;
    }
    archive::LzmaHeader header;
    if (!archive::ParseLzmaProperties(bytes, header))
        return false;
    const auto size = archive::ParseLzmaSize(bytes + archive::kLzmaPropertiesSize);
    // Accepts when no size is expected, when the header carries no size, or when the two sizes
    // match. For example, expected 5000 with a header size of 4000 is refused.
    return expected_size < 0 || !size || *size == static_cast<std::uint64_t>(expected_size);
}

// The body's length as announced; -1 when it was not.
std::int64_t AnnouncedLength(const net::HttpClient& http) {
    const auto text = http.ResponseHeader("Content-Length");
    std::int64_t length = -1;
    // A missing header, or text that does not begin with a number, gives -1 just like an
    // unannounced length.
    if (!text ||
        std::from_chars(text->data(), text->data() + text->size(), length).ec != std::errc())
        return -1;
    return length;
}

struct ResumePoint {
    std::int64_t offset = 0;
    std::string validator;
};

// Where the side files let this download go on; drops them when they
// cannot be used (and says why).
ResumePoint UsableSideFile(const ResumeFiles& files, const ArchiveFetch& fetch, const FetchLog& log,
                           const std::string& who) {
    const bool side = platform::FileExists(files.side);
    // Neither file exists: there is nothing to resume and nothing to drop.
    if (!side && !platform::FileExists(files.record))
        return {};
    const char* why = nullptr;
    const std::optional<ResumeRecord> record = ReadResumeRecord(files.record);
    const std::int64_t size = side ? platform::FileSize(files.side) : 0;
    // The first failing check names the reason. The header is read last, and only after the length
    // test has shown that the file can hold a header.
    if (!side)
        why = "no side file";
    else if (!record)
        why = "no record";
    else if (record->url != UrlWithoutQuery(fetch.url))
        why = "other address";
    else if (IfRangeValidator(*record).empty())
        why = "no validator";
    else if (size < static_cast<std::int64_t>(archive::kLzmaHeaderSize))
        why = "too short";
    else if (!HeaderFits(files.side, fetch.expected_size))
        why = "not this file's archive";
    if (why) {
        // Both files are dropped even when only a stray record existed.
        DropResumeFiles(files);
        // A stray record with no side file is dropped without a log line.
        if (side) {
            log(LogLevel::Warn, "Worker download side file dropped: " + who +
                                    ", bytes=" + std::to_string(size) + ", reason=" + Quoted(why));
        }
        return {};
    }
    // The offset is the side file's whole length, so the next request asks for the bytes after the
    // last one stored.
    return {size, IfRangeValidator(*record)};
}

// A failure whose bytes the next try may continue.
bool LeavesContinuableBytes(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const net::EIdSocketError&) {
        // Socket errors always leave continuable bytes; every other failure counts only as far as
        // IsRetryable says.
        return true;  // cut, timed out, or disconnected by us
    } catch (...) {
        return net::IsRetryable(error);
    }
}

// The server would not continue at the offset: start over from zero.
bool RangeRefused(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const net::ERangeRefused&) {
        return true;
    } catch (const net::EIdHTTPProtocolException& e) {
        // 416 is the HTTP status for a range the server cannot satisfy.
        return e.Code() == 416;
    } catch (...) {
        return false;
    }
}

}  // namespace

ArchiveFetchFigures FetchArchiveResumable(net::HttpClient& http, const ArchiveFetch& fetch,
                                          const std::function<bool()>& stop, const FetchLog& log,
                                          const std::string& who) {
    const ResumeFiles files = ResumeFilesFor(fetch.target_path);
    ArchiveFetchFigures figures;
    // May drop side files that do not fit this fetch before the first request is made.
    ResumePoint point = UsableSideFile(files, fetch, log, who);
    if (point.offset > 0) {
        log(LogLevel::Info,
            "Worker download resume: " + who + ", resumed_from=" + std::to_string(point.offset));
    }
    // Reported as resumed unless the run starts from zero, which sets it back to 0.
    std::int64_t from_earlier_run = point.offset;
    net::RetrySchedule schedule;
    bool started_over = false;
    for (;;) {
        ++figures.tries;
        // The bytes already in the side file when this try begins; used to count only what this
        // try appended.
        const std::int64_t before = point.offset;
        bool begun = false;
        net::FileFill fill = net::FileFill::Whole;
        // Runs once the answer is accepted, before its first byte lands.
        const auto on_answer = [&](net::FileFill how) {
            begun = true;
            fill = how;
            // An appended answer keeps the existing bytes and their record.
            if (how == net::FileFill::Appended)
                return;
            // From zero: the old bytes and their record go first, so that a
            // kill at any moment leaves no record beside bytes it does not
            // describe.
            DropResumeFiles(files);
            from_earlier_run = 0;
            const ResumeRecord record{std::string(UrlWithoutQuery(fetch.url)),
                                      http.ResponseHeader("ETag").value_or(""),
                                      http.ResponseHeader("Last-Modified").value_or("")};
            const std::int64_t length = AnnouncedLength(http);
            if (!IfRangeValidator(record).empty() && (length < 0 || length >= kResumableBytes))
                WriteResumeRecord(files.record, record);
        };
        try {
            http.GetToFileFrom(fetch.url, files.side, {point.offset, point.validator}, on_answer);
            // For example, with 3000 bytes before and 10000 after an appended answer, 7000 are
            // counted; after a whole-file answer the full size counts.
            figures.fetched += SizeOf(files.side) - (fill == net::FileFill::Appended ? before : 0);
            break;
        } catch (...) {
            const std::exception_ptr error = std::current_exception();
            // Before an answer is accepted, the side file still holds only earlier bytes, so
            // nothing is counted.
            if (begun) {
                figures.fetched +=
                    SizeOf(files.side) - (fill == net::FileFill::Appended ? before : 0);
            }
            // Starts over only when an offset was requested, and only once per call; a second
            // refusal goes on to the retry schedule.
            if (before > 0 && !started_over && RangeRefused(error)) {
                log(LogLevel::Warn, "Worker download range refused, starting over: " + who +
                                        ", reason=" + Quoted(platform::ExceptionText(error)));
                DropResumeFiles(files);
                point = {};
                from_earlier_run = 0;
                started_over = true;
                continue;
            }
            // An empty wait means the schedule allows no further try for this error.
            const auto wait = schedule.After(error, http);
            // Bytes are kept for a later run only when the error allows continuing, a record
            // exists and the side file is not empty.
            const bool keep = LeavesContinuableBytes(error) && platform::FileExists(files.record) &&
                              SizeOf(files.side) > 0;
            const auto give_up = [&] {
                if (!keep)
                    DropResumeFiles(files);
                else
                    log(LogLevel::Info, "Worker download kept for resume: " + who +
                                            ", bytes=" + std::to_string(SizeOf(files.side)));
            };
            // stop is checked before waiting, so a stop requested during the failed try ends the
            // call at once.
            if (!wait || (stop && stop())) {
                give_up();
                throw;
            }
            log(LogLevel::Warn, "Worker download retry: " + who +
                                    ", try=" + std::to_string(figures.tries + 1) +
                                    ", wait_ms=" + std::to_string(wait->count()) +
                                    ", reason=" + Quoted(platform::ExceptionText(error)));
            // A false return ends the download in the same way as a stop or an exhausted schedule.
            if (!http.Pause(*wait, stop)) {
                give_up();
                throw;
            }
            // Side bytes with no record are not worth a range.
            if (!platform::FileExists(files.record))
                DropResumeFiles(files);  // a small archive's bytes: not worth a range
            // The next try may continue from the bytes this try appended, once they pass the same
            // checks as at the start.
            point = UsableSideFile(files, fetch, log, who);
        }
    }
    // Set after the loop, so a start over inside the loop reports 0.
    figures.resumed = from_earlier_run;
    platform::ReplaceFile(files.side, fetch.archive_path);
    // Deleted only after the replace, so a record never outlives the side file without the archive
    // already being in place.
    if (platform::FileExists(files.record))
        (void)platform::DeleteFile(files.record);
    return figures;
}

}  // namespace kestrow::update
