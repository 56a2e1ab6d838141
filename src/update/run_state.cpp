/*
 * Holds the state the run thread, the two download workers, the extract worker and the window
 * share during an update phase. Each operation takes one lock, works only on what that lock
 * guards, and returns plain values for the caller to show after the lock is released. The run
 * thread calls ResetPhase, SetItems, SetExtractWorker and SetDownloadPhase before the workers
 * start; the workers then claim items and report progress, and Snapshot reads the totals at the
 * end.
 */
#include "update/run_state.h"

#include <cmath>
#include <stdexcept>
#include <utility>

#include "core/progress_bar.h"
#include "update/download_worker.h"
#include "update/extract_worker.h"

namespace kestrow::update {

// Maps worker 1 to slot 0 and worker 2 to slot 1; any other id, such as 0 or 3, throws
// out_of_range before any lock is taken.
std::size_t TRunState::SlotIndex(std::int32_t worker) {
    if (worker < 1 || worker > kDownloadWorkerCount) {
        throw std::out_of_range("download worker id " + std::to_string(worker));
    }
    return static_cast<std::size_t>(worker - 1);
}

// DownloadQueueCS is released before DownloadStateCS is taken, so the two locks are never held
// together. The phase flag returns to false and the extract worker to none, so SetExtractWorker
// and SetDownloadPhase must follow for a new phase.
void TRunState::ResetPhase(std::int32_t total_files) {
    {
        const std::lock_guard lock(DownloadQueueCS);
        ListWithUpdate.clear();
        DownloadQueueNextIndex = 0;
    }
    const std::lock_guard lock(DownloadStateCS);
    workers_ = {};
    TotalDownloadBytes = 0;
    TotalDownloadMs = 0;
    PipelineQueuedCount = 0;
    PipelineMaxPendingCount = 0;
    PreviousFileFinishedAt.reset();
    UpdateCycleStartedAt = Clock::now();
    ExtractWorker = nullptr;
    IsDownloadPhase = false;
    DownloadTotalFiles = total_files;
    ParallelDownloadCompletedCount = 0;
    TotalExtractMs = 0;
    PipelineDequeuedCount = 0;
    PipelineCompletedCount = 0;
}

void TRunState::SetItems(const TextList& items) {
    const std::lock_guard lock(DownloadQueueCS);
    ListWithUpdate = items;
    DownloadQueueNextIndex = 0;
}

void TRunState::SetExtractWorker(TExtractWorker* extract) {
    const std::lock_guard lock(DownloadStateCS);
    ExtractWorker = extract;
}

void TRunState::SetDownloadPhase(bool on) {
    const std::lock_guard lock(DownloadStateCS);
    // Forgetting the last drawn width makes the first call after the switch always draw.
    last_file_pixels_ = -1;
    IsDownloadPhase = on;
}

void TRunState::SetStatus(std::string text) {
    const std::lock_guard lock(DownloadStateCS);
    status = std::move(text);
}

std::string TRunState::Status() const {
    const std::lock_guard lock(DownloadStateCS);
    return status;
}

void TRunState::SetFileProgressMax(double max) {
    const std::lock_guard lock(DownloadStateCS);
    fileprogressM = max;
}

void TRunState::SetFileProgressValue(double value) {
    const std::lock_guard lock(DownloadStateCS);
    fileprogressV = value;
}

std::optional<TRunState::FileProgress> TRunState::FileProgressToShow() {
    const std::lock_guard lock(DownloadStateCS);
    // A zero total means no size is known, as when both workers last reported a max of 0.
    if (fileprogressM == 0) {
        return std::nullopt;
    }
    const FileProgress progress{static_cast<std::int64_t>(std::llround(fileprogressV)),
                                static_cast<std::int64_t>(std::llround(fileprogressM))};
    // A call at 513 of 1024 that rounds to the same width as the previous call at 512 of 1024
    // returns nothing. Outside the phase, every call with a total returns.
    if (IsDownloadPhase.load()) {
        // Two workers report every few kilobytes; a call that would draw the
        // same pixels is left out.
        const long pixels = std::lround(core::ProgressWidthForValue(progress.value, progress.max));
        if (pixels == last_file_pixels_) {
            return std::nullopt;
        }
        last_file_pixels_ = pixels;
    }
    return progress;
}

std::optional<TRunState::ClaimedItem> TRunState::TakeNextItem() {
    const std::lock_guard lock(DownloadQueueCS);
    const auto next = static_cast<std::size_t>(DownloadQueueNextIndex);
    if (next >= ListWithUpdate.size()) {
        return std::nullopt;
    }
    // Advancing before building the result makes the index 1-based: the item at position 0 is
    // returned with index 1.
    ++DownloadQueueNextIndex;
    return ClaimedItem{ListWithUpdate[next], DownloadQueueNextIndex};
}

void TRunState::SetWorkerStatus(std::int32_t worker, std::string slot, int language) {
    const std::size_t index = SlotIndex(worker);
    const std::lock_guard lock(DownloadStateCS);
    workers_[index].DownloadWorkerStatus = std::move(slot);
    // When the composer returns nothing, the previous status line stays.
    if (auto composed = ComposeWorkerStatus(workers_[0].DownloadWorkerStatus,
                                            workers_[1].DownloadWorkerStatus, language)) {
        status = std::move(*composed);
    }
}

void TRunState::SetWorkerProgress(std::int32_t worker, std::int64_t max, std::int64_t position) {
    const std::size_t index = SlotIndex(worker);
    const std::lock_guard lock(DownloadStateCS);
    workers_[index].DownloadWorkerProgress = position;
    workers_[index].DownloadWorkerProgressMax = max;
    // The sum is rebuilt from both slots on each call: worker 1 at 300 of 1000 and worker 2 at 50
    // of 200 give 350 of 1200.
    fileprogressV = 0;
    fileprogressM = 0;
    for (const WorkerSlot& slot : workers_) {
        fileprogressV += static_cast<double>(slot.DownloadWorkerProgress);
        fileprogressM += static_cast<double>(slot.DownloadWorkerProgressMax);
    }
}

std::int64_t TRunState::WorkerProgressMax(std::int32_t worker) const {
    const std::size_t index = SlotIndex(worker);
    const std::lock_guard lock(DownloadStateCS);
    return workers_[index].DownloadWorkerProgressMax;
}

std::int64_t TRunState::GapSincePreviousFile(Clock::time_point item_start) const {
    const std::lock_guard lock(DownloadStateCS);
    // ResetPhase clears the finish time, so the first item of each phase gets 0.
    if (!PreviousFileFinishedAt) {
        return 0;
    }
    return std::chrono::duration_cast<std::chrono::milliseconds>(item_start -
                                                                 *PreviousFileFinishedAt)
        .count();
}

void TRunState::ReportDownload(std::int64_t bytes, std::int64_t elapsed_ms) {
    const std::lock_guard lock(DownloadStateCS);
    TotalDownloadBytes += bytes;
    TotalDownloadMs += elapsed_ms;
    ++ParallelDownloadCompletedCount;
    // The time is taken under the lock, so GapSincePreviousFile sees the latest finish of either
    // worker.
    PreviousFileFinishedAt = Clock::now();
}

std::optional<TRunState::ExtractQueued> TRunState::QueueExtraction(const std::string& archive,
                                                                   const std::string& target,
                                                                   std::int64_t expected_size) {
    const std::lock_guard lock(DownloadStateCS);
    if (ExtractWorker == nullptr) {
        return std::nullopt;
    }
    ExtractWorker->Enqueue(archive, target, expected_size);
    ++PipelineQueuedCount;
    // Pending is read right after Enqueue under the same lock, so the maximum counts the archive
    // just queued.
    const std::int32_t pending = ExtractWorker->PendingCount();
    if (pending > PipelineMaxPendingCount) {
        PipelineMaxPendingCount = pending;
    }
    return ExtractQueued{pending, PipelineQueuedCount, PipelineMaxPendingCount};
}

TRunState::Figures TRunState::Snapshot() const {
    const std::lock_guard lock(DownloadStateCS);
    // The fields under the lock form one consistent copy; the extract worker writes its atomics
    // without the lock, so those may be a step ahead of the rest.
    return Figures{DownloadTotalFiles.load(),    ParallelDownloadCompletedCount.load(),
                   TotalDownloadBytes,           TotalDownloadMs,
                   TotalExtractMs.load(),        PipelineQueuedCount,
                   PipelineDequeuedCount.load(), PipelineCompletedCount.load(),
                   PipelineMaxPendingCount,      UpdateCycleStartedAt};
}

}  // namespace kestrow::update
