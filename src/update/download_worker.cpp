/*
 * Runs one download worker thread. It takes items from the shared run state until none is left, a
 * stop comes or an item fails. For each item it first tries a chunk update of the existing file,
 * and otherwise fetches the whole archive resumably (size-capped and checked when the release is
 * signed) and queues it for extraction. Each worker owns one kept HTTP client, registered with the
 * owner while the thread runs; its progress handlers feed this worker's bar in the shared state,
 * and the chunk update swaps them out, then they are reinstalled. The free helpers build the
 * combined status line, URLs, bare names and speed texts.
 */
#include "update/download_worker.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <exception>
#include <utility>

#include "core/launcher_state.h"
#include "core/status_texts.h"
#include "delta/chunk_index.h"
#include "platform/env.h"
#include "platform/error.h"
#include "platform/files.h"
#include "platform/local_time.h"
#include "platform/text_rules.h"
#include "update/archive_fetch.h"
#include "update/delta_fetch.h"
#include "update/http_tuning.h"
#include "update/item_fields.h"
#include "update/release_trust.h"
#include "update/run_texts.h"
#include "update/thread_for_download.h"

namespace kestrow::update {

namespace {

using Clock = std::chrono::steady_clock;

// Whole milliseconds, truncated toward zero.
std::int64_t MsBetween(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(to - from).count();
}

using platform::Quoted;

}  // namespace

// Written for two worker slots. Both busy shows both names; one busy shows its name after the
// language's prefix, e.g. prefix + "a.dat ..."; none busy shows the waiting text. Gives nullopt
// when no prefix text exists for the language.
std::optional<std::string> ComposeWorkerStatus(const std::string& s1, const std::string& s2,
                                               int language) {
    const bool busy1 = s1 != kWorkerIdle;
    const bool busy2 = s2 != kWorkerIdle;
    if (busy1 && busy2) {
        return s1 + " ... / " + s2 + " ...";
    }
    if (busy1 || busy2) {
        auto prefix = DownloadingPrefixText(language);
        if (!prefix) {
            return std::nullopt;
        }
        return *prefix + (busy1 ? s1 : s2) + " ...";
    }
    return WaitingForDownloadText(language);
}

// Only backslashes and spaces are rewritten: "data\my file.pak" becomes "data/my file.pak" with
// the space as %20. Every other character, '%', '?' and non-ASCII bytes included, passes
// unchanged, so the query the caller appended stays intact.
std::string EncodeUrl(std::string text) {
    std::string out;
    out.reserve(text.size() + 8);
    for (const char c : text) {
        if (c == '\\') {
            out += '/';
        } else if (c == ' ') {
            out += "%20";
        } else {
            out += c;
        }
    }
    return out;
}

// Always parsed with the Windows path style, whatever the host is.
std::string BareFileName(const std::string& name) {
    return std::string(platform::FileNameOf(name, platform::PathStyle::kWindows));
}

// MiB per second with two decimals: 5,242,880 bytes in 2,000 ms gives "2.50", with '.' swapped for
// the local decimal separator. A non-positive time gives zero rather than dividing by it.
std::string FormatSpeedMbs(std::int64_t bytes, std::int64_t elapsed_ms) {
    const double speed = elapsed_ms > 0 ? static_cast<double>(bytes) / 1024.0 / 1024.0 /
                                              (static_cast<double>(elapsed_ms) / 1000.0)
                                        : 0.0;
    char text[64];
    std::snprintf(text, sizeof text, "%.2f", speed);
    std::string out = text;
    const std::size_t dot = out.find('.');
    if (dot != std::string::npos) {
        out.replace(dot, 1, platform::LocalDecimalSeparator());
    }
    return out;
}

// FState is the owner's shared run state, held by reference, so the owner must outlive the worker.
TDownloadWorker::TDownloadWorker(ThreadForDownLoad& AOwner, std::int32_t AWorkerId)
    : FOwner(AOwner), FState(AOwner.State()), FWorkerId(AWorkerId) {}

TDownloadWorker::~TDownloadWorker() {
    // Whatever ended the phase, the thread is stopped before it goes.
    Terminate();
    WaitFor();
}

// Execute runs on a thread the owner starts. WaitFor joins it, and the destructor calls Terminate
// and WaitFor so the thread never outlives the worker.
void TDownloadWorker::Start() {
    thread_ = FOwner.StartWorkerThread([this] { Execute(); });
}

// The joinable check makes a second call, such as from the destructor after an explicit WaitFor,
// do nothing.
void TDownloadWorker::WaitFor() {
    if (thread_.joinable()) {
        thread_.join();
    }
}

void TDownloadWorker::Execute() {
    const std::string id = std::to_string(FWorkerId);
    FOwner.WriteLog(LogLevel::Info, "Download worker started: worker=" + id);
    try {
        // Inside the try so that a failure to create the client becomes this worker's error
        // instead of escaping the thread.
        CreateWorkerHttp();
        SetWorkerStatus(std::string(kWorkerIdle));
        // Item failures set HasError instead of raising, so this condition is what stops the
        // worker after its first failed item.
        while (!terminated_.load() && !FOwner.Terminated() && !HasError) {
            // nullopt once no item is left, which ends the worker normally.
            const auto claimed = FState.TakeNextItem();
            if (!claimed) {
                break;
            }
            DownloadItem(claimed->item, claimed->index);
        }
        SetWorkerStatus(std::string(kWorkerIdle));
    } catch (...) {
        // Only a failure outside an item lands here (the client itself, the
        // window): the worker ends with it as its error.
        if (!HasError) {
            // An item's earlier message is kept; only the first error is reported.
            HasError = true;
            ErrorMessage = platform::ExceptionText(std::current_exception());
        }
        FOwner.WriteException("Download worker failed: worker=" + id, std::current_exception());
    }
    // Unregistered on every way out, since the client goes with the worker.
    if (FHTTP) {
        FOwner.UnregisterWorkerClient(FHTTP.get());
    }
    FOwner.WriteLog(LogLevel::Info, "Download worker finished: worker=" + id +
                                        ", has_error=" + (HasError ? "True" : "False") +
                                        ", error_message=" + Quoted(ErrorMessage));
}

void TDownloadWorker::CreateWorkerHttp() {
    FHTTP = std::make_unique<net::HttpClient>(
        FOwner.HttpSettingsFor(ThreadForDownLoad::HttpClientRole::DownloadWorker));
    FOwner.RegisterWorkerClient(FHTTP.get());
    // Installed once here and again after every chunk update, which replaces them for its own
    // progress.
    InstallProgressHandlers();
    const net::HttpSettings& settings = FHTTP->Settings();
    FOwner.WriteLog(LogLevel::Info,
                    "Download worker HTTP created: worker=" + std::to_string(FWorkerId) +
                        ", connect_timeout_ms=" + std::to_string(settings.connect_timeout_ms) +
                        ", read_timeout_ms=" + std::to_string(settings.read_timeout_ms) +
                        ", connection=keep-alive");
}

void TDownloadWorker::InstallProgressHandlers() {
    FHTTP->SetProgressHandlers({
        [this](std::int64_t max) { WorkerWorkBegin(max); },
        [this](std::int64_t count) { WorkerWork(count); },
        [this] { WorkerWorkEnd(); },
    });
    // A continued archive's bar starts at what its side file held.
    FHTTP->SetContinueHandler(
        [this](std::int64_t max, std::int64_t start) { SetWorkerProgress(max, start); });
}

// True only when the chunk update replaced the target; false sends the item to the whole-archive
// path.
bool TDownloadWorker::UpdateFromChunksIfWorth(const std::string& item, const ItemDownload& d,
                                              const std::string& target_path) {
    const ThreadForDownLoad::DeltaSource* source = FOwner.FindDeltaSource(item);
    // An empty or missing old file has nothing to give.
    if (!source || d.expected <= 0 || FOwner.FolderWithoutChunks(source->folder_url) ||
        !platform::FileExists(target_path) || platform::FileSize(target_path) <= 0) {
        // Refused with no delta source, a missing or unknown size (expected is -1 when the size
        // field is absent), a folder already known to lack chunks, or an absent or empty old file.
        return false;
    }
    DeltaRequest request;
    // Both names derive from the new file's digest, so the index and pack always belong to the
    // file the catalogue names.
    request.index_url = source->folder_url + delta::IndexFileName(source->sha256);
    request.pack_url = source->folder_url + delta::PackFileName(source->sha256);
    request.target_path = target_path;
    request.sha256 = source->sha256;
    request.size = d.expected;
    request.crc = source->crc;
    // Ends a retry wait when this worker or the whole owner is told to stop; the abort flag is
    // passed separately as cancel.
    request.stop = [this] { return terminated_.load() || FOwner.Terminated(); };
    // Captures d by reference, which is safe only because the request does not outlive this call.
    request.note = [this, &d](const std::string& event, const std::string& details) {
        FOwner.WriteLog(LogLevel::Warn,
                        "Worker chunk " + event + ": worker=" + std::to_string(FWorkerId) +
                            ", index=" + d.position + ", file=" + Quoted(d.name) + ", " + details);
    };
    const auto start = Clock::now();
    DeltaResult result;
    {
        // Runs even when UpdateFromChunks raises, because that call replaced the client's
        // handlers; WorkerWorkEnd then clears the bar.
        struct Reinstall {
            TDownloadWorker& worker;
            ~Reinstall() {
                worker.InstallProgressHandlers();
                worker.WorkerWorkEnd();
            }
        } reinstall{*this};
        result = UpdateFromChunks(
            *FHTTP, request, &FOwner.AbortFlag(),
            [this](std::int64_t max, std::int64_t position) { SetWorkerProgress(max, position); });
    }
    if (result.index_missing) {
        // Remembered so that later items from this folder skip the index request at the
        // FolderWithoutChunks check above.
        FOwner.NoteFolderWithoutChunks(source->folder_url);
    }
    const std::int64_t elapsed = std::max<std::int64_t>(MsBetween(start, Clock::now()), 1);
    // Reports the bytes that travelled, including those of a failed attempt, so the measured speed
    // reflects real traffic.
    FState.ReportDownload(result.fetched, elapsed);
    const std::string figures = "worker=" + std::to_string(FWorkerId) + ", index=" + d.position +
                                ", file=" + Quoted(d.name) +
                                ", bytes_reused=" + std::to_string(result.reused) +
                                ", bytes_resumed=" + std::to_string(result.resumed) +
                                ", bytes_fetched=" + std::to_string(result.fetched) +
                                ", ranges_requested=" + std::to_string(result.ranges) +
                                ", range_retries=" + std::to_string(result.retries) +
                                ", index_bytes=" + std::to_string(result.index_bytes) +
                                ", archive_bytes=" + std::to_string(result.archive_size) +
                                ", elapsed_ms=" + std::to_string(elapsed);
    if (result.updated) {
        FOwner.WriteLog(LogLevel::Info, "Worker chunk update done: " + figures);
    } else {
        FOwner.WriteLog(LogLevel::Info, "Worker chunk update not used, whole archive follows: " +
                                            figures + ", reason=" + Quoted(result.reason));
    }
    return result.updated;
}

void TDownloadWorker::DownloadItem(const std::string& item, std::int32_t index) {
    // Item fields by position: 0 is the name, 1 the kind that picks the client or patch folder, 2
    // the unpacked size.
    const std::string kind(ItemField(item, 1).value_or(""));
    const auto size_field = ItemField(item, 2);
    const core::LauncherState& state = core::Launcher();
    const std::string& base =
        kind == kClientKind ? state.g_ClientURL_Folder : state.g_PatchURL_Folder;

    ItemDownload d;
    d.name = std::string(ItemField(item, 0).value_or(""));
    d.expected = size_field ? ParseSizeText(*size_field) : -1;
    // The query carries the state's UnixTime; EncodeUrl below only turns backslashes and spaces in
    // the name.
    d.url_raw = base + d.name + ".lzma?" + std::to_string(state.UnixTime);
    d.url_final = EncodeUrl(d.url_raw);
    d.target_path = FOwner.GameDirectory() + platform::GameToHostPath(d.name);
    const std::string& target_path = d.target_path;
    d.archive_path = target_path + ".lzma";
    d.position = std::to_string(index) + "/" + std::to_string(FState.TotalFiles());
    const std::string& name = d.name;
    const std::string& archive_path = d.archive_path;
    const std::string& url_final = d.url_final;
    const std::string& position = d.position;
    const std::string id = std::to_string(FWorkerId);

    SetWorkerStatus(name);
    const auto item_start = Clock::now();
    const std::int64_t gap = FState.GapSincePreviousFile(item_start);

    try {
        const std::string directory = platform::ParentDirectory(target_path);
        // A missing parent directory is created before anything is written; an empty parent means
        // the game directory itself.
        if (!directory.empty() && !platform::DirectoryExists(directory) &&
            !platform::CreateDirectoryChain(directory)) {
            throw platform::EFCreateError("Cannot create directory \"" + directory + "\"");
        }
        FOwner.WriteLog(LogLevel::Info,
                        "Worker download start: worker=" + id + ", index=" + position +
                            ", gap_since_previous_file_ms=" + std::to_string(gap) +
                            ", file=" + Quoted(name) +
                            ", expected_unpacked_size=" + std::to_string(d.expected) +
                            ", url_raw=" + Quoted(d.url_raw) + ", url_final=" + Quoted(url_final));
        // The chunk update is tried first; the archive is fetched and queued only when it did not
        // replace the target.
        if (!UpdateFromChunksIfWorth(item, d, target_path)) {
            if (FOwner.SignedRelease()) {
                FetchSignedArchive(d);
            } else {
                FetchArchive(d);
            }
            QueueForExtraction(d);
        }
        FOwner.WriteLog(LogLevel::Info, "Worker file cycle done: worker=" + id +
                                            ", index=" + position + ", file=" + Quoted(name) +
                                            ", total_file_elapsed_ms=" +
                                            std::to_string(MsBetween(item_start, Clock::now())));
        // Advanced only when the item finished without raising.
        FOwner.StepTotalProgress();
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        // A failed item leaves no archive at archive_path for extraction to pick up; HasError then
        // ends this worker's loop.
        if (platform::FileExists(archive_path)) {
            (void)platform::DeleteFile(archive_path);  // a failure to delete is ignored
        }
        HasError = true;
        ErrorMessage = platform::ExceptionText(error);
        FOwner.WriteException("Worker download failed: worker=" + id + ", index=" + position +
                                  ", file=" + Quoted(name) + ", url_final=" + Quoted(url_final),
                              error);
    }
}

void TDownloadWorker::FetchArchive(const ItemDownload& d) {
    const auto download_start = Clock::now();
    const std::string who = "worker=" + std::to_string(FWorkerId) + ", index=" + d.position +
                            ", file=" + Quoted(d.name);
    // Stops between tries when this worker or the owner is terminated; log lines go to the owner's
    // log at the level given.
    const ArchiveFetchFigures got = FetchArchiveResumable(
        *FHTTP, {d.url_final, d.target_path, d.archive_path, d.expected},
        [this] { return terminated_.load() || FOwner.Terminated(); },
        [this](LogLevel level, const std::string& line) { FOwner.WriteLog(level, line); }, who);
    // Measured from the file on disk, not from the answer, so the log shows what was actually
    // kept.
    const std::int64_t bytes = platform::FileSize(d.archive_path);
    const int code = FHTTP->ResponseCode();
    const std::int64_t content_length = FHTTP->ContentLength();
    // At least 1 ms: the speed divides by it.
    const std::int64_t elapsed = std::max<std::int64_t>(MsBetween(download_start, Clock::now()), 1);
    FState.ReportDownload(bytes, elapsed);
    // A negative content length means the answer gave none, which counts as a match.
    const bool match = content_length < 0 || content_length == bytes;
    FOwner.WriteLog(LogLevel::Info,
                    "Worker download done: worker=" + std::to_string(FWorkerId) +
                        ", index=" + d.position + ", file=" + Quoted(d.name) + ", bytes=" +
                        std::to_string(bytes) + ", response_code=" + std::to_string(code) +
                        ", response_content_length=" + std::to_string(content_length) +
                        ", content_length_match=" + (match ? "True" : "False") + ", elapsed_ms=" +
                        std::to_string(elapsed) + ", speed_mbs=" + FormatSpeedMbs(bytes, elapsed));
    FOwner.WriteLog(LogLevel::Info, "Worker download bytes: " + who +
                                        ", resumed_bytes=" + std::to_string(got.resumed) +
                                        ", fetched_bytes=" + std::to_string(got.fetched) +
                                        ", tries=" + std::to_string(got.tries));
}

void TDownloadWorker::FetchSignedArchive(const ItemDownload& d) {
    const trust::HashedFile& archive = SignedArchive(FOwner.EntryChecksFor(d.name), d.name);
    // Never a byte past the signed size: a longer answer fails as it arrives.
    net::HttpSettings& settings = FHTTP->Settings();
    const std::int64_t limit = settings.max_body_bytes;
    // The signed size becomes the body limit, with 1 as the floor when the signed size is zero.
    settings.max_body_bytes = std::max<std::int64_t>(static_cast<std::int64_t>(archive.size), 1);
    try {
        FetchArchive(d);
    } catch (...) {
        // Restored on both paths before the archive check, so a raised failure does not leave the
        // signed limit on the kept connection.
        settings.max_body_bytes = limit;
        throw;
    }
    settings.max_body_bytes = limit;
    // Run only after a fetch that did not raise, against the signed size and hash for this entry.
    CheckArchiveFile(d.archive_path, archive, d.name);
}

void TDownloadWorker::QueueForExtraction(const ItemDownload& d) {
    // The archive name is passed relative, as the item name plus ".lzma"; queued carries pending
    // counts used only for the log.
    const auto queued = FState.QueueExtraction(d.name + ".lzma", d.name, d.expected);
    if (!queued) {
        return;  // the phase always has an extract worker; a bare run may not
    }
    FOwner.WriteLog(LogLevel::Info, "Extract queued: worker=" + std::to_string(FWorkerId) +
                                        ", index=" + d.position + ", file=" +
                                        Quoted(d.name + ".lzma") + ", target=" + Quoted(d.name) +
                                        ", expected_unpacked_size=" + std::to_string(d.expected) +
                                        ", pending=" + std::to_string(queued->pending) +
                                        ", queued_count=" + std::to_string(queued->queued) +
                                        ", max_pending=" + std::to_string(queued->max_pending));
}

void TDownloadWorker::SetWorkerStatus(const std::string& text) {
    // An empty text shows as idle; otherwise only the bare file name is shown, whatever folders
    // the item name carries.
    FState.SetWorkerStatus(FWorkerId, text.empty() ? std::string(kWorkerIdle) : BareFileName(text),
                           core::getLanguage());
    FOwner.ShowRunStatus();
}

void TDownloadWorker::SetWorkerProgress(std::int64_t max, std::int64_t position) {
    FState.SetWorkerProgress(FWorkerId, max, position);
    FOwner.ShowFileProgress();
}

void TDownloadWorker::WorkerWorkBegin(std::int64_t max) {
    SetWorkerProgress(max, 0);
}

void TDownloadWorker::WorkerWork(std::int64_t count) {
    // Keeps the maximum WorkerWorkBegin stored and moves only the position.
    SetWorkerProgress(FState.WorkerProgressMax(FWorkerId), count);
}

void TDownloadWorker::WorkerWorkEnd() {
    // Zero maximum and position clear the bar between items.
    SetWorkerProgress(0, 0);
}

}  // namespace kestrow::update
