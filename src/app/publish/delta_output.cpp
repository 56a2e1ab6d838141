/*
 * Produces each published file's chunk index and pack in one delta folder, both named by the
 * file's SHA-256. A mutex-guarded set lets only the first job of a given content go on; any later
 * job with equal content returns Shared. The claiming job first tries to take over an earlier
 * publish's pair, checked against the encoder's digest and size and the pack size the index names,
 * and otherwise writes a fresh pack, then the index.
 */
#include "app/publish/delta_output.h"

#include "app/publish/documents.h"
#include "app/publish/reuse.h"
#include "app/publish/source_tree.h"
#include "delta/chunk_pack.h"
#include "platform/error.h"
#include "platform/utf8_path.h"
#include "platform/whole_file.h"

namespace kestrow::publish {
namespace fs = std::filesystem;
namespace {

// An earlier index of the same content that reads back whole, and its pack
// of the size it names.
bool TakeOver(const fs::path& index_from, const fs::path& pack_from, const fs::path& index_to,
              const fs::path& pack_to, const EncodedFile& encoded) {
    std::error_code ec;
    // Both files must exist as regular files, else nothing is taken over.
    if (!fs::is_regular_file(index_from, ec) || !fs::is_regular_file(pack_from, ec)) {
        return false;
    }
    try {
        const delta::ChunkIndex index = delta::ReadChunkIndex(
            platform::ReadWholeRegularFile(platform::PathText(index_from), delta::kMaxIndexBytes));
        // ec is tested after file_size, so a pack whose size cannot be read is refused too.
        if (index.file_sha256 != encoded.sha256 || index.file_size != encoded.size ||
            fs::file_size(pack_from, ec) != index.pack_size || ec) {
            return false;
        }
    } catch (const platform::Error&) {
        return false;
    }
    // Pack before index, so the index never appears without its pack.
    LinkOrCopyArchive(pack_from, pack_to);
    LinkOrCopyArchive(index_from, index_to);
    return true;
}

}  // namespace

DeltaMade MakeDeltaFiles(const fs::path& source, const EncodedFile& encoded, DeltaOutput& output) {
    {
        const std::lock_guard lock(output.claimed_mutex);
        // A failed insert means another job already claimed this content.
        if (!output.claimed.insert(encoded.sha256).second) {
            return DeltaMade::Shared;
        }
    }
    const fs::path index_path = output.folder / delta::IndexFileName(encoded.sha256);
    const fs::path pack_path = output.folder / delta::PackFileName(encoded.sha256);
    if (!output.reuse_folder.empty() &&
        TakeOver(output.reuse_folder / index_path.filename(),
                 output.reuse_folder / pack_path.filename(), index_path, pack_path, encoded)) {
        return DeltaMade::TakenOver;
    }
    delta::ChunkIndex index;
    try {
        index = delta::WritePack(platform::PathText(source), platform::PathText(pack_path),
                                 output.params, output.level);
    } catch (const platform::Error& e) {
        throw PublishError("cannot write the pack of \"" + platform::PathText(source) +
                           "\": " + e.what());
    }
    // WritePack read the source again; a different digest or size means the source changed since
    // it was encoded.
    if (index.file_sha256 != encoded.sha256 || index.file_size != encoded.size) {
        throw PublishError("\"" + platform::PathText(source) + "\" changed while it was published");
    }
    // The index carries the archive size reported by the encoder.
    index.archive_size = encoded.archive_size;
    // The index is written last, through a renamed temporary file.
    WriteFileAtomically(index_path, delta::WriteChunkIndex(index));
    return DeltaMade::Written;
}

}  // namespace kestrow::publish
