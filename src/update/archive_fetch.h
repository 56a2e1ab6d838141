#pragma once
// One archive's download into its side file (resume_record.h), continued
// where an earlier try or run left it and tried again after a cut or
// server trouble (net/retry_policy.h); the whole archive then takes the
// archive's own name beside the target.

#include <cstdint>
#include <functional>
#include <string>

#include "net/http_client.h"

namespace kestrow::update {

enum class LogLevel;

struct ArchiveFetch {
    std::string url;                  // as requested, query included
    std::string target_path;          // host path of the file the archive unpacks into
    std::string archive_path;         // host path the whole archive goes to
    std::int64_t expected_size = -1;  // unpacked size the catalogue gives; -1: none
};

struct ArchiveFetchFigures {
    std::int64_t resumed = 0;  // bytes an earlier run left that were used
    std::int64_t fetched = 0;  // bytes that came over the network in this run
    int tries = 0;             // requests made (a start over counts)
};

// Side files are written down (their record) only for answers of at least
// this size: a smaller archive is fetched whole again at less cost.
inline constexpr std::int64_t kResumableBytes = 1 << 20;

using FetchLog = std::function<void(LogLevel, const std::string&)>;

// Downloads fetch.url to fetch.archive_path through the side file. stop is
// looked at before a retry and ends its wait (with WakePause). who: the
// "key=value" pairs that name the item in the log lines. Raises the last
// failure; what arrived stays in the side file when the next run may
// continue it (a cut, a time-out, a disconnect, 5xx or 429 with the
// server's validator recorded), otherwise both side files are deleted.
ArchiveFetchFigures FetchArchiveResumable(net::HttpClient& http, const ArchiveFetch& fetch,
                                          const std::function<bool()>& stop, const FetchLog& log,
                                          const std::string& who);

}  // namespace kestrow::update
