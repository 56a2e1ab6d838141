/*
 * Connects the update's network side to the window. The catalogue HTTP client and the list of
 * worker clients are kept under http_mutex_, so stop and abort can reach every open connection
 * from another thread. The catalogue client's progress flows into the run state and from there to
 * the window's file bar. Each client's settings and each worker thread are built through optional
 * hooks.
 */
#include "update/thread_for_download.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "core/progress_bar.h"
#include "core/window_port.h"
#include "log/app_logger.h"
#include "platform/env.h"
#include "update/extract_worker.h"
#include "update/http_tuning.h"

namespace kestrow::update {

// An empty directory means the current one; either way the path ends with a separator.
ThreadForDownLoad::ThreadForDownLoad(std::string game_directory)
    : game_directory_(platform::WithTrailingSeparator(
          game_directory.empty() ? platform::CurrentDirectory() : std::move(game_directory))) {}

ThreadForDownLoad::~ThreadForDownLoad() = default;

void ThreadForDownLoad::SetExtractWorkerCount(int count) {
    // A count of 0 becomes 1, and anything above kMaxExtractThreads becomes that limit.
    extract_worker_count_ = std::clamp(count, 1, kMaxExtractThreads);
}

void ThreadForDownLoad::WriteLog(LogLevel level, std::string_view text) {
    switch (level) {
        case LogLevel::Info:
            log::LogInfo(text);
            break;
        case LogLevel::Warn:
            log::LogWarn(text);
            break;
        case LogLevel::Error:
            log::LogError(text);
            break;
    }
}

void ThreadForDownLoad::ApplyHttpTuning() {
    auto client = std::make_unique<net::HttpClient>(HttpSettingsFor(HttpClientRole::Catalogue));
    client->SetProgressHandlers({
        [this](std::int64_t max) { CatalogueWorkBegin(max); },
        [this](std::int64_t count) { CatalogueWork(count); },
        [this] { CatalogueWorkEnd(); },
    });
    const net::HttpSettings& settings = client->Settings();
    {
        const std::lock_guard lock(http_mutex_);
        // The client is built outside the lock. If Abort has already run, the new client is closed
        // before the swap, so a client created late never stays open.
        if (aborted_.load()) {
            client->Close();
        }
        http = std::move(client);
    }
    WriteLog(
        LogLevel::Info,
        "HTTP tuning applied: connect_timeout_ms=" + std::to_string(settings.connect_timeout_ms) +
            ", read_timeout_ms=" + std::to_string(settings.read_timeout_ms) +
            ", connection=keep-alive" +
            ", strategy=parallel_2_workers_keep_alive_large_file_priority_pipeline_summary_"
            "cleanup");
}

// Unlike Abort, this only disconnects the catalogue client and wakes paused worker clients;
// aborted_ stays false, so clients registered later stay open.
void ThreadForDownLoad::RequestStop() {
    Terminate();
    const std::lock_guard lock(http_mutex_);
    if (http) {
        http->Disconnect();
    }
    // A worker waiting to try a file again gives up at once; one in a
    // transfer finishes its file.
    for (net::HttpClient* client : worker_clients_) {
        client->WakePause();
    }
}

void ThreadForDownLoad::Abort() {
    aborted_.store(true);
    Terminate();
    const std::lock_guard lock(http_mutex_);
    if (http) {
        http->Close();
    }
    for (net::HttpClient* client : worker_clients_) {
        client->Close();
    }
}

void ThreadForDownLoad::RegisterWorkerClient(net::HttpClient* client) {
    const std::lock_guard lock(http_mutex_);
    worker_clients_.push_back(client);
    // Closing on registration covers a worker that starts after Abort has already walked the list.
    if (aborted_.load()) {
        client->Close();
    }
}

void ThreadForDownLoad::UnregisterWorkerClient(net::HttpClient* client) {
    const std::lock_guard lock(http_mutex_);
    // Stop and abort call through the stored pointers, so a worker must unregister before its
    // client is destroyed.
    std::erase(worker_clients_, client);
}

void ThreadForDownLoad::CatalogueWorkBegin(std::int64_t max) {
    // The total goes to the run state so that CatalogueWork's calls to FileProgressToShow have a
    // max; outside the download phase, each such call redraws.
    state_.SetFileProgressMax(static_cast<double>(max));
    core::Window().ClearFileProgressBar();
}

void ThreadForDownLoad::CatalogueWork(std::int64_t count) {
    state_.SetFileProgressValue(static_cast<double>(count));
    ShowFileProgress();
}

void ThreadForDownLoad::CatalogueWorkEnd() {
    core::Window().ClearFileProgressBar();
}

void ThreadForDownLoad::WriteException(std::string_view context, std::exception_ptr error) {
    log::LogException(context, error);
}

net::HttpSettings ThreadForDownLoad::HttpSettingsFor(HttpClientRole role) const {
    net::HttpSettings settings = UpdateHttpSettings();
    // Only the catalogue client gets the catalogue body cap; the adjuster runs last and can change
    // any setting, that cap included.
    if (role == HttpClientRole::Catalogue) {
        settings.max_body_bytes = kMaxCatalogueBytes;
    }
    if (http_adjuster_) {
        http_adjuster_(role, settings);
    }
    return settings;
}

std::jthread ThreadForDownLoad::StartWorkerThread(std::function<void()> body) {
    // When a starter is set, it decides how the body runs; otherwise a jthread starts it at once.
    if (thread_starter_) {
        return thread_starter_(std::move(body));
    }
    return std::jthread(std::move(body));
}

void ThreadForDownLoad::ShowRunStatus() {
    core::Window().ShowStatusText(state_.Status());
}

void ThreadForDownLoad::ShowFileProgress() {
    if (const auto progress = state_.FileProgressToShow()) {
        core::Window().SetFileProgressValue(progress->value, progress->max);
    }
}

void ThreadForDownLoad::StepTotalProgress() {
    if (state_.InDownloadPhase()) {
        // The count as it is when the window shows it: two workers finishing
        // together must not show their counts in the wrong order, the bar
        // stepping back.
        core::Window().RunOnWindowThread([this] {
            core::Window().SetTotalProgressValue(state_.CompletedDownloads(), state_.TotalFiles());
        });
    } else {
        // Outside the phase, the bar grows by totalprogressV's width on each call instead of being
        // set from counts.
        core::Window().AddTotalProgressWidth(static_cast<float>(totalprogressV));
    }
}

void ThreadForDownLoad::ShowFinalMessage() {
    core::Window().ShowStatus();
}

void ThreadForDownLoad::FillBothBars() {
    core::Window().SetFileProgressWidth(core::kProgressBarFullWidth);
    core::Window().SetTotalProgressWidth(core::kProgressBarFullWidth);
}

}  // namespace kestrow::update
