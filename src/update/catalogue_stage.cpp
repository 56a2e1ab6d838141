// The catalogue stage of CheckAllFiles: the options reload, the client and
// patch catalogues, CritFiles and the catalogue entries of ListFiles.
#include <chrono>
#include <cstddef>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/launcher_state.h"
#include "core/status_texts.h"
#include "core/window_port.h"
#include "trust/statement_check.h"
#include "trust/utc_time.h"
#include "update/catalogue.h"
#include "update/catalogue_charset.h"
#include "update/delta_fetch.h"
#include "update/entry_checks.h"
#include "update/release_trust.h"
#include "update/run_texts.h"
#include "update/text_lower.h"
#include "update/thread_for_download.h"

namespace kestrow::update {

namespace {

using Clock = std::chrono::steady_clock;

// The stages the unavailable text names.
constexpr int kClientCatalogueStage = 1;
// Signed release failures are also reported under this stage (see LoadCatalogues).
constexpr int kPatchCatalogueStage = 2;

std::int64_t MsSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// GET, line join and parse of one catalogue; returns the length of the
// joined text. With a signed release the bytes must be the signed ones
// before anything reads them.
std::size_t FetchCatalogue(net::HttpClient& http, const std::string& url, pugi::xml_document& doc,
                           std::int64_t& download_ms, std::int64_t& parse_ms,
                           const std::optional<trust::ReleaseStatement>& release,
                           std::string_view name) {
    // download_ms covers the GET, the signature check and the charset conversion; parse_ms covers
    // the line join and the parse.
    auto start = Clock::now();
    std::string body = http.Get(url);
    // Checked on the raw body, before conversion changes any byte.
    if (release) {
        trust::CheckSignedBytes(body, trust::SignedCatalogue(*release, name),
                                "catalogue " + std::string(name));
    }
    body = CatalogueBodyToUtf8(std::move(body), http.ContentType());
    download_ms = MsSince(start);
    start = Clock::now();
    const std::string text = JoinCatalogueLines(body);
    // Frees the body's memory before parsing, so at most the joined text and the document are
    // held.
    std::string().swap(body);  // the joined copy is all the parser needs
    ParseCatalogue(doc, text);
    parse_ms = MsSince(start);
    // Counts UTF-16 units of the joined text, which includes the added CR LF pairs; callers log
    // this as bytes.
    return Utf16Length(text);
}

}  // namespace

bool ThreadForDownLoad::AddCatalogueEntry(std::string_view file_name, std::string_view crc,
                                          std::string_view kind, std::string_view size,
                                          ScanSummary& summary) {
    // Such a name must never be touched, created or downloaded; a separator
    // inside another field would shift the fields of the line.
    const auto holds_separator = [](std::string_view field) {
        return field.find(kItemSeparator) != std::string_view::npos;
    };
    // kind is not checked; it comes from the caller's constants.
    if (IsUnsafeCatalogueName(file_name) || holds_separator(crc) || holds_separator(size)) {
        ++summary.unsafe_names;
        WriteLog(LogLevel::Warn, "Unsafe catalogue file name skipped: filename=\"" +
                                     std::string(file_name) + "\", kind=" + std::string(kind));
        // False tells AddArchiveElement not to record entry checks for the skipped name.
        return false;
    }
    ListFiles.push_back(CatalogueEntry(file_name, crc, kind, size));
    return true;
}

void ThreadForDownLoad::AddArchiveElement(const pugi::xml_node& archive, std::string_view kind,
                                          ScanSummary& summary) {
    const std::string name = AttributeText(archive, "filename");
    if (AddCatalogueEntry(name, AttributeText(archive, "original"), kind,
                          AttributeText(archive, "size"), summary)) {
        // Entry checks are keyed by name and kind, and are added only for names that went into
        // ListFiles.
        entry_checks_.Add(name, kind, ReadEntryChecks(archive));
    }
}

void ThreadForDownLoad::NoteDeltaSource(const pugi::xml_node& archive, std::string_view kind,
                                        const std::string& catalogue_url) {
    // An archive without a parsable sha256 gets no delta source.
    const auto sha256 = trust::ParseDigestHex(AttributeText(archive, "sha256"));
    if (!sha256) {
        return;
    }
    // The key is kind, separator, file name: the same order that FindDeltaSource builds from item
    // fields 1 and 0.
    std::string key(kind);
    key += kItemSeparator;
    key += AttributeText(archive, "filename");
    // A later element with the same kind and name overwrites the earlier one.
    delta_sources_[key] = {*sha256, AttributeText(archive, "original"),
                           DeltaFolderUrl(catalogue_url)};
}

void ThreadForDownLoad::NoteFolderWithoutChunks(const std::string& folder_url) {
    // The set is guarded by a mutex, so the noting and looking-up calls may run on different
    // threads.
    const std::lock_guard lock(folders_without_chunks_mutex_);
    folders_without_chunks_.insert(folder_url);
}

bool ThreadForDownLoad::FolderWithoutChunks(const std::string& folder_url) {
    const std::lock_guard lock(folders_without_chunks_mutex_);
    return folders_without_chunks_.contains(folder_url);
}

const ThreadForDownLoad::DeltaSource* ThreadForDownLoad::FindDeltaSource(
    std::string_view item) const {
    const auto name = ItemField(item, 0);
    const auto kind = ItemField(item, 1);
    // An item lacking either field has no delta source.
    if (!name || !kind) {
        return nullptr;
    }
    std::string key(*kind);
    key += kItemSeparator;
    key += *name;
    const auto found = delta_sources_.find(key);
    // The pointer stays valid until delta_sources_ is changed.
    return found == delta_sources_.end() ? nullptr : &found->second;
}

bool ThreadForDownLoad::LoadCatalogues(ScanSummary& summary) {
    // Cleared first, so entry checks from an earlier run never join this run's entries.
    entry_checks_.Clear();
    ReloadOptionsIfUnreachable();
    // A failed signed release is shown as the patch stage, and no catalogue is fetched.
    if (!AcceptSignedRelease()) {
        ShowCatalogueUnavailable(kPatchCatalogueStage);
        return false;
    }
    const bool full_client = core::Launcher().g_bIsUpdateClient;
    if (full_client) {
        WriteLog(LogLevel::Info, "CheckAllFiles mode=full_client");
    } else {
        WriteLog(LogLevel::Info, "CheckAllFiles mode=patch_only");
        WriteLog(LogLevel::Info, "Client file list skipped for patch-only update");
    }
    // The client catalogue is loaded before the patch catalogue, so client entries come first in
    // ListFiles.
    if (full_client && !LoadClientCatalogue(summary)) {
        ShowCatalogueUnavailable(kClientCatalogueStage);
        return false;
    }
    pugi::xml_document patch;
    if (!FetchPatchCatalogue(patch, summary)) {
        ShowCatalogueUnavailable(kPatchCatalogueStage);
        return false;
    }
    // CollectCritFiles shows its own message, so no unavailable text follows.
    if (!CollectCritFiles(patch)) {
        return false;
    }
    // Errors while adding entries are shown there, but LoadCatalogues still returns true.
    AddPatchEntries(patch, summary);
    return true;
}

void ThreadForDownLoad::ReloadOptionsIfUnreachable() {
    // 2: neither options address answered when the window loaded them.
    core::LauncherState& state = core::Launcher();
    // Runs only when a reload callback is set.
    if (state.g_ErrorConnect == 2 && state.reloadOptions) {
        try {
            state.reloadOptions();
        } catch (...) {
            // Its outcome is not examined.
        }
    }
}

bool ThreadForDownLoad::LoadClientCatalogue(ScanSummary& summary) {
    core::LauncherState& state = core::Launcher();
    try {
        // Spent by this run whatever happens next.
        state.g_bIsUpdateClient = false;
        pugi::xml_document doc;
        const std::size_t chars =
            FetchCatalogue(*http, state.g_ClientURL, doc, summary.client_xml_download_ms,
                           summary.client_xml_parse_ms, release_, trust::kClientCatalogue);
        const auto archives = FindElements(doc, "archive");
        summary.client_archive_count = static_cast<std::int64_t>(archives.size());
        WriteLog(LogLevel::Info,
                 "Client XML loaded: bytes=" + std::to_string(chars) +
                     ", archive_count=" + std::to_string(summary.client_archive_count) +
                     ", download_ms=" + std::to_string(summary.client_xml_download_ms) +
                     ", parse_ms=" + std::to_string(summary.client_xml_parse_ms));
        // Every archive element is offered both as an entry and as a delta source, keyed on the
        // client catalogue's address.
        for (const pugi::xml_node& archive : archives) {
            AddArchiveElement(archive, kClientKind, summary);
            NoteDeltaSource(archive, kClientKind, state.g_ClientURL);
        }
        return true;
    } catch (const trust::ETrustError& e) {
        // Trust failures are logged; other failures leave only the unavailable text that the
        // caller shows.
        LogReleaseRefused(e.what());
        return false;
    } catch (const std::exception&) {
        return false;
    }
}

bool ThreadForDownLoad::FetchPatchCatalogue(pugi::xml_document& patch, ScanSummary& summary) {
    try {
        const std::size_t chars =
            FetchCatalogue(*http, core::Launcher().g_PatchURL, patch, summary.patch_xml_download_ms,
                           summary.patch_xml_parse_ms, release_, trust::kPatchCatalogue);
        // Counted here for the log and summary; CollectCritFiles reads the elements later.
        summary.crit_count = static_cast<std::int64_t>(FindElements(patch, "CritFiles").size());
        WriteLog(LogLevel::Info,
                 "Patch XML loaded: bytes=" + std::to_string(chars) +
                     ", crit_count=" + std::to_string(summary.crit_count) +
                     ", download_ms=" + std::to_string(summary.patch_xml_download_ms) +
                     ", parse_ms=" + std::to_string(summary.patch_xml_parse_ms));
        return true;
    } catch (const trust::ETrustError& e) {
        LogReleaseRefused(e.what());
        return false;
    } catch (const std::exception&) {
        return false;
    }
}

bool ThreadForDownLoad::AcceptSignedRelease() {
    release_.reset();
    try {
        const std::vector<trust::PublicKey> keys = RunTrustedKeys();
        // With no trusted keys the run is unsigned: release_ stays empty and FetchCatalogue checks
        // no signatures.
        signed_release_ = !keys.empty();
        if (!signed_release_) {
            return true;
        }
        const core::LauncherState& state = core::Launcher();
        // Must succeed before either catalogue is fetched, since FetchCatalogue checks each body
        // against this statement.
        release_ = AcceptRelease(*http, state.g_PatchURL, state.g_OptionsText, keys);
        WriteLog(LogLevel::Info,
                 "Signed release accepted: serial=" + std::to_string(release_->serial) +
                     ", expires=" + trust::FormatUtcTime(release_->expires) +
                     ", trusted_keys=" + std::to_string(keys.size()));
        return true;
    } catch (const std::exception& e) {
        // Never a fall-back to unsigned: the stage fails.
        signed_release_ = true;
        LogReleaseRefused(e.what());
        return false;
    }
}

void ThreadForDownLoad::LogReleaseRefused(std::string_view reason) {
    WriteLog(LogLevel::Error, "Signed release refused: " + std::string(reason));
}

void ThreadForDownLoad::ShowCatalogueUnavailable(int failed_stage) {
    // The status text is replaced only when a text is returned, but ShowRunStatus runs either way.
    if (auto text = CatalogueUnavailableText(core::getLanguage(), failed_stage,
                                             core::Launcher().g_ErrorConnect)) {
        status = std::move(*text);
    }
    ShowRunStatus();
}

// Stops at the first failing element; the CritFiles added before it stay in the list.
bool ThreadForDownLoad::CollectCritFiles(const pugi::xml_document& patch) {
    const auto crit_elements = FindElements(patch, "CritFiles");
    for (std::size_t i = 0; i < crit_elements.size(); ++i) {
        try {
            ReadCatalogueElement(CatalogueElement::CritFile, i);
            // Each name is stored in ASCII lower case with a trailing separator; for example
            // "Data\Foo.PAK" becomes "data\foo.pak" followed by kItemSeparator.
            CritFiles.push_back(LowerCaseAscii(AttributeText(crit_elements[i], "filename")) +
                                kItemSeparator);
        } catch (const std::exception&) {
            if (auto text = CatalogueError044Text(core::getLanguage())) {
                status = std::move(*text);
            }
            core::Window().ShowMessage(status.Text());
            return false;
        }
    }
    return true;
}

void ThreadForDownLoad::AddPatchEntries(const pugi::xml_document& patch, ScanSummary& summary) {
    try {
        // A failure partway through leaves the entries already added in ListFiles, and the
        // remaining elements are skipped.
        const auto archives = FindElements(patch, "archive");
        summary.patch_archive_count = static_cast<std::int64_t>(archives.size());
        WriteLog(LogLevel::Info,
                 "Patch archive list parsed: archive_count=" + std::to_string(archives.size()));
        for (std::size_t i = 0; i < archives.size(); ++i) {
            ReadCatalogueElement(CatalogueElement::PatchArchive, i);
            AddArchiveElement(archives[i], kPatchKind, summary);
            // Noted on every element read, keyed on the patch catalogue's address.
            NoteDeltaSource(archives[i], kPatchKind, core::Launcher().g_PatchURL);
        }
    } catch (const std::exception&) {
        if (auto text = CatalogueError042Text(core::getLanguage())) {
            status = std::move(*text);
        }
        core::Window().ShowMessage(status.Text());
    }
}

}  // namespace kestrow::update
