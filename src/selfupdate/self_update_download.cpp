// The self-update step of the version check: download into memory, write the
// target, validate it and hand over to the replacement script.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <exception>
#include <optional>

#include "core/progress_bar.h"
#include "core/service_identity.h"
#include "core/window_port.h"
#include "log/app_logger.h"
#include "platform/env.h"
#include "platform/error.h"
#include "platform/file_stream.h"
#include "platform/files.h"
#include "platform/text_rules.h"
#include "selfupdate/self_update_installer.h"
#include "selfupdate/selfupdate_texts.h"
#include "selfupdate/update_signature.h"
#include "selfupdate/version_downloader.h"
#include "shell/exe_version.h"
#include "trust/statement_check.h"
#include "update/download_worker.h"
#include "update/release_trust.h"

namespace kestrow::selfupdate {
namespace {

using platform::Quoted;

// The HTTP limits shared by the statement and the executable: no redirects, the connect timeout,
// the slow-transfer cutoff and a body cap of kMaxExecutableBytes. adjust_http runs last, so it can
// override any of them.
net::HttpSettings DownloadSettings(const SelfUpdateSettings& settings) {
    net::HttpSettings http;
    http.user_agent = core::kUserAgent;
    http.follow_redirects = false;
    http.connect_timeout_ms = kConnectTimeoutMs;
    http.low_speed_bytes = net::kSlowTransferBytes;
    http.low_speed_time_ms = net::kSlowTransferWindowMs;
    http.max_body_bytes = kMaxExecutableBytes;
    if (settings.adjust_http)
        settings.adjust_http(http);
    return http;
}

// Deletes the downloaded file when it goes out of scope, unless it has been
// handed over.
class RemovedUnlessKept {
  public:
    explicit RemovedUnlessKept(std::string path) : path_(std::move(path)) {}
    ~RemovedUnlessKept() { Remove(); }
    RemovedUnlessKept(const RemovedUnlessKept&) = delete;
    RemovedUnlessKept& operator=(const RemovedUnlessKept&) = delete;
    void Keep() { path_.clear(); }
    // Clearing the path makes a second Remove do nothing, and so does the destructor after an
    // explicit Remove or a Keep.
    void Remove() {
        if (!path_.empty())
            platform::DeleteFile(path_);
        path_.clear();
    }

  private:
    std::string path_;
};

}  // namespace

// The statement gets its own client. The release is accepted against the parsed trusted keys, and
// the launcher entry for g_Version is picked from it. Any exception on the way, a malformed key
// list included, is logged and becomes nullopt.
std::optional<trust::HashedFile> VersionDownloader::SignedLauncherFile() {
    try {
        net::HttpClient statement_http(DownloadSettings(settings_));
        const trust::ReleaseStatement release =
            update::AcceptRelease(statement_http, fields_.g_PatchURL, fields_.g_OptionsText,
                                  trust::ParseTrustedKeys(settings_.trusted_keys));
        const trust::LauncherRelease& launcher = trust::SignedLauncher(release, fields_.g_Version);
        log::LogInfo("Self-update signed release accepted: serial=" +
                     std::to_string(release.serial) + ", version=" + Quoted(launcher.version) +
                     ", size=" + std::to_string(launcher.file.size));
        return launcher.file;
    } catch (const std::exception& e) {
        log::LogError(kSignedReleaseRefusedLine + Quoted(e.what()));
        return std::nullopt;
    }
}

void VersionDownloader::SelfUpdateWorkBegin(std::int64_t max) {
    core::Window().ClearFileProgressBar();
    // Going through uint32_t keeps the low 32 bits, so any total up to 2^31-1 passes unchanged.
    filesize = static_cast<std::int32_t>(static_cast<std::uint32_t>(max));
}

void VersionDownloader::SelfUpdateWork(std::int64_t count) {
    nowsize = static_cast<std::int32_t>(static_cast<std::uint32_t>(count));
    // Until a nonzero total has been announced, the bar is left as it is.
    if (filesize != 0)
        core::Window().SetFileProgressValue(nowsize, filesize);
}

// Every refusal logs its reason where it has one, calls Refuse and returns false. True is returned
// only after the hand-over has been run on the window thread.
bool VersionDownloader::SelfUpdate() {
    core::Window().ClearFileProgressBar();
    core::Window().ClearTotalProgressBar();
    // This full width is added to the total bar just before the hand-over.
    totalprogressV = core::kProgressBarFullWidth;

    const InstallerPaths paths = InstallerPathsFor(fields_.g_DirUSERPROFILE, fields_.g_NameExeFile,
                                                   settings_.game_directory);
    // The download would take the running launcher's own name before anything
    // has been checked.
    if (platform::SameDirectory(fields_.g_DirUSERPROFILE, paths.working_directory)) {
        log::LogError(kProfileIsGameDirectoryLine + Quoted(paths.working_directory));
        Refuse();
        return false;
    }

    // With keys, nothing is fetched before the signed release says which
    // launcher it is, and no byte past its size is taken.
    std::optional<trust::HashedFile> signed_file;
    // The assignment in the condition stores the signed file. Without trusted keys, signed_file
    // stays empty and the check is skipped.
    if (!settings_.trusted_keys.empty() && !(signed_file = SignedLauncherFile())) {
        Refuse();
        return false;
    }

    std::string buffer;
    net::HttpSettings http_settings = DownloadSettings(settings_);
    if (signed_file) {
        // The cap becomes the announced size. For example, 10000000 stays 10000000, 0 becomes 1,
        // and anything above 512 MiB becomes 512 MiB.
        http_settings.max_body_bytes = static_cast<std::int64_t>(
            std::clamp<std::uint64_t>(signed_file->size, 1, kMaxExecutableBytes));
    }
    http = std::make_unique<net::HttpClient>(http_settings);
    http->SetProgressHandlers({[this](std::int64_t max) { SelfUpdateWorkBegin(max); },
                               [this](std::int64_t count) { SelfUpdateWork(count); },
                               {}});
    const std::string url = update::EncodeUrl(fields_.g_UpdaterFileURL);
    try {
        log::LogInfo("Self-update download start: url_raw=" + Quoted(fields_.g_UpdaterFileURL) +
                     ", url_final=" + Quoted(url));
        const auto start = std::chrono::steady_clock::now();
        buffer = http->Get(url);
        // The elapsed time is floored at 1 ms, so the speed is never computed over zero time.
        const std::int64_t ms =
            std::max<std::int64_t>(1, std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::steady_clock::now() - start)
                                          .count());
        const auto bytes = static_cast<std::int64_t>(buffer.size());
        log::LogInfo("Self-update download done: bytes=" + std::to_string(bytes) + ", elapsed_ms=" +
                     std::to_string(ms) + ", speed_mbs=" + update::FormatSpeedMbs(bytes, ms));
    } catch (...) {
        // Only a signed download logs the failure here; an unsigned one is refused without a line
        // of its own.
        if (signed_file)
            log::LogError(kSignedReleaseRefusedLine +
                          Quoted(platform::ExceptionText(std::current_exception())));
        // Swapping with an empty string releases the buffer's memory, which may be up to 512 MiB,
        // where clear would keep its capacity.
        std::string().swap(buffer);
        http.reset();
        Refuse();
        return false;
    }
    http.reset();

    // The signature is checked in memory, before the bytes reach the disk or
    // are read as an executable.
    if (signed_file) {
        try {
            trust::CheckSignedBytes(buffer, *signed_file, "launcher");
        } catch (const trust::ETrustError& e) {
            log::LogError(kSignedReleaseRefusedLine + Quoted(e.what()));
            Refuse();
            return false;
        }
    } else if (!settings_.public_key.empty()) {
        if (std::optional<std::string> reason =
                CheckUpdateSignature(buffer, fields_.g_UpdaterSignature, settings_.public_key)) {
            log::LogError(kSignatureRefusedLine + Quoted(*reason));
            Refuse();
            return false;
        }
    }

    // The download is written to the source path, which is the profile folder joined with the
    // executable's name.
    const std::string& target = paths.source;
    // From here until the script has been started the file is ours to remove,
    // whatever ends the way there.
    RemovedUnlessKept download(target);
    // Any exception from here on unwinds through download, which deletes the file, and then
    // reaches Execute's catch.
    platform::WriteWholeFile(target, buffer);
    std::string().swap(buffer);
    // The version is read from the file as written, so it is the executable's own, not the
    // announced one.
    const std::string version = shell::GetVersionEXE(target);
    log::LogInfo("Self-update downloaded file validation: file=" + Quoted(target) +
                 ", downloaded_version=" + Quoted(version) +
                 ", expected_version=" + Quoted(fields_.g_Version));

    std::optional<std::string> refusal;
    std::string unscriptable;
    std::optional<ScriptPaths> script_paths;
    if (VersionsDiffer(version, fields_.g_Version)) {
        refusal = kVersionMismatchLine;
    } else if (!(script_paths = ScriptPathsFor(paths, unscriptable))) {
        refusal = kUnscriptablePathLine + Quoted(unscriptable);
    }
    if (refusal) {
        log::LogError(*refusal);
        // The file is removed before status 11 is shown.
        download.Remove();
        Refuse();
        return false;
    }

    core::Window().AddTotalProgressWidth(static_cast<float>(totalprogressV));
    // Keep is reached only when RunSelfUpdateInstaller returns without throwing, so the new
    // executable outlives only a hand-over that got that far.
    core::Window().RunOnWindowThread([&] {
        RunSelfUpdateInstaller(paths, *script_paths);
        download.Keep();
    });
    return true;
}

}  // namespace kestrow::selfupdate
