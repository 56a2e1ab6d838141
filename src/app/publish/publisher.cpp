/*
 * Publishes one folder of files and its options document. PublishFolder first checks every option,
 * reads the signing key, the earlier catalogues and the earlier serial, and only then writes
 * anything. It lists the client and patch trees and queues one compression job per file into a
 * single shared vector, where each Tree remembers the index of its first job. It then runs
 * CompressAll, with archives optionally taken over from --reuse and delta packs optionally made.
 * Last it writes the catalogues, options document and signed statement in an order that keeps
 * every published address pointing at a file already written. Publish chooses between this and the
 * release-folder path.
 */
#include "app/publish/publisher.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>
#include <unordered_map>
#include <vector>

#include "app/publish/compress_pool.h"
#include "app/publish/delta_output.h"
#include "app/publish/documents.h"
#include "app/publish/progress_display.h"
#include "app/publish/release_folders.h"
#include "app/publish/release_writer.h"
#include "app/publish/reuse.h"
#include "app/publish/signing.h"
#include "app/publish/source_tree.h"
#include "delta/chunk_pack.h"
#include "platform/ascii_case.h"
#include "platform/error.h"
#include "platform/exe_version.h"
#include "platform/file_stream.h"
#include "platform/files.h"
#include "platform/terminal.h"
#include "platform/utf8_path.h"
#include "trust/release_statement.h"
#include "trust/utc_time.h"

namespace kestrow::publish {
namespace fs = std::filesystem;
namespace {

constexpr const char* kFilesDir = "_files";
constexpr const char* kOptionsName = "options.xml";
constexpr const char* kClientListName = "clientlist.xml";
constexpr const char* kPatchListName = "patchlist.xml";
constexpr const char* kClientDir = "client";
constexpr const char* kPatchDir = "patch";

// Resolves the symlinks of whatever prefix exists; when that fails, it falls back to the purely
// lexical normal form, so overlap checks still compare two absolute paths.
fs::path Canonical(const std::string& path) {
    std::error_code ec;
    const fs::path absolute = fs::absolute(platform::Utf8Path(path));
    fs::path p = fs::weakly_canonical(absolute, ec);
    return ec ? absolute.lexically_normal() : p;
}

// Compares whole path elements, so "/srv/out" holds "/srv/out/a" but not "/srv/outer"; equal paths
// count as inside.
bool IsInside(const fs::path& inner, const fs::path& outer) {
    // The four-iterator mismatch stops at the end of the shorter path; "inside" means every
    // element of outer matched.
    auto [o, i] = std::mismatch(outer.begin(), outer.end(), inner.begin(), inner.end());
    return o == outer.end();
}

// The error_code overload turns a missing or unreachable path into false, so the user sees a
// UsageError rather than a filesystem exception.
void RequireDirectory(const std::string& option, const std::string& dir) {
    std::error_code ec;
    if (!fs::is_directory(platform::Utf8Path(dir), ec)) {
        throw UsageError(option + " \"" + dir + "\" is not a directory");
    }
}

void RequireFile(const std::string& option, const std::string& file) {
    std::error_code ec;
    if (!fs::is_regular_file(platform::Utf8Path(file), ec)) {
        throw UsageError(option + " \"" + file + "\" is not a readable file");
    }
}

// create_directories reports no error for a folder that already exists; the is_directory check
// also rejects a path that exists but is not a folder.
void CreateDirectories(const fs::path& dir) {
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec || !fs::is_directory(dir)) {
        throw PublishError("cannot create \"" + platform::PathText(dir) +
                           "\": " + (ec ? ec.message() : std::string("not a directory")));
    }
}

std::string VersionText(const platform::VsFixedFileInfo& info) {
    const std::string product =
        platform::FormatVersion(info.dwProductVersionMS, info.dwProductVersionLS);
    if (product != "0.0.0.0") {
        return product;
    }
    const std::string file = platform::FormatVersion(info.dwFileVersionMS, info.dwFileVersionLS);
    return file != "0.0.0.0" ? file : std::string();
}

// The job of files[i] is jobs[first_job + i]; add_jobs sets first_job and pushes jobs in the same
// order as files.
struct Tree {
    std::vector<SourceFile> files;
    std::size_t first_job = 0;
};

// Names compared as the launcher compares them on this side of the wire:
// backslash form, letter case of A–Z ignored.
std::string NameKey(std::string name) {
    // Example: "Data/Maps.PAK" becomes "data\maps.pak"; bytes outside A–Z keep their value.
    for (char& c : name)
        c = c == '/' ? '\\' : platform::LowerAscii(c);
    return name;
}

// A patch file is listed only when a client file with the same key exists and its CRC or size
// differs; patch files with no client counterpart are not listed. For duplicate client keys,
// emplace keeps the first.
std::vector<std::string> PatchFilesDifferingFromClient(const Tree& client, const Tree& patch,
                                                       const std::vector<CompressJob>& jobs) {
    std::unordered_map<std::string, const EncodedFile*> by_name;
    for (std::size_t i = 0; i < client.files.size(); ++i)
        by_name.emplace(NameKey(client.files[i].catalogue_name),
                        &jobs[client.first_job + i].result);
    std::vector<std::string> differing;
    for (std::size_t i = 0; i < patch.files.size(); ++i) {
        const auto found = by_name.find(NameKey(patch.files[i].catalogue_name));
        const EncodedFile& p = jobs[patch.first_job + i].result;
        if (found != by_name.end() &&
            (found->second->crc != p.crc || found->second->size != p.size))
            differing.push_back(patch.files[i].catalogue_name);
    }
    return differing;
}

}  // namespace

// Each byte outside the unreserved set and '/' becomes %XX in upper-case hex, so multi-byte UTF-8
// is encoded byte by byte: a space gives "%20" and "é" gives "%C3%A9".
std::string EncodeUrlPath(const std::string& text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                           (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.' || c == '~' ||
                           c == '/';
        if (plain) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            // c is unsigned char, so c >> 4 and c & 15 are both in 0..15 and index the table
            // safely.
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

// Falls through three sources in order, and moves on whenever a source has no version record or
// only zeros.
std::string DefaultVersion(const std::string& updater_file) {
    platform::VsFixedFileInfo info{};
    if (!updater_file.empty() && platform::GetFileVersion(updater_file, info)) {
        if (std::string v = VersionText(info); !v.empty()) {
            return v;
        }
    }
    if (platform::GetFileVersion("/proc/self/exe", info)) {
        if (std::string v = VersionText(info); !v.empty()) {
            return v;
        }
    }
    return "1.0.0.70";  // what a launcher without a version record reports
}

// PublishRelease itself ends in PublishFolder, after moving the output into a release folder.
PublishSummary Publish(const PublishOptions& o) {
    return o.release ? PublishRelease(o) : PublishFolder(o);
}

PublishSummary PublishFolder(const PublishOptions& o) {
    RequireDirectory("--client", o.client_dir);
    if (!o.patch_dir.empty()) {
        RequireDirectory("--patch", o.patch_dir);
    }
    if (!o.updater_file.empty()) {
        RequireFile("--updater", o.updater_file);
    }
    if (!o.changelog_file.empty()) {
        RequireFile("--changelog", o.changelog_file);
    }
    // Keys read and the updater signed before anything is written, so a bad
    // key file changes nothing.
    const bool signing = !o.sign_key_file.empty();
    std::string secret_key, updater_signature;
    if (signing) {
        // Reading the secret key here makes a bad key file fail before the output folder is
        // touched.
        secret_key = ReadSecretKey(o.sign_key_file);
        if (!o.updater_file.empty())
            updater_signature = SignFile(o.updater_file, o.sign_key_file);
    }
    // Canonical form, so the comparisons with --reuse and the source folders below are not fooled
    // by ".." or symlinks.
    const fs::path out = Canonical(o.out_dir);
    // The earlier publish's catalogues, read before anything is written.
    std::unordered_map<std::string, PreviousEntry> previous_client, previous_patch;
    if (!o.reuse_dir.empty()) {
        RequireDirectory("--reuse", o.reuse_dir);
        // Reusing OUT would make each reuse candidate the very archive path that add_jobs writes
        // to.
        if (Canonical(o.reuse_dir) == out) {
            throw UsageError("--reuse \"" + o.reuse_dir +
                             "\" is the output directory: publish into a fresh one");
        }
        const fs::path files = platform::Utf8Path(o.reuse_dir) / kFilesDir;
        RequireFile("--reuse", platform::PathText(files / kClientListName));
        previous_client = ReadPreviousCatalogue(files / kClientListName);
        previous_patch = ReadPreviousCatalogue(files / kPatchListName);
    }
    // The serial grows from the release published into OUT or given as
    // --reuse; an earlier statement that cannot be read counts only when no
    // --serial says what comes next.
    std::uint64_t serial = 0;
    if (signing) {
        // An unreadable earlier statement is fatal only without --serial; with one, it counts as 0
        // and NextSerial checks the requested serial against the other folder.
        auto earlier_in = [&](const fs::path& files) -> std::uint64_t {
            try {
                return EarlierSerial(files);
            } catch (const UsageError&) {
                if (o.serial == 0)
                    throw;
                return 0;
            }
        };
        std::uint64_t earlier = earlier_in(out / kFilesDir);
        if (!o.reuse_dir.empty())
            earlier = std::max(earlier, earlier_in(fs::path(o.reuse_dir) / kFilesDir));
        // Example: earlier 5 and no --serial give 6; --serial 5 throws; --serial 9 gives 9.
        serial = NextSerial(o.serial, earlier);
    }
    for (const auto& [option, dir] : {std::pair<std::string, std::string>{"--client", o.client_dir},
                                      {"--patch", o.patch_dir}}) {
        if (dir.empty()) {
            continue;
        }
        const fs::path src = Canonical(dir);
        // Checked both ways: OUT below a source would be listed as input, and a source below OUT
        // could be overwritten. Example: OUT /srv/pub with --client /srv/pub/client overlaps.
        if (IsInside(out, src) || IsInside(src, out)) {
            throw UsageError("--out \"" + o.out_dir + "\" and " + option + " \"" + dir +
                             "\" overlap");
        }
    }
    const std::string updater_name =
        o.updater_file.empty() ? ""
                               : platform::PathText(platform::Utf8Path(o.updater_file).filename());
    const std::string changelog_name =
        o.changelog_file.empty()
            ? ""
            : platform::PathText(platform::Utf8Path(o.changelog_file).filename());
    // Both files are copied into _files beside the catalogues and the options document, so they
    // must not take those names.
    for (const std::string& name : {updater_name, changelog_name}) {
        if (name == kOptionsName || name == kClientListName || name == kPatchListName) {
            throw UsageError("\"" + name + "\" is a name the service documents use themselves");
        }
    }
    // The non-empty check keeps two absent files, both with an empty name, from counting as a
    // clash.
    if (!updater_name.empty() && updater_name == changelog_name) {
        throw UsageError("--updater and --changelog have the same file name");
    }
    std::vector<std::string> crit;
    for (const std::string& name : o.crit_files) {
        // Critical names are checked and converted to catalogue form here; they go into the patch
        // catalogue only.
        if (!IsCatalogueSafeName(name)) {
            throw UsageError("--crit \"" + name + "\" is not valid UTF-8 text");
        }
        crit.push_back(ToCatalogueName(name));
    }

    const auto start = std::chrono::steady_clock::now();
    Tree client{ListSourceFiles(platform::Utf8Path(o.client_dir))};
    Tree patch;
    if (!o.patch_dir.empty()) {
        patch.files = ListSourceFiles(platform::Utf8Path(o.patch_dir));
    }
    std::vector<SourceFile> all = client.files;
    all.insert(all.end(), patch.files.begin(), patch.files.end());
    // Client and patch files are checked together because both trees' archives are written below
    // the same OUT.
    CheckArchiveNames(all);

    const fs::path files_dir = out / kFilesDir;
    // _files is created before any archive, so the write probe below runs before any compression
    // work.
    CreateDirectories(files_dir);
    // A probe file rather than a permission check: it also tells the truth
    // for root and for file systems mounted read-only.
    try {
        const std::string probe = platform::PathText(files_dir / ".kestrow-write-probe");
        { platform::FileStream(probe, platform::OpenMode::Create, platform::ShareMode::Exclusive); }
        platform::DeleteFile(probe);
    } catch (const platform::Error&) {
        throw PublishError("cannot write into \"" + platform::PathText(files_dir) + "\"");
    }

    std::vector<CompressJob> jobs;
    std::uint64_t total_bytes = 0;
    // Each archive goes to OUT/<folder>/<relative>.lzma. An earlier archive becomes a candidate
    // only when the previous catalogue has the exact catalogue name and the same size; its CRC
    // travels with it so the compressor can refuse a mismatch, which shows up later as
    // reuse_refused.
    auto add_jobs = [&](Tree& tree, const char* folder,
                        const std::unordered_map<std::string, PreviousEntry>& previous) {
        tree.first_job = jobs.size();
        for (const SourceFile& f : tree.files) {
            const fs::path archive = out / folder / platform::Utf8Path(f.relative + ".lzma");
            CreateDirectories(archive.parent_path());
            CompressJob job{f.path, archive, f.size, {}};
            if (const auto found = previous.find(f.catalogue_name);
                found != previous.end() && found->second.size == f.size) {
                job.reuse = ReuseCandidate{platform::Utf8Path(o.reuse_dir) / folder /
                                               platform::Utf8Path(f.relative + ".lzma"),
                                           found->second.crc};
            }
            jobs.push_back(std::move(job));
            total_bytes += f.size;
        }
    };
    add_jobs(client, kClientDir, previous_client);
    add_jobs(patch, kPatchDir, previous_patch);

    // hardware_concurrency may return 0, hence the floor of 1; --jobs overrides it when positive.
    const unsigned threads =
        o.jobs > 0 ? o.jobs : std::max(1u, std::thread::hardware_concurrency());
    CompressCounters counters;
    std::optional<DeltaOutput> delta;
    // Delta packs go to _files/<delta folder>; with --reuse, the matching folder of the earlier
    // publish is offered for taking over.
    if (o.delta) {
        delta.emplace();
        delta->folder = files_dir / kDeltaDir;
        delta->level = delta::kDefaultPackLevel;
        CreateDirectories(delta->folder);
        if (!o.reuse_dir.empty())
            delta->reuse_folder = platform::Utf8Path(o.reuse_dir) / kFilesDir / kDeltaDir;
    }
    {
        // The progress display lives only for this block, so it is gone before the documents are
        // written; it draws only when stderr is a terminal.
        ProgressDisplay progress(counters, static_cast<std::uint32_t>(jobs.size()), total_bytes,
                                 o.progress && platform::IsTerminal(platform::StdStream::Err));
        CompressAll(jobs, threads, {o.preset, o.extreme}, counters, delta ? &*delta : nullptr);
    }

    // Signed publishes record the file hash and the archive hash and size; otherwise --delta
    // records just the file hash; plain publishes keep only name, CRC and size.
    auto catalogue = [&](const Tree& tree) {
        std::vector<CatalogueFile> entries;
        for (std::size_t i = 0; i < tree.files.size(); ++i) {
            const EncodedFile& r = jobs[tree.first_job + i].result;
            entries.push_back({tree.files[i].catalogue_name, r.crc, r.size});
            if (signing)
                entries.back().hashes = EntryHashes{r.sha256, {r.archive_sha256, r.archive_size}};
            else if (o.delta)
                entries.back().file_sha256 = r.sha256;
        }
        return entries;
    };

    ServiceOptions doc;
    const std::string files_url = o.base_url + "/" + kFilesDir + "/";
    // Copies a file the options document points to and returns its address.
    auto publish_file = [&](const std::string& source, const std::string& name) {
        // Removed first: mingw's libstdc++ refuses overwrite_existing with
        // "File exists".
        const fs::path target = files_dir / platform::Utf8Path(name);
        std::error_code ec;
        fs::remove(target, ec);
        fs::copy_file(platform::Utf8Path(source), target, ec);
        if (ec)
            throw PublishError("cannot copy \"" + source + "\": " + ec.message());
        // The address is percent-encoded, while the copy on disk keeps the name as given.
        return files_url + EncodeUrlPath(name);
    };
    if (!o.updater_file.empty())
        doc.updater_new = publish_file(o.updater_file, updater_name);
    if (!o.changelog_file.empty()) {
        doc.changelogs = publish_file(o.changelog_file, changelog_name);
    }
    doc.clientlist_new = files_url + kClientListName;
    doc.patchlist_new = files_url + kPatchListName;
    doc.clientlist_new_folder = o.base_url + "/" + kClientDir + "/";
    doc.patchlist_new_folder = o.base_url + "/" + kPatchDir + "/";
    doc.site = o.site;
    doc.forum = o.forum;
    doc.info = o.info;
    doc.register_url = o.register_url;
    // Resolved once here; the same text goes into the options document, the statement's launcher
    // entry and the summary.
    doc.version = o.version.empty() ? DefaultVersion(o.updater_file) : o.version;
    doc.critical_version = o.critical_version;
    doc.block_update = o.block_update;
    doc.updater_signature = updater_signature;

    // Catalogues after their archives, the options document and the release
    // statement last: nothing published points at a file that is not written
    // yet.
    const std::string client_xml = CatalogueXml(catalogue(client), {});
    const std::string patch_xml = CatalogueXml(catalogue(patch), crit);
    const std::string options_xml = OptionsXml(doc);
    // An unsigned publish deletes any statement and signature left by an earlier signed one, whose
    // hashes would no longer match these documents.
    if (!signing)
        RemoveSignedRelease(files_dir);
    WriteFileAtomically(files_dir / kClientListName, client_xml);
    WriteFileAtomically(files_dir / kPatchListName, patch_xml);
    // A release's options document names its folder: written after the
    // statement there, so no reader meets the one without the other.
    const bool options_last = !o.options_file.empty();
    const fs::path options_file =
        options_last ? fs::path(o.options_file) : files_dir / kOptionsName;
    if (!options_last)
        WriteFileAtomically(options_file, options_xml);
    trust::ReleaseStatement statement;
    if (signing) {
        statement.serial = serial;
        statement.created = trust::UnixNow();
        // Computed in 64 bits; for example, 30 days gives created + 2,592,000 seconds.
        statement.expires = statement.created + std::int64_t{o.valid_days} * 86400;
        statement.options = trust::HashOf(options_xml);
        statement.catalogues[trust::kClientCatalogue] = trust::HashOf(client_xml);
        statement.catalogues[trust::kPatchCatalogue] = trust::HashOf(patch_xml);
        if (!o.updater_file.empty()) {
            try {
                // The hash is taken from the copy in _files, the file clients download, not from
                // the source.
                statement.launcher = trust::LauncherRelease{
                    doc.version, trust::HashFile(platform::PathText(files_dir / updater_name))};
            } catch (const platform::Error& e) {
                throw PublishError("cannot read the published updater: " + std::string(e.what()));
            }
        }
        WriteSignedRelease(files_dir, statement, secret_key);
    }
    if (options_last) {
        CreateDirectories(options_file.parent_path());
        WriteFileAtomically(options_file, options_xml);
    }

    PublishSummary summary;
    // Runs after all writes; it only reads the job results, so it cannot affect what was
    // published.
    summary.patch_differs_from_client = PatchFilesDifferingFromClient(client, patch, jobs);
    summary.client_files = static_cast<std::uint32_t>(client.files.size());
    summary.patch_files = static_cast<std::uint32_t>(patch.files.size());
    summary.bytes = total_bytes;
    summary.delta = o.delta;
    // Walks both trees through their first_job offsets, so each job is counted once against its
    // own file name.
    for (const Tree* tree : {&client, &patch}) {
        for (std::size_t i = 0; i < tree->files.size(); ++i) {
            const CompressJob& job = jobs[tree->first_job + i];
            if (job.reused) {
                ++summary.reused_files;
            } else {
                ++summary.compressed_files;
                summary.compressed_bytes += job.size;
            }
            if (job.delta == DeltaMade::Written) {
                ++summary.delta_written;
            } else if (job.delta == DeltaMade::TakenOver) {
                ++summary.delta_taken_over;
            }
            if (job.reuse_refused) {
                summary.reuse_refused.push_back(tree->files[i].catalogue_name);
            }
        }
    }
    summary.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Never more threads than jobs, and at least 1: 8 threads for 3 files reports 3, and for 0
    // files reports 1.
    summary.threads = std::min<unsigned>(threads, std::max<std::size_t>(1, jobs.size()));
    summary.version = doc.version;
    // An unsigned publish leaves the statement default-built, so serial and expires report 0.
    summary.serial = statement.serial;
    summary.expires = statement.expires;
    return summary;
}

}  // namespace kestrow::publish
