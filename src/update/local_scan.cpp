// The local comparison of CheckAllFiles: every catalogue entry against the
// file of the same name, size first, CRC-32 when the size leaves it open.
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "archive/crc32.h"
#include "core/launcher_state.h"
#include "core/progress_bar.h"
#include "core/status_texts.h"
#include "core/window_port.h"
#include "platform/error.h"
#include "platform/files.h"
#include "update/chunk_resume.h"
#include "update/file_probe.h"
#include "update/resume_record.h"
#include "update/run_texts.h"
#include "update/side_file_folders.h"
#include "update/thread_for_download.h"

namespace kestrow::update {

namespace {

using Clock = std::chrono::steady_clock;

// Helper threads that read and checksum files ahead of the scan loop.
constexpr int kProbeThreads = 2;

// Read-only files below this folder are made writable and queued.
constexpr std::string_view kSystemFolderPrefix = "system\\";

// The four fields of a line we built ourselves. Unlike SeparateLine this keeps
// empty fields in place: an archive without "original" still keeps its kind
// and size.
struct CatalogueFields {
    std::string_view file_name, crc, kind;
    std::optional<std::string_view> size;
};

CatalogueFields SplitCatalogueEntry(std::string_view line) {
    CatalogueFields fields;
    std::string_view* parts[] = {&fields.file_name, &fields.crc, &fields.kind};
    for (std::string_view* part : parts) {
        const std::size_t pos = line.find(kItemSeparator);
        if (pos == std::string_view::npos) {
            *part = line;
            return fields;
        }
        *part = line.substr(0, pos);
        line.remove_prefix(pos + 1);
    }
    fields.size = line;
    return fields;
}

std::int64_t MsSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// Both kinds of side file an earlier run may leave beside a file.
bool DropLeftoverSideFiles(const std::string& host_path) {
    const bool archive = DropLeftoverResumeFiles(host_path);
    const bool chunks = DropChunkSideFiles(ChunkSideFilesFor(host_path));
    return archive || chunks;
}

}  // namespace

bool ThreadForDownLoad::CheckAllFiles() {
    core::Window().ClearTotalProgressBar();
    ListFiles.clear();
    delta_sources_.clear();
    {
        const std::lock_guard lock(folders_without_chunks_mutex_);
        folders_without_chunks_.clear();
    }
    ListWithUpdate.clear();
    ListWithUpdateReasons.clear();
    CritFiles.clear();
    const auto scan_start = Clock::now();
    ScanSummary summary;

    WriteLog(LogLevel::Info, "Scan benchmark start");
    WriteLog(LogLevel::Info,
             "Size-first scan enabled: XML size is checked before CRC when available");
    WriteLog(LogLevel::Info,
             "CRC reader optimized: buffer_bytes=" + std::to_string(archive::kCrcReadBufferBytes) +
                 ", share_mode=fmShareDenyNone");

    const bool loaded = LoadCatalogues(summary);
    last_scan_ = summary;
    if (!loaded) {
        return false;
    }

    ScanListFiles(summary);
    summary.scan_total_ms = MsSince(scan_start);
    last_scan_ = summary;
    WriteLog(LogLevel::Info, ScanSummaryLine(summary));
    return true;
}

bool ThreadForDownLoad::CompareFiles() {
    compare_only_ = true;
    ApplyHttpTuning();
    return CheckAllFiles();
}

void ThreadForDownLoad::ScanListFiles(ScanSummary& summary) {
    const std::size_t entries = ListFiles.size();
    totalprogressV = entries > 0 ? core::kProgressBarFullWidth / static_cast<double>(entries) : 0.0;

    if (auto text = ScanStatusText(core::getLanguage())) {
        status = std::move(*text);
    }
    ShowRunStatus();

    const auto loop_start = Clock::now();

    // Existence, size and CRC are read ahead on helper threads; every decision
    // and change below is made here, in list order.
    std::vector<CatalogueFields> lines;
    lines.reserve(ListFiles.size());
    std::vector<ProbeJob> jobs;
    jobs.reserve(ListFiles.size());
    for (const std::string& line : ListFiles) {
        lines.push_back(SplitCatalogueEntry(line));
        const CatalogueFields& fields = lines.back();
        jobs.push_back({game_directory_ + platform::GameToHostPath(fields.file_name),
                        fields.size ? ParseSizeText(*fields.size) : -1});
    }
    FileProbe probe(jobs, stop_requested_, kProbeThreads);
    SideFileFolders side_file_folders;

    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (Terminated()) {
            continue;
        }
        const CatalogueFields& fields = lines[i];
        if (const auto reason =
                CompareEntry(fields.file_name, fields.crc, jobs[i], probe.Wait(i), summary)) {
            ListWithUpdate.push_back(UpdateItem(fields.file_name, fields.kind,
                                                fields.size.value_or(std::string_view())));
            ListWithUpdateReasons.push_back(*reason);
        } else if (!compare_only_ && side_file_folders.MayHoldSideFilesOf(jobs[i].host_path) &&
                   DropLeftoverSideFiles(jobs[i].host_path)) {
            // The file is whole: what an earlier run left of its archive or
            // its chunks is no use.
            WriteLog(LogLevel::Info, "Resume side files dropped: file=\"" +
                                         std::string(fields.file_name) + "\", reason=up_to_date");
        }
        StepTotalProgress();
    }
    summary.file_check_ms = MsSince(loop_start);
    summary.list_files = static_cast<std::int64_t>(ListFiles.size());
    summary.queued_files = static_cast<std::int64_t>(ListWithUpdate.size());
}

std::optional<QueueReason> ThreadForDownLoad::CompareEntry(std::string_view name,
                                                           std::string_view crc,
                                                           const ProbeJob& job,
                                                           const ProbeResult& probed,
                                                           ScanSummary& summary) {
    if (!probed.exists) {
        ++summary.missing_files;
        return QueueReason::Missing;
    }
    if (job.expected_size >= 0) {
        ++summary.size_checked;
        if (probed.local_size != job.expected_size) {
            // Queued without reading it, read-only or not.
            ++summary.size_mismatch;
            ++summary.crc_skipped_by_size;
            return QueueReason::Size;
        }
    }
    ++summary.crc_checked;
    if (probed.error) {
        // Like a size that cannot be read: downloaded, and if the file
        // cannot be replaced either, the extraction names it.
        WriteLog(LogLevel::Warn, "File cannot be read, queued for download: file=\"" +
                                     std::string(name) + "\", reason=\"" +
                                     platform::ExceptionText(probed.error) + "\"");
        return QueueReason::Unreadable;
    }
    summary.crc_total_ms += probed.crc_ms;
    if (probed.crc_ms > summary.slowest_crc_ms) {
        summary.slowest_crc_ms = probed.crc_ms;
        summary.slowest_crc_file = std::string(name);
    }
    if (probed.crc == crc) {
        return std::nullopt;
    }
    ++summary.crc_mismatch;
    if (!platform::IsReadOnly(job.host_path)) {
        return QueueReason::Checksum;
    }
    if (name.starts_with(kSystemFolderPrefix)) {
        if (!compare_only_) {
            platform::SetNormalAttributes(job.host_path);  // a failure here is not examined
        }
        return QueueReason::ReadOnlyRule;
    }
    ++core::Launcher().g_nFilesOnlyRead;
    ++summary.readonly_files;
    return std::nullopt;
}

}  // namespace kestrow::update
