#pragma once
// One update run of the client directory: the catalogue client and the run's
// lists, the catalogue stage and the local comparison (CheckAllFiles), and the
// update phase (RunUpdatePipeline) with its two download workers and its
// extract worker. Execute is the whole run on the calling thread. What the
// phase's threads share is the run state (TRunState), behind its own locks;
// the lists here belong to the run thread.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "net/http_client.h"
#include "trust/release_statement.h"
#include "trust/sha256.h"
#include "update/entry_checks.h"
#include "update/file_probe.h"
#include "update/item_fields.h"
#include "update/run_state.h"
#include "update/scan_summary.h"

namespace pugi {
class xml_document;
class xml_node;
}  // namespace pugi

namespace kestrow::update {

enum class LogLevel { Info, Warn, Error };

class TDownloadWorker;
class TExtractWorker;

class ThreadForDownLoad {
    // First: status below refers to it.
    TRunState state_;

  public:
    // game_directory: the client directory every catalogue name is relative
    // to; empty means the working directory.
    explicit ThreadForDownLoad(std::string game_directory = {});
    virtual ~ThreadForDownLoad();
    ThreadForDownLoad(const ThreadForDownLoad&) = delete;
    ThreadForDownLoad& operator=(const ThreadForDownLoad&) = delete;

    // The thread body: locks the window, runs the catalogue stage, the scan
    // and the update phase, then the guarded closing steps. An error that
    // escapes the scan or the update phase leaves here (the caller's
    // termination handler still unlocks the window).
    void Execute();

    // The update phase on the lists CheckAllFiles left. Run thread.
    void RunUpdatePipeline();

    // Unpacks one archive of the client directory into its target and checks
    // the size (expected -1: no check). Extract worker's thread; raises on
    // failure after logging it.
    void ExtractArchive(const std::string& OldFileName, const std::string& NewFileName,
                        std::int64_t ExpectedUnpackedSize);

    // Starts the threads of the workers. Left empty they are started from the
    // calling thread; the run handle passes one that starts them at normal
    // priority while the run thread itself runs at the lowest.
    using ThreadStarter = std::function<std::jthread(std::function<void()>)>;
    void SetThreadStarter(ThreadStarter starter) { thread_starter_ = std::move(starter); }

    // Creates the catalogue client with the shared settings and the catalogue
    // progress handlers. Run thread.
    void ApplyHttpTuning();

    // Catalogue stage and local comparison. False when the catalogues failed
    // (or #044): the update phase must not start. Run thread. A checksum that
    // cannot be read raises out of here.
    bool CheckAllFiles();

    // The comparison loop over ListFiles alone (CheckAllFiles from the
    // progress step size on), filling ListWithUpdate, its reasons and the scan
    // figures.
    void ScanListFiles(ScanSummary& summary);

    // The catalogue stage and the comparison alone, on the calling thread,
    // changing nothing on disk: the read-only rule of "system\" queues its
    // file but leaves the attribute alone. The result of CheckAllFiles;
    // ListWithUpdate and ListWithUpdateReasons then hold what an update would
    // download and why. The window is neither locked nor given a final status.
    bool CompareFiles();

    // How many threads unpack the downloaded archives (1 to
    // kMaxExtractThreads; the launcher keeps 1). Set before the run starts.
    void SetExtractWorkerCount(int count);

    // Stop request: the flag the run and its workers look at between steps.
    // Any thread.
    void Terminate() { stop_requested_.store(true); }
    bool Terminated() const { return stop_requested_.load(); }
    // The window's cancel: the stop request, then the catalogue client's
    // transfer (if any) is cut. Any thread.
    void RequestStop();
    // The program is ending: the stop request, every transfer of the run cut
    // at once (partial archives go with them) and the unpacking in progress
    // stopped, its target left as it was. Any thread.
    void Abort();
    // Set by Abort; the unpacking in progress watches it.
    const std::atomic<bool>& AbortFlag() const { return aborted_; }

    // Which client of the run a set of HTTP settings is for.
    enum class HttpClientRole { Catalogue, DownloadWorker };
    // Changes the settings every client of the run is made with (tests use
    // it for short limits). Set before the run starts.
    using HttpAdjuster = std::function<void(HttpClientRole, net::HttpSettings&)>;
    void SetHttpAdjuster(HttpAdjuster adjuster) { http_adjuster_ = std::move(adjuster); }
    net::HttpSettings HttpSettingsFor(HttpClientRole role) const;
    // A download worker's client, cut by Abort while registered. Any thread.
    void RegisterWorkerClient(net::HttpClient* client);
    void UnregisterWorkerClient(net::HttpClient* client);

    // A catalogue entry whose file a service also publishes as chunks: the
    // new file's SHA-256 (which names its index and pack) and CRC text.
    struct DeltaSource {
        trust::Digest sha256{};
        std::string crc;
        std::string folder_url;  // of the index and pack
    };
    // The entry of an update item (name and kind), when it has one. Filled
    // by the catalogue stage before the download workers start; read-only
    // while they run.
    const DeltaSource* FindDeltaSource(std::string_view item) const;
    // A folder that answered 404 for an index publishes no chunks (a signed
    // service carries sha256 without them): the rest of the run asks it for
    // none, so such a service costs one request more than an unsigned one.
    void NoteFolderWithoutChunks(const std::string& folder_url);
    bool FolderWithoutChunks(const std::string& folder_url);

    // Figures of the last CheckAllFiles.
    const ScanSummary& LastScan() const { return last_scan_; }
    const std::string& GameDirectory() const { return game_directory_; }

    // Calls made on the window (through core::Window()). None is made with a
    // lock of the run held.
    void ShowRunStatus();
    void ShowFileProgress();
    void StepTotalProgress();
    void ShowFinalMessage();
    void FillBothBars();

    // The checks the catalogues gave for a file by catalogue name; nullptr
    // when they named none. Read-only once the update phase has started.
    const EntryChecks* EntryChecksFor(std::string_view name) const {
        return entry_checks_.Find(name);
    }
    // True for a launcher with keys: every archive and unpacked file must be
    // as the signed release says. Read-only once the update phase has started.
    bool SignedRelease() const { return signed_release_; }

    // What the update phase's threads share, behind its own locks.
    TRunState& State() { return state_; }

    // The run thread's lists: filled by CheckAllFiles, prepared and handed to
    // the run state by RunUpdatePipeline, freed at the end of Execute. No
    // other thread reads them.
    TextList ListFiles;
    TextList ListWithUpdate;
    // Why the scan queued each line of ListWithUpdate, in the scan's order;
    // the update phase reorders the list and empties this.
    std::vector<QueueReason> ListWithUpdateReasons;
    TextList CritFiles;

    // The status label's text, kept in the run state under DownloadStateCS.
    StatusLine status{state_};

    // Every log line of the run and its workers goes through here.
    virtual void WriteLog(LogLevel level, std::string_view text);
    // An ERROR line for a caught exception: context + ": " + class + ": " +
    // message.
    virtual void WriteException(std::string_view context, std::exception_ptr error);

    // Starts a worker's thread with the starter in place.
    std::jthread StartWorkerThread(std::function<void()> body);

  protected:
    // Reading one catalogue element; an exception thrown here counts as a
    // failure to read that element.
    enum class CatalogueElement { CritFile, PatchArchive };
    virtual void ReadCatalogueElement(CatalogueElement /*kind*/, std::size_t /*index*/) {}

  private:
    void CatalogueWorkBegin(std::int64_t max);
    void CatalogueWork(std::int64_t count);
    void CatalogueWorkEnd();

    // The catalogue stage, stage by stage; false when CheckAllFiles must
    // return false.
    bool LoadCatalogues(ScanSummary& summary);
    void ReloadOptionsIfUnreachable();
    // With keys: the signed release fetched and accepted before anything of
    // the service is used; false (the reason logged) when it is refused.
    bool AcceptSignedRelease();
    void LogReleaseRefused(std::string_view reason);
    // The client catalogue's entries (stage 1); false when it failed.
    bool LoadClientCatalogue(ScanSummary& summary);
    // The patch catalogue's document (stage 2); false when it failed.
    bool FetchPatchCatalogue(pugi::xml_document& patch, ScanSummary& summary);
    void ShowCatalogueUnavailable(int failed_stage);
    // CritFiles from the patch catalogue; false after #044.
    bool CollectCritFiles(const pugi::xml_document& patch);
    // The patch catalogue's entries; #042 keeps those gathered so far.
    void AddPatchEntries(const pugi::xml_document& patch, ScanSummary& summary);
    // False when the entry was skipped as unsafe.
    bool AddCatalogueEntry(std::string_view file_name, std::string_view crc, std::string_view kind,
                           std::string_view size, ScanSummary& summary);
    // One "archive" element: its entry and its checks.
    void AddArchiveElement(const pugi::xml_node& archive, std::string_view kind,
                           ScanSummary& summary);
    // Keeps an entry's sha256 attribute, when it is one, for the chunks.
    void NoteDeltaSource(const pugi::xml_node& archive, std::string_view kind,
                         const std::string& catalogue_url);
    // The comparison of one catalogue entry with what the probe read: why it
    // is queued, or nothing; counts the scan figures and applies the
    // read-only rules.
    std::optional<QueueReason> CompareEntry(std::string_view name, std::string_view crc,
                                            const ProbeJob& job, const ProbeResult& probed,
                                            ScanSummary& summary);

    // The update phase, step by step.
    void PrepareUpdateList();
    void RunDownloadWorkers();
    void PipelineStart(std::unique_ptr<TExtractWorker>& extract);
    void PipelineEnd(TExtractWorker& extract, bool& extract_failed);
    void LogCycleSummary();

    std::unique_ptr<net::HttpClient> http;  // under http_mutex_
    double totalprogressV = 0;              // run thread: the total bar's step per scanned entry
    std::string game_directory_;            // with trailing separator
    ThreadStarter thread_starter_;
    std::atomic<bool> stop_requested_{false};
    bool compare_only_ = false;
    int extract_worker_count_ = 1;
    std::atomic<bool> aborted_{false};
    HttpAdjuster http_adjuster_;
    std::mutex http_mutex_;  // guards http and worker_clients_ against RequestStop and Abort
    std::vector<net::HttpClient*> worker_clients_;
    ScanSummary last_scan_;
    // Filled by the catalogue stage, only read by the update phase's threads.
    EntryCheckTable entry_checks_;
    // Set by the catalogue stage: the launcher has keys, and the release it
    // accepted (empty when refused or without keys).
    bool signed_release_ = false;
    std::optional<trust::ReleaseStatement> release_;
    std::unordered_map<std::string, DeltaSource> delta_sources_;  // kind, separator, name
    std::mutex folders_without_chunks_mutex_;
    std::set<std::string> folders_without_chunks_;  // of this run
};

}  // namespace kestrow::update
