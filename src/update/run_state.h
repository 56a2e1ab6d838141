#pragma once
// What the threads of a run's update phase share: the hand-out of the update
// items, the two download workers' status and progress slots, the download
// and pipeline figures and the status line. Every field is private and is
// reached only through an operation that takes the lock guarding it, so a
// worker writes nothing but its own slot and the sums:
//
//   DownloadQueueCS  the items of the phase and the next one to hand out
//   DownloadStateCS  the status line, the worker slots, the combined file
//                    progress, the download and pipeline figures, the
//                    extract worker the downloads are queued to
//   atomics          what the window and the run read while the workers run:
//                    the phase flag, the item total, the finished downloads,
//                    and the figures only the extract worker writes
//
// The two locks are never held together. The only nesting is DownloadStateCS,
// then the extract queue's own lock (QueueExtraction). No operation calls the
// window or the network: callers show what an operation returns after the
// lock is released.

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "update/item_fields.h"

namespace kestrow::update {

class TExtractWorker;

// The idle marker of a download worker's status slot; never shown.
inline constexpr std::string_view kWorkerIdle = "ожидание";

// The two download workers, ids 1 and 2.
inline constexpr std::int32_t kDownloadWorkerCount = 2;

class TRunState {
  public:
    using Clock = std::chrono::steady_clock;

    TRunState() = default;
    TRunState(const TRunState&) = delete;
    TRunState& operator=(const TRunState&) = delete;

    // --- The run thread, before the workers start and after they ended.

    // Figures, slots and item hand-out back to the start of a phase of
    // total_files items; the cycle's clock starts now.
    void ResetPhase(std::int32_t total_files);
    // The items the workers hand out, in this order.
    void SetItems(const TextList& items);
    // The extract worker finished downloads are queued to; nullptr: none.
    void SetExtractWorker(TExtractWorker* extract);
    // Switches StepTotalProgress to the phase's count and lets the file bar
    // drop calls that would draw the same pixels.
    void SetDownloadPhase(bool on);

    // --- Any thread.

    bool InDownloadPhase() const { return IsDownloadPhase.load(); }
    std::int32_t TotalFiles() const { return DownloadTotalFiles.load(); }
    std::int32_t CompletedDownloads() const { return ParallelDownloadCompletedCount.load(); }

    void SetStatus(std::string text);
    std::string Status() const;

    // The catalogue client's progress (run thread, outside the phase).
    void SetFileProgressMax(double max);
    void SetFileProgressValue(double value);

    struct FileProgress {
        std::int64_t value = 0;
        std::int64_t max = 0;
    };
    // What the file bar should show now, rounded; nothing when no total is
    // known or, in the phase, when it would draw the same pixels as before.
    std::optional<FileProgress> FileProgressToShow();

    // --- A download worker, for its own slot (worker 1 or 2).

    struct ClaimedItem {
        std::string item;
        std::int32_t index = 0;  // 1-based
    };
    // The next item in list order; each goes to exactly one worker.
    std::optional<ClaimedItem> TakeNextItem();

    // Publishes the worker's file (bare name or the idle marker) and
    // recomposes the status line in the language.
    void SetWorkerStatus(std::int32_t worker, std::string slot, int language);
    // Publishes the worker's byte progress; the file progress becomes the sum
    // of both workers'.
    void SetWorkerProgress(std::int32_t worker, std::int64_t max, std::int64_t position);
    std::int64_t WorkerProgressMax(std::int32_t worker) const;

    // Milliseconds from the last finished download of either worker to
    // item_start; 0 before the first.
    std::int64_t GapSincePreviousFile(Clock::time_point item_start) const;
    // One finished download.
    void ReportDownload(std::int64_t bytes, std::int64_t elapsed_ms);

    struct ExtractQueued {
        std::int32_t pending = 0;
        std::int32_t queued = 0;
        std::int32_t max_pending = 0;
    };
    // Hands a finished archive to the extract worker and counts it; nothing
    // when the phase has no extract worker.
    std::optional<ExtractQueued> QueueExtraction(const std::string& archive,
                                                 const std::string& target,
                                                 std::int64_t expected_size);

    // --- The extract worker.

    std::int32_t ReportDequeued() { return ++PipelineDequeuedCount; }
    void ReportExtractMs(std::int64_t ms) { TotalExtractMs += ms; }
    void ReportExtracted() { ++PipelineCompletedCount; }

    // --- The run's summaries.

    struct Figures {
        std::int32_t total_files = 0;
        std::int32_t completed_downloads = 0;
        std::int64_t download_bytes = 0;
        std::int64_t download_ms = 0;
        std::int64_t extract_ms = 0;
        std::int32_t queued = 0;
        std::int32_t dequeued = 0;
        std::int32_t completed = 0;
        std::int32_t max_pending = 0;
        Clock::time_point cycle_started_at;
    };
    Figures Snapshot() const;

  private:
    struct WorkerSlot {
        std::string DownloadWorkerStatus{kWorkerIdle};
        std::int64_t DownloadWorkerProgress = 0;
        std::int64_t DownloadWorkerProgressMax = 0;
    };
    static std::size_t SlotIndex(std::int32_t worker);

    mutable std::mutex DownloadQueueCS;
    TextList ListWithUpdate;                  // under DownloadQueueCS
    std::int32_t DownloadQueueNextIndex = 0;  // under DownloadQueueCS

    mutable std::mutex DownloadStateCS;
    std::string status;                                       // under DownloadStateCS
    std::array<WorkerSlot, kDownloadWorkerCount> workers_;    // under DownloadStateCS
    double fileprogressV = 0;                                 // under DownloadStateCS
    double fileprogressM = 0;                                 // under DownloadStateCS
    long last_file_pixels_ = -1;                              // under DownloadStateCS
    std::int64_t TotalDownloadBytes = 0;                      // under DownloadStateCS
    std::int64_t TotalDownloadMs = 0;                         // under DownloadStateCS
    std::int32_t PipelineQueuedCount = 0;                     // under DownloadStateCS
    std::int32_t PipelineMaxPendingCount = 0;                 // under DownloadStateCS
    std::optional<Clock::time_point> PreviousFileFinishedAt;  // under DownloadStateCS
    Clock::time_point UpdateCycleStartedAt;                   // under DownloadStateCS
    TExtractWorker* ExtractWorker = nullptr;                  // under DownloadStateCS

    std::atomic<bool> IsDownloadPhase{false};
    std::atomic<std::int32_t> DownloadTotalFiles{0};
    // Written under DownloadStateCS; atomic for the window's total bar.
    std::atomic<std::int32_t> ParallelDownloadCompletedCount{0};
    // Written by the extract worker only.
    std::atomic<std::int64_t> TotalExtractMs{0};
    std::atomic<std::int32_t> PipelineDequeuedCount{0};
    std::atomic<std::int32_t> PipelineCompletedCount{0};
};

// The run's status line as a member that reads and assigns like text; it
// lives in the run state, under DownloadStateCS.
class StatusLine {
  public:
    explicit StatusLine(TRunState& state) : state_(state) {}
    StatusLine(const StatusLine&) = delete;
    StatusLine& operator=(const StatusLine&) = delete;

    StatusLine& operator=(std::string text) {
        state_.SetStatus(std::move(text));
        return *this;
    }
    std::string Text() const { return state_.Status(); }
    operator std::string() const { return Text(); }
    friend bool operator==(const StatusLine& line, const std::string& text) {
        return line.Text() == text;
    }
    friend std::ostream& operator<<(std::ostream& out, const StatusLine& line) {
        return out << line.Text();
    }

  private:
    TRunState& state_;
};

}  // namespace kestrow::update
