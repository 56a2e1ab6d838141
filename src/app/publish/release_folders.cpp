/*
 * Publishes into release folders. PlanRelease reads which release the top-level options document
 * names, picks a new ID and serial, and rewrites the options so that PublishFolder writes into
 * releases/<ID> and writes OUT/_files/options.xml last. RecordAndPrune then appends the ID to the
 * history file and deletes old release folders, sparing whichever one the options document names.
 * PublishRelease runs these three steps in that order.
 */
#include "app/publish/release_folders.h"

#include <algorithm>
#include <fstream>
#include <pugixml.hpp>
#include <sstream>

#include "app/publish/documents.h"
#include "app/publish/release_writer.h"
#include "app/publish/source_tree.h"
#include "platform/utf8_path.h"
#include "trust/utc_time.h"

namespace kestrow::publish {
namespace fs = std::filesystem;
namespace {

constexpr const char* kFilesDir = "_files";
constexpr const char* kOptionsName = "options.xml";

// A missing file yields an empty list; invalid lines and repeats are dropped, and the first
// occurrence keeps its place.
std::vector<std::string> ReadHistory(const fs::path& file) {
    std::vector<std::string> ids;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);)
        if (IsValidReleaseId(line) && std::find(ids.begin(), ids.end(), line) == ids.end())
            ids.push_back(line);
    return ids;
}

// "20261213T120000Z": sorts as it was made.
std::string TimeStampId(std::int64_t now) {
    std::string text = trust::FormatUtcTime(now);  // 2026-12-13T12:00:00Z
    std::erase(text, '-');
    std::erase(text, ':');
    return text;
}

}  // namespace

// The leading-dot rule rules out "." and "..", which would resolve to the releases folder or to
// OUT itself.
bool IsValidReleaseId(const std::string& id) {
    if (id.empty() || id.size() > 64 || id.front() == '.')
        return false;
    return std::all_of(id.begin(), id.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
               c == '.' || c == '_' || c == '-';
    });
}

// Takes the patchlist_new address and returns the segment after its last "/releases/". Example:
// ".../releases/42/_files/patchlist.xml" gives "42"; a segment with no later '/' runs to the end
// of the address.
std::optional<std::string> NamedRelease(const fs::path& options_file) {
    pugi::xml_document doc;
    if (!doc.load_file(options_file.c_str()))
        return std::nullopt;
    const std::string url = doc.document_element().child("patchlist_new").text().get();
    const std::string marker = std::string("/") + kReleasesDir + "/";
    const std::size_t at = url.rfind(marker);
    if (at == std::string::npos)
        return std::nullopt;
    const std::size_t begin = at + marker.size();
    std::string id = url.substr(begin, url.find('/', begin) - begin);
    if (!IsValidReleaseId(id))
        return std::nullopt;
    return id;
}

ReleasePlan PlanRelease(const PublishOptions& o, std::int64_t now) {
    ReleasePlan plan;
    // Lexical normalization only; existing symlinks are not resolved here.
    plan.root = fs::absolute(platform::Utf8Path(o.out_dir)).lexically_normal();
    plan.options_file = plan.root / kFilesDir / kOptionsName;
    plan.previous = NamedRelease(plan.options_file);
    const fs::path releases = plan.root / kReleasesDir;
    PublishOptions& tree = plan.tree;
    tree = o;
    // Clearing release makes the nested call go to PublishFolder, and setting options_file makes
    // it write the top-level document last.
    tree.release = false;
    tree.options_file = platform::PathText(plan.options_file);
    if (o.reuse_previous) {
        if (!plan.previous)
            throw UsageError("--reuse without a folder: the options document in \"" + o.out_dir +
                             "\" names no release");
        tree.reuse_dir = platform::PathText(releases / *plan.previous);
    }
    tree.reuse_previous = false;
    if (!o.sign_key_file.empty()) {
        // The serial grows from every statement this service has shown.
        std::uint64_t earlier = EarlierSerial(plan.root / kFilesDir);
        if (plan.previous)
            earlier = std::max(earlier, EarlierSerial(releases / *plan.previous / kFilesDir));
        if (!tree.reuse_dir.empty())
            earlier =
                std::max(earlier, EarlierSerial(platform::Utf8Path(tree.reuse_dir) / kFilesDir));
        tree.serial = NextSerial(o.serial, earlier);
    }
    // The ID is --release-id if given, else the serial, else a UTC timestamp; for example, serial
    // 7 gives folder releases/7.
    plan.id = !o.release_id.empty() ? o.release_id
              : tree.serial != 0    ? std::to_string(tree.serial)
                                    : TimeStampId(now);
    std::error_code ec;
    if (fs::exists(releases / plan.id, ec))
        throw UsageError("release \"" + plan.id + "\" exists already in \"" + o.out_dir +
                         "\": a published release is never changed");
    tree.out_dir = platform::PathText(releases / plan.id);
    tree.base_url = o.base_url + "/" + kReleasesDir + "/" + plan.id;
    return plan;
}

// Writes the history once with the new ID moved to the end, then again without the removed IDs.
// Example: five IDs with keep 2 keep the last two plus the named one, if it is older.
std::vector<std::string> RecordAndPrune(const ReleasePlan& plan, unsigned keep) {
    const fs::path history_file = plan.root / kReleaseHistoryName;
    std::vector<std::string> history = ReadHistory(history_file);
    std::erase(history, plan.id);
    history.push_back(plan.id);
    std::ostringstream text;
    for (const std::string& id : history)
        text << id << '\n';
    WriteFileAtomically(history_file, text.str());

    std::vector<std::string> removed;
    if (keep == 0 || history.size() <= keep)
        return removed;
    const std::optional<std::string> named = NamedRelease(plan.options_file);
    std::vector<std::string> kept;
    for (std::size_t i = 0; i < history.size(); ++i) {
        const std::string& id = history[i];
        // Comparing with an empty optional is always false, so without a named release only the
        // last keep survive.
        if (i + keep >= history.size() || id == named) {
            kept.push_back(id);
            continue;
        }
        std::error_code ec;
        fs::remove_all(plan.root / kReleasesDir / id, ec);
        if (ec)
            throw PublishError("cannot remove release \"" + id + "\": " + ec.message());
        removed.push_back(id);
    }
    std::ostringstream rest;
    for (const std::string& id : kept)
        rest << id << '\n';
    WriteFileAtomically(history_file, rest.str());
    return removed;
}

PublishSummary PublishRelease(const PublishOptions& options) {
    const ReleasePlan plan = PlanRelease(options, trust::UnixNow());
    PublishSummary summary = PublishFolder(plan.tree);
    summary.release_id = plan.id;
    summary.releases_removed = RecordAndPrune(plan, options.keep);
    return summary;
}

}  // namespace kestrow::publish
