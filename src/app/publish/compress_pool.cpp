/*
 * Runs a list of compression jobs on a pool of threads, each thread taking the next position from
 * a shared atomic counter over an order sorted by expected size, largest first. A job with a reuse
 * candidate first goes through TryReuse, which checks the earlier archive's header and then the
 * source's CRC and size before linking or copying it; any other job is encoded afresh, with
 * progress added to the shared atomic counters. With a DeltaOutput, the same thread then makes
 * that job's delta files. The first exception is stored under a mutex, sets a flag that stops
 * further hand-outs, and is rethrown once every thread has joined.
 */
#include "app/publish/compress_pool.h"

#include <algorithm>
#include <exception>
#include <mutex>
#include <numeric>
#include <thread>
#include <utility>
#include <vector>

#include "app/publish/reuse.h"
#include "app/publish/source_tree.h"
#include "archive/crc32.h"
#include "platform/error.h"
#include "platform/file_stream.h"
#include "platform/utf8_path.h"
#include "trust/sha256.h"

namespace kestrow::publish {
namespace {

// The source's CRC-32 and SHA-256 in one reading.
std::pair<std::uint32_t, trust::HashedFile> ReadSource(const std::filesystem::path& path) {
    platform::FileStream in(platform::PathText(path), platform::OpenMode::Read,
                            platform::ShareMode::DenyWrite);
    std::vector<unsigned char> buffer(1 << 20);
    // The register starts at all ones, and the XOR at the return finishes the CRC-32; UpdateCRC32
    // works on the raw register.
    std::uint32_t reg = 0xFFFFFFFFu;
    trust::Sha256 hash;
    std::uint64_t size = 0;
    for (;;) {
        const std::int64_t got = in.Read(buffer.data(), static_cast<std::int64_t>(buffer.size()));
        reg = archive::UpdateCRC32(reg, buffer.data(), static_cast<std::size_t>(got));
        hash.Update(buffer.data(), static_cast<std::size_t>(got));
        size += static_cast<std::uint64_t>(got);
        // A short read ends the loop, so a 2 MiB file is read as 1 MiB, 1 MiB, then a 0-byte read
        // that feeds nothing.
        if (got < static_cast<std::int64_t>(buffer.size()))
            break;
    }
    return {reg ^ 0xFFFFFFFFu, {hash.Final(), size}};
}

// The header first, since it costs one read; then the source's CRC.
bool TryReuse(CompressJob& job) {
    // Only a header mismatch sets reuse_refused; a CRC or size mismatch below just returns false
    // and the file gets compressed.
    if (!ArchiveHeaderMatches(job.reuse->archive, job.size)) {
        job.reuse_refused = true;
        return false;
    }
    trust::HashedFile source;
    try {
        const auto [crc, hashed] = ReadSource(job.source);
        if (crc != job.reuse->crc || hashed.size != job.size)
            return false;
        source = hashed;
    } catch (const platform::Error&) {
        // Falls back to compression, whose own open or read error then says why the file cannot be
        // read.
        return false;  // compressing it reports why it cannot be read
    }
    // The archive's SHA-256 and size are taken from the copy now at job.archive, not from the
    // candidate.
    LinkOrCopyArchive(job.reuse->archive, job.archive);
    trust::HashedFile archive;
    try {
        archive = trust::HashFile(platform::PathText(job.archive));
    } catch (const platform::Error& e) {
        throw PublishError("cannot read \"" + platform::PathText(job.archive) + "\": " + e.what());
    }
    job.result = {job.reuse->crc, job.size, archive.size, source.sha256, archive.sha256};
    job.reused = true;
    return true;
}

}  // namespace

void CompressAll(std::vector<CompressJob>& jobs, unsigned threads, const EncoderSettings& settings,
                 CompressCounters& counters, DeltaOutput* delta) {
    // Positions sorted by size, descending; the stable sort keeps equal sizes in their given
    // order, so the longest jobs start first.
    std::vector<std::size_t> order(jobs.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return jobs[a].size > jobs[b].size; });

    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    std::mutex error_mutex;
    std::exception_ptr first_error;

    auto work = [&] {
        for (;;) {
            // Checked before each hand-out only, so jobs already running on other threads still
            // finish.
            if (failed.load()) {
                return;
            }
            // fetch_add gives each position to exactly one thread; positions past the end mean no
            // work is left.
            const std::size_t k = next.fetch_add(1);
            if (k >= order.size()) {
                return;
            }
            CompressJob& job = jobs[order[k]];
            try {
                // A reused file counts its whole size at once; an encoded one adds its bytes chunk
                // by chunk through the callback.
                if (job.reuse && TryReuse(job)) {
                    counters.bytes_done += job.size;
                } else {
                    job.result =
                        EncodeFileToLzma(job.source, job.archive, settings,
                                         [&](std::uint64_t n) { counters.bytes_done += n; });
                }
                if (delta) {
                    job.delta = MakeDeltaFiles(job.source, job.result, *delta);
                }
                ++counters.files_done;
            } catch (...) {
                // Only the first exception is kept; later ones from other threads are dropped.
                std::lock_guard lock(error_mutex);
                if (!first_error) {
                    first_error = std::current_exception();
                }
                failed = true;
                return;
            }
        }
    };

    // Between 1 and the job count: threads=8 with 3 jobs gives 3, threads=0 gives 1, and no jobs
    // gives 1 thread that returns at once.
    const unsigned count =
        std::max(1u, std::min<unsigned>(threads, std::max<std::size_t>(1, jobs.size())));
    {
        // The jthreads join when this block ends, so first_error is read only after every thread
        // has stopped.
        std::vector<std::jthread> pool;
        pool.reserve(count);
        for (unsigned i = 0; i < count; ++i) {
            pool.emplace_back(work);
        }
    }  // joined here
    if (first_error) {
        std::rethrow_exception(first_error);
    }
}

}  // namespace kestrow::publish
