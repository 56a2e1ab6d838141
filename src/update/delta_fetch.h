#pragma once
// Updating one file from the chunks of its published pack: the chunk index
// is fetched, the old file is chunked with the index's parameters, every
// chunk it already has is copied from it, the rest come as byte ranges of the
// pack (neighbours merged, one range per request), each checked by its hash,
// and the new file, checked whole, replaces the old one. Whenever that cannot
// be done soundly the caller fetches the whole archive instead.

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "net/http_client.h"
#include "trust/sha256.h"

namespace kestrow::update {

// Chunks are used only when their packed bytes (and the requests for them)
// stay under this share of the whole archive: see the README's delta section
// for why 0.9.
inline constexpr double kDeltaWorthShare = 0.9;
// What one range request costs beyond its body (request and answer headers).
inline constexpr std::uint64_t kRangeRequestOverhead = 400;
// The largest range one request asks for: ranges are held in memory.
inline constexpr std::uint64_t kMaxRangeBytes = 8u << 20;

struct DeltaRequest {
    std::string index_url;
    std::string pack_url;
    std::string target_path;  // the old file, replaced in place
    trust::Digest sha256{};   // of the new file, from the catalogue
    std::int64_t size = -1;   // of the new file, from the catalogue
    std::string crc;          // of the new file, the catalogue's text
    // Share of the whole archive the chunks may cost (a benchmark fetches
    // every chunk with a larger one).
    double worth_share = kDeltaWorthShare;
    // Looked at before a range is tried again; ends the wait (with
    // WakePause). The cancel flag ends it too.
    std::function<bool()> stop;
    // Told of each range tried again ("range retry") and of a side file
    // that could not be used ("side file dropped"), with "key=value" details.
    std::function<void(const std::string& event, const std::string& details)> note;
};

struct DeltaResult {
    bool updated = false;        // false: fetch the whole archive
    std::string reason;          // why not, when not
    bool index_missing = false;  // the service answered 404 for the index
    std::int64_t reused = 0;     // bytes of the new file taken from the old one
    std::int64_t resumed = 0;    // bytes of the new file an earlier run left (chunk_resume.h)
    std::int64_t fetched = 0;    // bytes that travelled: index and ranges
    std::int64_t ranges = 0;     // range requests made
    std::int64_t retries = 0;    // of those, tries again after a cut, a 5xx or a 429
    std::int64_t index_bytes = 0;
    std::int64_t archive_size = 0;  // of the whole archive, as the index names it
};

// Progress of the bytes that travel: (bytes expected in all, bytes so far).
using DeltaProgress = std::function<void(std::int64_t, std::int64_t)>;

// Runs the whole update of one file on http (the caller's kept connection;
// its progress handlers are replaced). A range cut by the server, or
// answered with a 5xx or a 429, is tried again as whole archives are
// (net/retry_policy.h). Connection failures, a stop (cancel
// set, or the client disconnected) and failures to write the new file raise;
// everything about the service's answers that is wrong, and an old file that
// cannot be read, ends in a result with updated false. The target is replaced
// only by a whole, checked file, built in the side file of chunk_resume.h;
// otherwise it stays as it was. A fall-back drops the side file; a raised
// failure keeps the checked chunks it holds for the next run.
DeltaResult UpdateFromChunks(net::HttpClient& http, const DeltaRequest& request,
                             const std::atomic<bool>* cancel, const DeltaProgress& progress);

// The folder the chunk files of a catalogue lie in: "delta/" beside it.
std::string DeltaFolderUrl(const std::string& catalogue_url);

}  // namespace kestrow::update
