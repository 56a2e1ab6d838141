#pragma once
// The --delta files of one published file: its chunk index and pack, named by
// the file's SHA-256 in one folder, made or taken over from an earlier publish.

#include <filesystem>
#include <mutex>
#include <set>
#include <string>

#include "app/publish/lzma_encoder.h"
#include "delta/chunk_index.h"

namespace kestrow::publish {

// The folder below _files/ a --delta service keeps them in.
inline constexpr const char* kDeltaDir = "delta";

struct DeltaOutput {
    std::filesystem::path folder;
    std::filesystem::path reuse_folder;  // empty: nothing to take over
    delta::ChunkParams params = delta::kDefaultChunkParams;
    int level = 0;  // zstd level of the chunks

    // Names claimed by a job: two files of equal content share them, and
    // only the first job writes them.
    std::mutex claimed_mutex;
    std::set<trust::Digest> claimed;
};

// What one file's delta step did.
enum class DeltaMade { Written, TakenOver, Shared };

// Writes (or takes over) the index and pack of the file at source whose
// archive the encoder described in encoded. Throws PublishError, also when
// the source no longer has the content it was compressed from.
DeltaMade MakeDeltaFiles(const std::filesystem::path& source, const EncodedFile& encoded,
                         DeltaOutput& output);

}  // namespace kestrow::publish
