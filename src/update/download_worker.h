#pragma once
// One of the run's two download workers: claims items of ListWithUpdate in
// list order, downloads each file's archive beside its target over its own
// kept-alive connection and queues it for unpacking. Ends when the queue is
// empty, on a stop request (between files) or after its first failed file.

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "net/http_client.h"

namespace kestrow::update {

class ThreadForDownLoad;
class TRunState;

class TDownloadWorker {
  public:
    TDownloadWorker(ThreadForDownLoad& AOwner, std::int32_t AWorkerId);
    ~TDownloadWorker();  // waits for the thread
    TDownloadWorker(const TDownloadWorker&) = delete;
    TDownloadWorker& operator=(const TDownloadWorker&) = delete;

    void Start();
    void WaitFor();
    void Terminate() { terminated_.store(true); }

    // Readable once the thread has ended (WaitFor).
    bool HasError = false;
    std::string ErrorMessage;

  private:
    void Execute();
    void CreateWorkerHttp();
    // One claimed item, as DownloadItem works on it.
    struct ItemDownload {
        std::string name;  // catalogue name
        std::int64_t expected = -1;
        std::string url_raw, url_final;
        std::string target_path;   // host path of the target
        std::string archive_path;  // host path of the .lzma beside the target
        std::string position;      // "index/total" of the log lines
    };
    void DownloadItem(const std::string& item, std::int32_t index);
    // The file from the chunks of its pack when the service has them and the
    // old file exists; false when the whole archive must come instead.
    bool UpdateFromChunksIfWorth(const std::string& item, const ItemDownload& d,
                                 const std::string& target_path);
    void InstallProgressHandlers();
    // GET into the archive file, the figures reported and logged.
    void FetchArchive(const ItemDownload& d);
    // FetchArchive held to the signed archive's size, then its SHA-256
    // checked; throws ETrustError (the item fails, nothing is unpacked).
    void FetchSignedArchive(const ItemDownload& d);
    void QueueForExtraction(const ItemDownload& d);
    void SetWorkerStatus(const std::string& text);
    void SetWorkerProgress(std::int64_t max, std::int64_t position);
    void WorkerWorkBegin(std::int64_t max);
    void WorkerWork(std::int64_t count);
    void WorkerWorkEnd();

    ThreadForDownLoad& FOwner;  // the run's services: settings, log, window calls
    TRunState& FState;          // the shared state, reached only through its operations
    const std::int32_t FWorkerId;
    std::unique_ptr<net::HttpClient> FHTTP;
    std::atomic<bool> terminated_{false};
    std::jthread thread_;
};

// Every '\' becomes '/' and every space "%20"; nothing else is escaped.
std::string EncodeUrl(std::string text);

// The file part of a name after its last separator ('/' counts as '\').
std::string BareFileName(const std::string& name);

// The status line from both workers' slots (a file name or the idle
// marker); nullopt for an unknown language where a single name or none is
// busy, so the line keeps its text.
std::optional<std::string> ComposeWorkerStatus(const std::string& s1, const std::string& s2,
                                               int language);

// MiB per second with two decimals and the regional decimal separator.
std::string FormatSpeedMbs(std::int64_t bytes, std::int64_t elapsed_ms);

}  // namespace kestrow::update
