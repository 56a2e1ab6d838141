// The thread body and the update phase of a run.
#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <string>

#include "archive/lzma_decompressor.h"
#include "core/launcher_state.h"
#include "core/status_texts.h"
#include "core/window_port.h"
#include "log/logging_switch.h"
#include "platform/env.h"
#include "platform/files.h"
#include "platform/text_rules.h"
#include "update/download_worker.h"
#include "update/extract_worker.h"
#include "update/list_prep.h"
#include "update/run_texts.h"
#include "update/thread_for_download.h"

namespace kestrow::update {

namespace {

using Clock = std::chrono::steady_clock;

// Milliseconds on the steady clock, truncated, so changes to the system clock do not affect them.
std::int64_t MsSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

using platform::Quoted;

// Capitalized spelling for the log lines.
const char* TrueFalse(bool value) {
    return value ? "True" : "False";
}

// Cuts every transfer of the run when its scope is left by an error, so that
// the threads joined after it never wait for a file to finish.
class AbortOnError {
  public:
    explicit AbortOnError(ThreadForDownLoad& run) : run_(run) {}
    // Abort runs only when more exceptions are in flight than at construction: this scope is being
    // left by a new exception, not by a normal exit or by an unwinding already under way when the
    // guard was built.
    ~AbortOnError() {
        if (std::uncaught_exceptions() > exceptions_) {
            run_.Abort();
        }
    }
    AbortOnError(const AbortOnError&) = delete;
    AbortOnError& operator=(const AbortOnError&) = delete;

  private:
    ThreadForDownLoad& run_;
    const int exceptions_ = std::uncaught_exceptions();
};

}  // namespace

// Order: lock the controls, tune HTTP, scan, and run the pipeline only when CheckAllFiles reports
// the catalogues loaded. The closing block runs on every path, and a failure inside it is logged
// and shown, not rethrown.
void ThreadForDownLoad::Execute() {
    WriteLog(LogLevel::Info, "Download thread started");
    WriteLog(LogLevel::Info, std::string("Build: version=") + KESTROW_BUILD_VERSION +
                                 ", build_type=" + KESTROW_BUILD_TYPE +
                                 ", logging_enabled=" + TrueFalse(log::LoggingEnabled));
    WriteLog(LogLevel::Info, std::string("Build: compiler=") + KESTROW_BUILD_COMPILER +
                                 ", cxx_standard=20, platform=" + platform::PlatformName());
    try {
        core::Window().LockUpdateControls();
        ApplyHttpTuning();
        if (CheckAllFiles()) {
            RunUpdatePipeline();
        }
    } catch (...) {
        // Whatever failed, the run ends with a final status and an unlocked
        // window, never half-way.
        WriteException("Update run failed", std::current_exception());
        core::setStatus(core::kStatusCancelled);
        // Nested so that an error while showing the message cannot leave this handler and skip the
        // closing steps below.
        try {
            ShowFinalMessage();
        } catch (...) {
            WriteException("Update run failed: final message", std::current_exception());
        }
    }
    try {
        core::Window().UnlockUpdateControls();
        FillBothBars();
        // Every list of the run is emptied so nothing from it is left for the next.
        ListFiles = {};
        entry_checks_.Clear();
        ListWithUpdate = {};
        ListWithUpdateReasons = {};
        CritFiles = {};
        delta_sources_ = {};
        state_.SetItems({});
        {
            // The client is dropped while holding http_mutex_, so any code that takes this lock
            // before using http never meets it half-destroyed.
            const std::lock_guard lock(http_mutex_);
            http.reset();
        }
    } catch (...) {
        WriteException("Closing steps failed", std::current_exception());
        if (auto text = ClosingFailedText(core::getLanguage())) {
            status = std::move(*text);
        }
        ShowRunStatus();
        FillBothBars();
    }
    WriteLog(LogLevel::Info, "Download thread finished");
}

// An empty list after preparation ends as cancelled when termination was requested, otherwise as
// up to date.
void ThreadForDownLoad::RunUpdatePipeline() {
    PrepareUpdateList();
    if (ListWithUpdate.empty()) {
        core::setStatus(Terminated() ? core::kStatusCancelled : core::kStatusUpToDate);
    } else {
        std::unique_ptr<TExtractWorker> extract;
        // Any way out of the phase stops and joins the extract worker, after
        // the download workers (RunDownloadWorkers joins those).
        struct ExtractGuard {
            TRunState& state;
            std::unique_ptr<TExtractWorker>& extract;
            ~ExtractGuard() {
                state.SetExtractWorker(nullptr);
                extract.reset();
            }
        } extract_guard{state_, extract};
        const AbortOnError abort_on_error(*this);
        PipelineStart(extract);
        state_.SetDownloadPhase(true);
        core::Window().ClearTotalProgressBar();
        WriteLog(LogLevel::Info,
                 "Parallel download enabled: workers=2, visible_worker_status=compact, "
                 "combined_file_progress=True");
        RunDownloadWorkers();
        bool extract_failed = false;
        // extract is non-null here, because PipelineStart either filled it or threw.
        PipelineEnd(*extract, extract_failed);
        core::setStatus(extract_failed || Terminated() ? core::kStatusCancelled
                                                       : core::kStatusAllUpdated);
    }
    LogCycleSummary();
    ShowRunStatus();
    ShowFinalMessage();
}

void ThreadForDownLoad::PrepareUpdateList() {
    // Deduplication and sorting reorder ListWithUpdate, so the reasons would no longer match it
    // line for line.
    ListWithUpdateReasons.clear();  // no longer line for line once reordered
    const std::size_t before = ListWithUpdate.size();
    const std::int32_t removed = RemoveDuplicateItems(ListWithUpdate);
    WriteLog(LogLevel::Info, "Full-client duplicate cleanup: before=" + std::to_string(before) +
                                 ", removed=" + std::to_string(removed) +
                                 ", after=" + std::to_string(ListWithUpdate.size()) +
                                 ", rule=patch_overrides_client_same_filename");
    // The phase is counted after duplicates are removed, so total_items reflects what will
    // actually be fetched.
    state_.ResetPhase(static_cast<std::int32_t>(ListWithUpdate.size()));
    WriteLog(LogLevel::Info,
             "Update list prepared: remote_files=" + std::to_string(ListWithUpdate.size()) +
                 ", local_files=0, total_items=" + std::to_string(state_.TotalFiles()));

    // Largest expected size first. A line whose size does not parse gets -1, the lowest rank, and
    // goes to the end. SetItems follows, so the run state holds the queue order.
    SortBySizeDesc(ListWithUpdate);
    state_.SetItems(ListWithUpdate);
    // Front and back are the largest and smallest only because of the sort; -1 for an empty list
    // or an unparsable size.
    const std::int64_t largest =
        ListWithUpdate.empty() ? -1 : ItemExpectedSize(ListWithUpdate.front());
    const std::int64_t smallest =
        ListWithUpdate.empty() ? -1 : ItemExpectedSize(ListWithUpdate.back());
    WriteLog(LogLevel::Info,
             "Download strategy: parallel_2_workers_keep_alive_large_file_priority_pipeline_"
             "summary_cleanup, queue_sorted_by=expected_unpacked_size_desc, queue_largest_size=" +
                 std::to_string(largest) + ", queue_smallest_size=" + std::to_string(smallest));
}

void ThreadForDownLoad::RunDownloadWorkers() {
    // Stopped and joined on every way out, before the extract worker they
    // feed.
    TDownloadWorker worker1(*this, 1);
    TDownloadWorker worker2(*this, 2);
    // Declared after both workers, so on an exception its Abort runs before their destructors stop
    // and join them.
    const AbortOnError abort_on_error(*this);
    worker1.Start();
    worker2.Start();
    // Both workers are waited for even when the first failed, and both error messages are
    // collected.
    worker1.WaitFor();
    worker2.WaitFor();
    std::string error_text;
    if (worker1.HasError) {
        error_text += "[worker1] " + worker1.ErrorMessage + " ";
    }
    if (worker2.HasError) {
        error_text += "[worker2] " + worker2.ErrorMessage + " ";
    }
    const bool failed = worker1.HasError || worker2.HasError;
    WriteLog(LogLevel::Info,
             "Parallel download summary: workers=2, combined_file_progress=True, "
             "compact_visible_status=True, completed=" +
                 std::to_string(state_.CompletedDownloads()) + ", total_items=" +
                 std::to_string(state_.TotalFiles()) + ", worker_error=" + TrueFalse(failed) +
                 ", worker_error_message=" + Quoted(error_text));
    if (failed) {
        WriteLog(LogLevel::Error, "Parallel download failed: " + error_text);
        // Terminating makes PipelineEnd cut the extract worker and makes the final status
        // cancelled.
        Terminate();
    }
}

// The extract worker is created, registered with the run state and started before
// RunDownloadWorkers starts any download worker.
void ThreadForDownLoad::PipelineStart(std::unique_ptr<TExtractWorker>& extract) {
    extract = std::make_unique<TExtractWorker>(*this, extract_worker_count_);
    state_.SetExtractWorker(extract.get());
    extract->Start();
    WriteLog(LogLevel::Info,
             "Download/extract pipeline enabled: download_ui_two_workers=True, "
             "download_worker_count=2, extract_worker_count=" +
                 std::to_string(extract->ThreadCount()) + ", visible_worker_status=compact");
}

// Order: terminate when cancelled, then Finish, then WaitFor, so that no pending work is still
// expected when the join happens.
void ThreadForDownLoad::PipelineEnd(TExtractWorker& extract, bool& extract_failed) {
    if (Terminated()) {
        WriteLog(LogLevel::Warn,
                 "Pipeline cancellation requested; terminating extract worker. pending=" +
                     std::to_string(extract.PendingCount()));
        extract.Terminate();
    }
    extract.Finish();
    if (!Terminated()) {
        if (auto text = ApplyingUpdateText(core::getLanguage())) {
            status = std::move(*text);
        }
        ShowRunStatus();
    }
    // Figures are logged before and after the wait, showing what finished during it.
    TRunState::Figures figures = state_.Snapshot();
    WriteLog(LogLevel::Info,
             "Waiting for extract worker: pending=" + std::to_string(extract.PendingCount()) +
                 ", queued=" + std::to_string(figures.queued) +
                 ", dequeued=" + std::to_string(figures.dequeued) +
                 ", completed=" + std::to_string(figures.completed));
    extract.WaitFor();
    figures = state_.Snapshot();
    WriteLog(LogLevel::Info, "Pipeline summary: queued=" + std::to_string(figures.queued) +
                                 ", dequeued=" + std::to_string(figures.dequeued) +
                                 ", completed=" + std::to_string(figures.completed) +
                                 ", max_pending=" + std::to_string(figures.max_pending) +
                                 ", worker_error=" + TrueFalse(extract.HasError) +
                                 ", worker_error_message=" + Quoted(extract.ErrorMessage));
    // Reported through the out parameter; the caller turns it into a cancelled status.
    extract_failed = extract.HasError;
    if (extract_failed) {
        WriteLog(LogLevel::Error, "Extract worker reported error: " + extract.ErrorMessage);
    }
}

void ThreadForDownLoad::LogCycleSummary() {
    const TRunState::Figures f = state_.Snapshot();
    // One wall figure, measured from the cycle start, is logged as both download_wall_ms and
    // total_cycle_ms.
    const std::int64_t wall = MsSince(f.cycle_started_at);
    const std::string wall_ms = std::to_string(wall);
    WriteLog(
        LogLevel::Info,
        "Update cycle summary: processed_files=" + std::to_string(f.completed_downloads) +
            ", total_items=" + std::to_string(f.total_files) + ", total_download_bytes=" +
            std::to_string(f.download_bytes) + ", download_wall_ms=" + wall_ms +
            ", download_wall_speed_mbs=" + FormatSpeedMbs(f.download_bytes, wall) +
            ", download_workers_sum_ms=" + std::to_string(f.download_ms) +
            ", download_workers_sum_speed_mbs=" + FormatSpeedMbs(f.download_bytes, f.download_ms) +
            ", total_extract_ms=" + std::to_string(f.extract_ms) +
            ", parallel_download_completed=" + std::to_string(f.completed_downloads) +
            ", pipeline_queued=" + std::to_string(f.queued) +
            ", pipeline_completed=" + std::to_string(f.completed) + ", pipeline_max_pending=" +
            std::to_string(f.max_pending) + ", total_cycle_ms=" + wall_ms);
}

// Both paths are resolved under the game directory. The unpacked file is checked during
// decompression against its entry's checks and the signed release, and the shared abort flag can
// stop the decompression. Errors are logged with both names and rethrown.
void ThreadForDownLoad::ExtractArchive(const std::string& OldFileName,
                                       const std::string& NewFileName,
                                       std::int64_t ExpectedUnpackedSize) {
    const std::string target_path = game_directory_ + platform::GameToHostPath(NewFileName);
    const std::string archive_path = game_directory_ + platform::GameToHostPath(OldFileName);
    const std::string expected = std::to_string(ExpectedUnpackedSize);
    WriteLog(LogLevel::Info, "Extract start: file=" + Quoted(OldFileName) + ", target=" +
                                 Quoted(NewFileName) + ", expected_unpacked_size=" + expected);
    const auto start = Clock::now();
    try {
        const EntryChecks* checks = EntryChecksFor(NewFileName);
        // An entry without checks is given a default EntryChecks.
        UnpackedFileCheck check(checks ? *checks : EntryChecks{}, SignedRelease(), NewFileName);
        archive::DecompressLZMAFile(archive_path, target_path, ExpectedUnpackedSize, &AbortFlag(),
                                    &check);
        const std::int64_t elapsed = MsSince(start);
        const std::int64_t output_size =
            platform::FileExists(target_path) ? platform::FileSize(target_path) : -1;
        // Expected 1000 with 1000 written: match. Expected -1: always a match. Target missing (-1)
        // with expected 1000: no match. A mismatch is only warned about, never thrown.
        const bool match = ExpectedUnpackedSize < 0 || output_size == ExpectedUnpackedSize;
        state_.ReportExtractMs(elapsed);
        WriteLog(LogLevel::Info,
                 "Extract done: file=" + Quoted(OldFileName) + ", target=" + Quoted(NewFileName) +
                     ", output_size=" + std::to_string(output_size) + ", expected_unpacked_size=" +
                     expected + ", output_size_match=" + TrueFalse(match) +
                     ", elapsed_ms=" + std::to_string(elapsed));
        if (!match) {
            WriteLog(LogLevel::Warn, "Extract output size mismatch: target=" + Quoted(NewFileName) +
                                         ", output_size=" + std::to_string(output_size) +
                                         ", expected_unpacked_size=" + expected);
        }
    } catch (...) {
        WriteException(
            "Extract failed: file=" + Quoted(OldFileName) + ", target=" + Quoted(NewFileName),
            std::current_exception());
        throw;
    }
}

}  // namespace kestrow::update
