#pragma once
// Publishing into release folders: every file of a publish goes below
// OUT/releases/<ID>/, so an address names one content for ever and a cache may
// keep it without asking again; only OUT/_files/options.xml changes from one
// release to the next, and it names the release's folders.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/publish/command_line.h"
#include "app/publish/publisher.h"

namespace kestrow::publish {

inline constexpr const char* kReleasesDir = "releases";
// Release IDs in publishing order, one a line; beside the served folders,
// not among them.
inline constexpr const char* kReleaseHistoryName = ".kestrow-releases";

// Letters, digits, '.', '_' and '-', at most 64, not beginning with '.'.
bool IsValidReleaseId(const std::string& id);

// The release the options document at options_file names (the folder of its
// patch catalogue's address below "/releases/"), none for a missing document
// or one without release folders.
std::optional<std::string> NamedRelease(const std::filesystem::path& options_file);

// What a release publish writes where.
struct ReleasePlan {
    std::filesystem::path root;          // OUT
    std::filesystem::path options_file;  // OUT/_files/options.xml
    std::string id;
    std::optional<std::string> previous;  // the release the options document named
    PublishOptions tree;                  // the publish of the release folder itself
};

// Checks the release (a new ID, an earlier serial that grows) and gives the
// options for publishing into its folder: OUT and the base URL moved into
// releases/<ID>, --reuse without a folder taking the previous release, the
// serial fixed. Throws UsageError.
ReleasePlan PlanRelease(const PublishOptions& options, std::int64_t now);

// Appends the release to the history, then removes every release older than
// the last `keep` of it (0: none), never the one the options document names.
// Returns the IDs removed. Throws PublishError.
std::vector<std::string> RecordAndPrune(const ReleasePlan& plan, unsigned keep);

// The whole release publish: plan, the folder, then the history and --keep.
PublishSummary PublishRelease(const PublishOptions& options);

}  // namespace kestrow::publish
