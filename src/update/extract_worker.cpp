/*
 * Runs a pool of threads that unpack the archives handed over by the download workers, one job at
 * a time in queue order. Enqueue packs the archive name, target name and expected size into one
 * separator-joined line. The threads pop lines under one mutex, sleep on a manual-reset flag with
 * a condition variable while the queue is empty, and call back into the owner to unpack and report
 * progress. Finish closes the queue; a thread leaves once the queue is closed and empty, once any
 * thread has failed, or after Terminate. The first failure's message is kept for reading after
 * WaitFor.
 */
#include "update/extract_worker.h"

#include <algorithm>
#include <exception>
#include <optional>

#include "platform/error.h"
#include "platform/text_rules.h"
#include "update/item_fields.h"
#include "update/thread_for_download.h"

namespace kestrow::update {

namespace {

using platform::Quoted;

}  // namespace

TExtractWorker::TExtractWorker(ThreadForDownLoad& AOwner, int AThreadCount)
    : FOwner(AOwner), thread_count_(std::clamp(AThreadCount, 1, kMaxExtractThreads)) {}

TExtractWorker::~TExtractWorker() {
    // An update phase left by an error never calls Finish: without these the
    // threads would wait for their event for ever.
    Terminate();
    // Terminate comes first, so threads woken by Finish leave without taking the jobs still
    // queued.
    Finish();
    WaitFor();
}

void TExtractWorker::Start() {
    threads_.reserve(static_cast<std::size_t>(thread_count_));
    for (int i = 0; i < thread_count_; ++i) {
        // Each thread runs Execute on this object, so the object must outlive them; the
        // destructor's WaitFor ensures that.
        threads_.push_back(FOwner.StartWorkerThread([this] { Execute(); }));
    }
}

void TExtractWorker::WaitFor() {
    // Threads already joined are no longer joinable, so a second WaitFor, as the destructor makes,
    // skips them.
    for (std::jthread& thread : threads_) {
        if (thread.joinable()) {
            thread.join();
        }
    }
}

void TExtractWorker::Terminate() {
    // Only sets the flag; a thread blocked on the event sees it after the next Enqueue, Finish or
    // failure wakes it.
    terminated_.store(true);
}

void TExtractWorker::Enqueue(const std::string& OldFileName, const std::string& NewFileName,
                             std::int64_t ExpectedUnpackedSize) {
    std::string line = OldFileName;
    line += kItemSeparator;
    line += NewFileName;
    line += kItemSeparator;
    // For example ("a.lzma", "a.dll", 4096) queues "a.lzma", separator, "a.dll", separator,
    // "4096"; ProcessJob splits it back into the three fields.
    line += std::to_string(ExpectedUnpackedSize);
    {
        const std::lock_guard lock(FCriticalSection);
        FQueue.push_back(std::move(line));
        FEvent = true;
    }
    // Notified after the lock is released, waking every thread, since any of them may take the
    // job.
    event_cv_.notify_all();
}

void TExtractWorker::Finish() {
    {
        const std::lock_guard lock(FCriticalSection);
        FFinished = true;
        FEvent = true;
    }
    // Every thread wakes, drains what is left and then leaves.
    event_cv_.notify_all();
}

std::int32_t TExtractWorker::PendingCount() {
    // Counts queued jobs only, not those a thread is unpacking.
    const std::lock_guard lock(FCriticalSection);
    return static_cast<std::int32_t>(FQueue.size());
}

bool TExtractWorker::Failed() {
    const std::lock_guard lock(FCriticalSection);
    return HasError;
}

void TExtractWorker::Execute() {
    FOwner.WriteLog(LogLevel::Info, "Extract worker started");
    // Records only this thread's failure, for its closing log line; HasError covers all threads.
    bool failed_here = false;
    while (!terminated_.load()) {
        {
            std::unique_lock lock(FCriticalSection);
            // A thread that finds the queue empty resets the event before
            // the others wake up; the finish and a failure stay visible.
            event_cv_.wait(lock, [this] { return FEvent || FFinished || HasError; });
        }
        // Once any thread failed, the others take no further job.
        while (!terminated_.load() && !Failed()) {
            std::optional<std::string> line;
            {
                const std::lock_guard lock(FCriticalSection);
                if (FQueue.empty()) {
                    FEvent = false;  // reset only here, with the queue seen empty
                } else {
                    line = std::move(FQueue.front());
                    FQueue.pop_front();
                }
            }
            if (!line) {
                break;
            }
            // A failed job stops this thread at once; ProcessJob has already set HasError, which
            // stops the others before their next job.
            if (!ProcessJob(*line)) {
                failed_here = true;
                break;
            }
        }
        bool done = false;
        {
            const std::lock_guard lock(FCriticalSection);
            // A thread keeps waiting while jobs can still come; with the queue closed and empty,
            // or after any failure, it leaves.
            done = (FFinished && FQueue.empty()) || HasError;
        }
        if (done) {
            break;
        }
    }
    FOwner.WriteLog(LogLevel::Info, std::string("Extract worker finished: has_error=") +
                                        (failed_here ? "True" : "False") +
                                        ", pending=" + std::to_string(PendingCount()));
}

bool TExtractWorker::ProcessJob(const std::string& line) {
    try {
        // Fields are taken whole: a name never holds the separator.
        const std::size_t first = line.find(kItemSeparator);
        const std::size_t second =
            first == std::string::npos ? std::string::npos : line.find(kItemSeparator, first + 1);
        const std::string archive = line.substr(0, first);
        const std::string target =
            first == std::string::npos ? std::string() : line.substr(first + 1, second - first - 1);
        const std::int64_t expected =
            second == std::string::npos ? -1 : ParseSizeText(line.substr(second + 1));
        // Counted before unpacking, so a job that then fails is still counted as dequeued.
        const std::int32_t dequeued = FOwner.State().ReportDequeued();
        FOwner.WriteLog(LogLevel::Info,
                        "Extract dequeue: file=" + Quoted(archive) + ", target=" + Quoted(target) +
                            ", pending_after_dequeue=" + std::to_string(PendingCount()) +
                            ", dequeued_count=" + std::to_string(dequeued));
        // Throws on failure, in which case ReportExtracted is skipped.
        FOwner.ExtractArchive(archive, target, expected);
        FOwner.State().ReportExtracted();
        return true;
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        {
            const std::lock_guard lock(FCriticalSection);
            // Only the first failure's text is kept; later ones are still logged below.
            if (!HasError) {
                HasError = true;
                ErrorMessage = platform::ExceptionText(error);
            }
        }
        // Wakes threads waiting on the event so they see HasError and leave.
        event_cv_.notify_all();
        FOwner.WriteException("Extract worker failed", error);
        return false;
    }
}

}  // namespace kestrow::update
