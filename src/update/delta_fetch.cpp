/*
 * Rebuilds one file from a published chunk index and pack. UpdateFromChunks fetches and checks the
 * index, takes the verified prefix an earlier run left in the side file (UsablePrefix), and hashes
 * the old file's chunks (ChunkOldFile) to mark which remaining entries it can supply. The rest are
 * grouped into pack ranges (PlanRanges), each fetched with retries (FetchRange), and the new file
 * is written chunk by chunk into the side file. Problems with the answers or the old file are
 * thrown internally as FallBack and end in updated false; other failures propagate after the
 * record is saved. A running SHA-256 and CRC-32 over every written byte decide whether the side
 * file replaces the target.
 */
#include "update/delta_fetch.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

#include "archive/crc32.h"
#include "delta/chunk_index.h"
#include "delta/chunk_pack.h"
#include "net/retry_policy.h"
#include "platform/error.h"
#include "platform/file_stream.h"
#include "platform/files.h"
#include "platform/text_rules.h"
#include "update/chunk_resume.h"

namespace kestrow::update {
namespace {

// Something about the service's answers (or the old file) rules the chunks
// out: the whole archive is fetched instead.
struct FallBack {
    // Copied into DeltaResult::reason when the fall-back is caught.
    std::string reason;
    // Set only when the index request answered 404; the caller uses it to stop asking that folder
    // for chunks.
    bool index_missing = false;
};

// Uses the digest's leading sizeof(size_t) bytes as the bucket hash; SHA-256 output is already
// evenly spread, so no mixing is added.
struct DigestHash {
    std::size_t operator()(const trust::Digest& d) const noexcept {
        std::size_t h = 0;
        std::memcpy(&h, d.data(), sizeof h);
        return h;
    }
};

// Where a chunk lies in the old file. The map is keyed by hash alone, so size is compared with the
// index entry before a chunk is reused.
struct OldChunk {
    std::uint64_t offset = 0;
    std::uint32_t size = 0;
};

// Chunks of the new file that come from the pack, as consecutive runs of
// index entries; each run is one request.
struct Range {
    std::size_t first_chunk = 0;
    std::size_t end_chunk = 0;  // one past the last
    std::uint64_t first_byte = 0;
    // Inclusive, as a byte range's end is: one 100-byte chunk at pack offset 0 gives first_byte 0
    // and last_byte 99.
    std::uint64_t last_byte = 0;
};

// Raises the same error a dropped connection does, so a cancel takes the raised path that keeps
// verified side-file chunks rather than the fall-back path.
void CheckCancel(const std::atomic<bool>* cancel) {
    if (cancel && cancel->load()) {
        throw net::EIdSocketError("Disconnected.");
    }
}

std::string FetchIndex(net::HttpClient& http, const std::string& url) {
    // Puts the caller's body limit back on every way out, return or throw, because these settings
    // belong to the shared connection.
    struct Restore {
        net::HttpSettings& settings;
        std::int64_t saved;
        ~Restore() { settings.max_body_bytes = saved; }
    } restore{http.Settings(), http.Settings().max_body_bytes};
    // Only the index is held to delta::kMaxIndexBytes; a longer answer raises EResponseTooLarge,
    // which becomes a fall-back.
    http.Settings().max_body_bytes = static_cast<std::int64_t>(delta::kMaxIndexBytes);
    try {
        return http.Get(url);
    } catch (const net::EIdHTTPProtocolException& e) {
        // Any HTTP error status falls back, and a 404 is flagged separately; connection failures
        // are not caught here and propagate.
        throw FallBack{std::string("no index: ") + e.what(), e.Code() == 404};
    } catch (const net::EResponseTooLarge& e) {
        throw FallBack{std::string("index too large: ") + e.what()};
    }
}

std::unordered_map<trust::Digest, OldChunk, DigestHash> ChunkOldFile(
    const std::string& path, const delta::ChunkParams& params, const std::atomic<bool>* cancel) {
    std::unordered_map<trust::Digest, OldChunk, DigestHash> chunks;
    try {
        // Every chunk is hashed and its offset stored; emplace keeps the first offset when
        // identical content repeats.
        delta::ChunkFile(path, params, [&](std::uint64_t offset, std::span<const unsigned char> c) {
            CheckCancel(cancel);
            chunks.emplace(trust::Sha256Of({reinterpret_cast<const char*>(c.data()), c.size()}),
                           OldChunk{offset, static_cast<std::uint32_t>(c.size())});
        });
    } catch (const net::EIdSocketError&) {
        throw;  // the stop, not the file
    } catch (const platform::Error& e) {
        throw FallBack{std::string("old file unreadable: ") + e.what()};
    }
    return chunks;
}

// One range of the pack, tried again after a cut, a 5xx or a 429 while the
// schedule allows. A stop during the wait ends it as a disconnect does.
// answer_bytes is what the answer under way has brought so far (kept by
// the caller's progress handler): a failed answer's bytes travelled too.
std::string FetchRange(net::HttpClient& http, const DeltaRequest& request, const Range& range,
                       const std::function<bool()>& stop, std::int64_t& answer_bytes,
                       DeltaResult& result) {
    // A new schedule for each range, so tries counted for one range do not carry over to the next.
    net::RetrySchedule schedule;
    for (;;) {
        // Reset before each try; the progress handler overwrites it, so after a failure it holds
        // what that try received, added to fetched below.
        answer_bytes = 0;
        try {
            return http.GetRange(request.pack_url, range.first_byte, range.last_byte);
        } catch (const net::ERangeNotServed& e) {
            result.fetched += answer_bytes;
            throw FallBack{e.what()};
        } catch (...) {
            result.fetched += answer_bytes;
            const std::exception_ptr error = std::current_exception();
            // After decides from the error and the client whether and how long to wait; nullopt
            // means no more tries.
            const auto wait = schedule.After(error, http);
            // Rethrows the original error: an HTTP status error becomes a fall-back, while
            // anything else, such as a connection failure, leaves as raised.
            const auto give_up = [&] {
                try {
                    std::rethrow_exception(error);
                } catch (const net::EIdHTTPProtocolException& e) {
                    throw FallBack{std::string("pack: ") + e.what()};
                }
            };
            // Checked before giving up, so a stop during a failing range reports as a disconnect
            // and the side file is kept, not dropped.
            if (stop()) {
                throw net::EIdSocketError("Disconnected.");
            }
            if (!wait) {
                give_up();
            }
            if (request.note) {
                request.note("range retry",
                             "range=" + std::to_string(range.first_byte) + "-" +
                                 std::to_string(range.last_byte) +
                                 ", try=" + std::to_string(schedule.Tries() + 1) +
                                 ", wait_ms=" + std::to_string(wait->count()) +
                                 ", reason=" + platform::Quoted(platform::ExceptionText(error)));
            }
            ++result.retries;
            // Pause returns false when stop ends the wait early.
            if (!http.Pause(*wait, stop)) {
                throw net::EIdSocketError("Disconnected.");
            }
        }
    }
}

// The chunks held before first are not fetched.
std::vector<Range> PlanRanges(const delta::ChunkIndex& index, const std::vector<bool>& reused,
                              std::size_t first) {
    std::vector<Range> ranges;
    for (std::size_t i = first; i < index.chunks.size(); ++i) {
        if (reused[i]) {
            continue;
        }
        const delta::ChunkEntry& c = index.chunks[i];
        const std::uint64_t end = c.pack_offset + c.packed_size;
        if (!ranges.empty() && ranges.back().end_chunk == i &&
            end - ranges.back().first_byte <= kMaxRangeBytes) {
            ranges.back().end_chunk = i + 1;
            ranges.back().last_byte = end - 1;
        } else {
            ranges.push_back({i, i + 1, c.pack_offset, end - 1});
        }
    }
    return ranges;
}

// The whole chunks of the new file an earlier run left in the side file,
// each checked by its hash against the index; whole and crc take their
// bytes. Side files that cannot be used are dropped (and why is told).
ChunkRecord UsablePrefix(const ChunkSideFiles& files, const delta::ChunkIndex& index,
                         const DeltaRequest& request, const std::atomic<bool>* cancel,
                         trust::Sha256& whole, std::uint32_t& crc) {
    // Carries the requested digest with zero chunks; the caller reads zero chunks as starting from
    // scratch.
    const ChunkRecord none{request.sha256, 0, 0};
    const bool side = platform::FileExists(files.side);
    // Neither file exists: nothing to check and nothing to drop, so no note is written.
    if (!side && !platform::FileExists(files.record)) {
        return none;
    }
    const std::optional<ChunkRecord> record = ReadChunkRecord(files.record);
    // A side file may hold more than the record names (bytes written after the last record), but
    // never less, and never more than the whole new file.
    const std::int64_t size = side ? platform::FileSize(files.side) : 0;
    std::string why;
    if (!side) {
        why = "no side file";
    } else if (!record) {
        why = "no record";
    } else if (record->sha256 != request.sha256) {
        why = "another file";
    } else if (record->chunks > index.chunks.size() ||
               size > static_cast<std::int64_t>(index.file_size) ||
               size < static_cast<std::int64_t>(record->bytes)) {
        why = "record does not fit";
    } else {
        // The recorded byte count must equal the sum of the first chunks' index sizes; for
        // example, chunks=2 with sizes 4096 and 3000 requires bytes=7096.
        std::uint64_t bytes = 0;
        for (std::size_t i = 0; i < record->chunks; ++i) {
            bytes += index.chunks[i].size;
        }
        if (bytes != record->bytes) {
            why = "record does not fit";
        }
    }
    // Chunks are read in order from the start of the side file. Each one is hashed before it feeds
    // whole and crc, so only matching bytes enter the running checks, and the loop stops at the
    // first mismatch.
    if (why.empty() && record->chunks > 0) {
        try {
            platform::FileStream in(files.side, platform::OpenMode::Read,
                                    platform::ShareMode::DenyNone);
            std::vector<unsigned char> chunk;
            for (std::size_t i = 0; i < record->chunks && why.empty(); ++i) {
                CheckCancel(cancel);
                chunk.resize(index.chunks[i].size);
                in.ReadBuffer(chunk.data(), static_cast<std::int64_t>(chunk.size()));
                if (trust::Sha256Of({reinterpret_cast<const char*>(chunk.data()), chunk.size()}) !=
                    index.chunks[i].sha256) {
                    why = "chunk " + std::to_string(i) + " does not match";
                } else {
                    whole.Update(chunk.data(), chunk.size());
                    crc = archive::UpdateCRC32(crc, chunk.data(), chunk.size());
                }
            }
        } catch (const platform::Error& e) {
            why = std::string("unreadable: ") + e.what();
        }
    }
    if (!why.empty()) {
        // Any unusable state drops both files, so the next write starts from an empty side file.
        DropChunkSideFiles(files);
        if (request.note) {
            request.note("side file dropped",
                         "bytes=" + std::to_string(size) + ", reason=" + platform::Quoted(why));
        }
        return none;
    }
    // Zero chunks is what a run leaves when it wrote its first record but no range finished;
    // nothing is usable, so both files go without a note.
    if (record->chunks == 0) {
        DropChunkSideFiles(files);
        return none;
    }
    return *record;
}

}  // namespace

// Cuts the query and fragment, then everything after the last '/': "a/b/list.txt?x=1" gives
// "a/b/delta/". With no '/' at all, rfind gives npos, npos + 1 wraps to 0, the string is emptied
// and the result is "delta/".
std::string DeltaFolderUrl(const std::string& catalogue_url) {
    std::string url = catalogue_url.substr(0, catalogue_url.find_first_of("?#"));
    url.erase(url.rfind('/') + 1);
    return url + "delta/";
}

DeltaResult UpdateFromChunks(net::HttpClient& http, const DeltaRequest& request,
                             const std::atomic<bool>* cancel, const DeltaProgress& progress) {
    DeltaResult result;
    // Joins the cancel flag with request.stop; FetchRange checks it before giving up and Pause
    // uses it to end a wait.
    const std::function<bool()> stop = [&] {
        return (cancel && cancel->load()) || (request.stop && request.stop());
    };
    const ChunkSideFiles files = ChunkSideFilesFor(request.target_path);
    // What the side file holds of the new file, checked or written here.
    ChunkRecord held{request.sha256, 0, 0};
    // Set only just before this run writes side files; until then a raised failure must leave an
    // earlier run's files untouched.
    bool side_ours = false;
    try {
        const std::string index_bytes = FetchIndex(http, request.index_url);
        result.index_bytes = static_cast<std::int64_t>(index_bytes.size());
        // The index bytes count toward fetched, and the progress total below includes them.
        result.fetched = result.index_bytes;
        delta::ChunkIndex index;
        try {
            index = delta::ReadChunkIndex(index_bytes);
        } catch (const delta::EIndexError& e) {
            throw FallBack{e.what()};
        }
        result.archive_size = static_cast<std::int64_t>(index.archive_size);
        // The index must describe exactly the catalogue's file; otherwise its chunks would build
        // something else.
        if (index.file_sha256 != request.sha256 ||
            static_cast<std::int64_t>(index.file_size) != request.size) {
            throw FallBack{"index is of another file"};
        }

        // Built in place so UsablePrefix can feed it; emplace later resets it to a fresh hash.
        std::optional<trust::Sha256> whole(std::in_place);
        // The CRC-32 register starts at all ones and is complemented at the end (crc ^
        // 0xFFFFFFFF), the usual CRC-32 convention.
        std::uint32_t crc = 0xFFFFFFFFu;
        held = UsablePrefix(files, index, request, cancel, *whole, crc);
        // UsablePrefix may have fed matching chunks before a later mismatch, so with no prefix
        // held both running checks start over.
        if (held.chunks == 0) {
            whole.emplace();
            crc = 0xFFFFFFFFu;
        }
        result.resumed = static_cast<std::int64_t>(held.bytes);
        const std::size_t first = static_cast<std::size_t>(held.chunks);

        // Chunked with the index's own parameters so its chunk boundaries, and therefore its
        // hashes, can match the index entries.
        const auto old_chunks = ChunkOldFile(request.target_path, index.params, cancel);
        std::vector<bool> reused(index.chunks.size());
        std::vector<OldChunk> source(index.chunks.size());
        for (std::size_t i = first; i < index.chunks.size(); ++i) {
            const auto found = old_chunks.find(index.chunks[i].sha256);
            // Entries in the resumed prefix stay false and are skipped by PlanRanges and the write
            // loop alike.
            reused[i] = found != old_chunks.end() && found->second.size == index.chunks[i].size;
            if (reused[i]) {
                source[i] = found->second;
            }
        }
        const std::vector<Range> ranges = PlanRanges(index, reused, first);
        std::uint64_t to_fetch = 0;
        for (const Range& r : ranges) {
            // Each range costs its inclusive length plus kRangeRequestOverhead: ranges of 100 and
            // 50 bytes count 100 + 400 + 50 + 400 = 950.
            to_fetch += r.last_byte - r.first_byte + 1 + kRangeRequestOverhead;
        }
        // The resumed prefix is not counted. With worth_share 0.9 and a 10,000-byte archive,
        // anything over 9,000 planned bytes falls back.
        if (static_cast<double>(to_fetch) >
            request.worth_share * static_cast<double>(index.archive_size)) {
            throw FallBack{"chunks would save too little: " + std::to_string(to_fetch) + " of " +
                           std::to_string(index.archive_size) + " archive bytes"};
        }

        // Covers the index already fetched plus every planned range, overheads included, so the
        // bar's end is an estimate.
        const std::int64_t total = result.fetched + static_cast<std::int64_t>(to_fetch);
        std::int64_t done_before = result.fetched;
        // A retried range starts its count again: the bar holds until the
        // new answer passes what the cut one had shown.
        std::int64_t shown = done_before;
        // Written by the progress handler and read by FetchRange to account for failed tries.
        std::int64_t answer_bytes = 0;
        if (progress) {
            progress(total, done_before);
        }
        // Replaces the connection's handlers for the whole update. shown never goes back: a
        // retried range restarts count at 0, so the bar holds until done_before + count passes the
        // earlier value.
        http.SetProgressHandlers({{},
                                  [&](std::int64_t count) {
                                      answer_bytes = count;
                                      if (progress) {
                                          shown = std::max(shown, done_before + count);
                                          progress(total, shown);
                                      }
                                  },
                                  {}});

        // Runs before side_ours is set, so if it raises, any earlier side files stay as they were.
        platform::CheckReplaceable(request.target_path);
        std::optional<platform::FileStream> out;
        side_ours = true;
        if (first > 0) {
            // The prefix was verified, so writing continues at held.bytes and overwrites any
            // unrecorded tail. Since the side file was no longer than the new file, nothing stale
            // remains past the end.
            out.emplace(files.side, platform::OpenMode::ReadWrite, platform::ShareMode::Exclusive);
            out->Seek(static_cast<std::int64_t>(held.bytes), platform::SeekOrigin::Begin);
        } else {
            // The record first: a kill at any moment leaves no side file
            // without one naming its file.
            DropChunkSideFiles(files);
            WriteChunkRecord(files.record, held);
            out.emplace(files.side, platform::OpenMode::Create, platform::ShareMode::Exclusive);
        }
        std::optional<platform::FileStream> old;
        try {
            // Opened separately from the chunking pass; each reused chunk is found by seeking to
            // its stored offset.
            old.emplace(request.target_path, platform::OpenMode::Read,
                        platform::ShareMode::DenyNone);
        } catch (const platform::Error& e) {
            throw FallBack{std::string("old file unreadable: ") + e.what()};
        }
        delta::ChunkDecoder decoder;
        std::vector<unsigned char> chunk;
        std::string body;
        std::size_t next_range = 0;
        for (std::size_t i = first; i < index.chunks.size(); ++i) {
            CheckCancel(cancel);
            const delta::ChunkEntry& entry = index.chunks[i];
            bool range_done = false;
            if (reused[i]) {
                chunk.resize(entry.size);
                try {
                    old->Seek(static_cast<std::int64_t>(source[i].offset),
                              platform::SeekOrigin::Begin);
                    old->ReadBuffer(chunk.data(), entry.size);
                } catch (const platform::Error& e) {
                    throw FallBack{std::string("old file unreadable: ") + e.what()};
                }
                // Hashed again as copied, because the old file may have changed since ChunkOldFile
                // read it.
                if (trust::Sha256Of({reinterpret_cast<const char*>(chunk.data()), chunk.size()}) !=
                    entry.sha256) {
                    throw FallBack{"old file changed while it was read"};
                }
                result.reused += entry.size;
            } else {
                // Fetched entries meet the ranges in the same order PlanRanges built them, so
                // next_range always points at the range holding entry i. The body is fetched once,
                // at the range's first entry, and kept for the rest of that range.
                const Range& r = ranges[next_range];
                if (i == r.first_chunk) {
                    body = FetchRange(http, request, r, stop, answer_bytes, result);
                    ++result.ranges;
                    done_before += static_cast<std::int64_t>(body.size());
                    result.fetched += static_cast<std::int64_t>(body.size());
                }
                try {
                    // pack_offset - first_byte locates the entry inside the range body; a range
                    // starting at pack byte 250 with an entry at 300 starts 50 bytes in.
                    decoder.Decode({reinterpret_cast<const unsigned char*>(body.data()) +
                                        (entry.pack_offset - r.first_byte),
                                    entry.packed_size},
                                   entry, chunk);
                } catch (const delta::EChunkError& e) {
                    throw FallBack{"chunk " + std::to_string(i) + ": " + e.what()};
                }
                // The range's last entry is decoded, so the next fetched entry starts a new range.
                if (i + 1 == r.end_chunk) {
                    ++next_range;
                    range_done = true;
                }
            }
            out->Write(chunk.data(), static_cast<std::int64_t>(chunk.size()));
            whole->Update(chunk.data(), chunk.size());
            crc = archive::UpdateCRC32(crc, chunk.data(), chunk.size());
            // held always names exactly what has been written to the side file, whether the record
            // is saved at a range end or in the raised-failure path below.
            held.chunks = i + 1;
            held.bytes += entry.size;
            // The record is saved once per finished range rather than per chunk; reused chunks
            // after the last range are recorded only by the raised-failure path.
            if (range_done) {
                // What a killed run leaves is what the record names.
                WriteChunkRecord(files.record, held);
            }
        }
        // Both streams are closed before the checks and the replacement, so neither file is held
        // open when the side file replaces the target.
        old.reset();
        out.reset();
        // Both checks cover the resumed prefix too, since UsablePrefix fed it into whole and crc.
        if (whole->Final() != request.sha256) {
            throw FallBack{"new file does not have the catalogue's SHA-256"};
        }
        if (archive::CrcText(crc ^ 0xFFFFFFFFu) != request.crc) {
            throw FallBack{"new file does not have the catalogue's CRC-32"};
        }
        // After the replace, the drop clears the record and anything still at the side path.
        platform::ReplaceFile(files.side, request.target_path);
        DropChunkSideFiles(files);
        result.updated = true;
    } catch (const FallBack& fall_back) {
        // The whole archive follows: no use for what was held.
        DropChunkSideFiles(files);
        // Any counters gathered so far stay in the result, so the caller's log shows what this
        // attempt cost.
        result.updated = false;
        result.reason = fall_back.reason;
        result.index_missing = fall_back.index_missing;
    } catch (...) {
        // A cut, a stop, a failed write: what arrived and was checked waits
        // for the next run.
        if (side_ours) {
            // Side files are kept only when at least one chunk was written and a record naming it
            // could be saved; otherwise both are removed, as the next run would reject them.
            bool kept = false;
            if (held.chunks > 0) {
                try {
                    WriteChunkRecord(files.record, held);
                    kept = true;
                } catch (const platform::Error&) {
                }
            }
            if (!kept) {
                DropChunkSideFiles(files);
            }
        }
        // Rethrown after the side files are settled, so the caller sees the original failure.
        throw;
    }
    return result;
}

}  // namespace kestrow::update
