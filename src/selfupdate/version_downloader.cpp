/*
 * Runs the start-up version check on its own thread. The constructor copies the launcher fields it
 * needs and starts Execute, which compares versions, runs SelfUpdate when they differ, then marks
 * the check done and looks for client folders. canUpdate is cleared by AutoUpdate before the
 * thread exists and set again at the end of Execute on every path. The destructor joins the
 * thread.
 */
#include "selfupdate/version_downloader.h"

#include <algorithm>
#include <exception>

#include "core/launcher_state.h"
#include "core/progress_bar.h"
#include "core/status_texts.h"
#include "core/window_port.h"
#include "log/app_logger.h"
#include "platform/command_line.h"
#include "platform/env.h"
#include "platform/files.h"
#include "platform/text_rules.h"
#include "platform/thread_priority.h"
#include "selfupdate/selfupdate_texts.h"

namespace kestrow::selfupdate {
namespace {

using platform::Quoted;

}  // namespace

bool VersionsDiffer(std::string_view current, std::string_view remote) {
    return platform::TrimBlanks(current) != platform::TrimBlanks(remote);
}

std::string FirstMissingClientFolder(const std::string& game_directory) {
    const std::string dir = game_directory.empty()
                                ? platform::CurrentDirectory()
                                : platform::WithTrailingSeparator(game_directory);
    // The first missing folder in array order wins; with "maps" and "voice" both missing, "maps"
    // is returned.
    for (const char* folder : kClientFolders) {
        if (!platform::DirectoryExists(dir + folder))
            return folder;
    }
    return {};
}

VersionDownloader::Fields VersionDownloader::FieldsOf(const core::LauncherState& state) {
    return {state.g_CurrentVersion,   state.g_Version,     state.g_UpdaterFileURL,
            state.g_UpdaterSignature, state.g_NameExeFile, state.g_DirUSERPROFILE,
            state.g_PatchURL,         state.g_OptionsText};
}

// Members are built in declaration order and thread_ is declared last, so settings_, state_ and
// fields_ are ready before Execute runs.
VersionDownloader::VersionDownloader(SelfUpdateSettings settings)
    : settings_(std::move(settings)),
      state_(core::Launcher()),
      fields_(FieldsOf(state_)),
      thread_([this] { Execute(); }) {}

VersionDownloader::~VersionDownloader() {
    Wait();
}

void VersionDownloader::Wait() {
    if (thread_.joinable())
        thread_.join();
}

bool VersionDownloader::CheckSelfUpdateNeeded() {
    log::LogInfo("Self-update version check: current=" + Quoted(fields_.g_CurrentVersion) +
                 ", remote=" + Quoted(fields_.g_Version) +
                 ", exe_name=" + Quoted(fields_.g_NameExeFile));
    // Equal versions return before anything is locked, so locked_ stays false.
    if (!VersionsDiffer(fields_.g_CurrentVersion, fields_.g_Version))
        return false;
    core::setStatus(core::kStatusWaitForSelfUpdate);
    core::Window().LockUpdateControls();
    // locked_ tells Execute's catch that the controls need unlocking.
    locked_ = true;
    core::Window().ShowStatus();
    state_.canUpdate = false;
    return true;
}

void VersionDownloader::ClientFolderCheck() {
    if (FirstMissingClientFolder(settings_.game_directory).empty())
        return;
    const std::vector<std::string> args =
        settings_.arguments ? *settings_.arguments : platform::ProcessArguments();
    // Only a whole argument equal to "-noclient" suppresses the warning; "-NOCLIENT" or
    // "-noclient=1" does not.
    if (std::find(args.begin(), args.end(), kNoClientSwitch) == args.end())
        log::LogWarn(kClientFolderMissingLine);
}

void VersionDownloader::Refuse() {
    core::Window().UnlockUpdateControls();
    core::UpdateStatus(core::kStatusSelfUpdateFailed);
    core::Window().SetFileProgressWidth(core::kProgressBarFullWidth);
    core::Window().SetTotalProgressWidth(core::kProgressBarFullWidth);
}

void VersionDownloader::Execute() {
    platform::LowerCurrentThreadPriority();
    log::LogInfo(kThreadStartedLine);
    bool bars_done = false;
    try {
        bool go_on = true;
        if (CheckSelfUpdateNeeded())
            go_on = SelfUpdate();
        if (go_on) {
            core::UpdateStatus(core::kStatusCheckDone);
            ClientFolderCheck();
        } else {
            bars_done = true;  // the step has filled them with its outcome
        }
    } catch (...) {
        log::LogException(kThreadExceptionContext, std::current_exception());
        // Frees any client an exception left behind in SelfUpdate.
        http.reset();
        // A self-update that failed half-way must not leave the window
        // locked with a status that promises a restart.
        if (locked_) {
            // The inner try keeps a failing window call from escaping the thread function, where
            // it would end the process through std::terminate.
            try {
                core::Window().UnlockUpdateControls();
                core::UpdateStatus(core::kStatusSelfUpdateFailed);
            } catch (...) {
                log::LogException(kThreadExceptionContext, std::current_exception());
            }
        }
    }
    // Bars still not filled by an outcome are filled here, also after an exception.
    if (!bars_done) {
        try {
            core::Window().SetFileProgressWidth(core::kProgressBarFullWidth);
            core::Window().SetTotalProgressWidth(core::kProgressBarFullWidth);
        } catch (...) {
            log::LogException(kThreadExceptionContext, std::current_exception());
        }
    }
    // canUpdate is set before finished_, so an observer that sees Finished() also sees the gate
    // open.
    state_.canUpdate = true;
    finished_ = true;
}

std::unique_ptr<VersionDownloader> AutoUpdate(SelfUpdateSettings settings) {
    // The gate is closed before the thread starts. If construction throws, it stays closed.
    core::Launcher().canUpdate = false;
    return std::make_unique<VersionDownloader>(std::move(settings));
}

}  // namespace kestrow::selfupdate
