/*
 * Encodes one file into a classic .lzma archive with liblzma's raw LZMA1EXT encoder, writing the
 * 13-byte header itself. File wraps the platform stream so failures become PublishError naming the
 * path; LzmaStream ends the liblzma stream on every exit; PartFile deletes the ".part" output
 * unless the final rename got through. The loop alternates between reading 1 MiB chunks, which
 * feed the CRC-32, the SHA-256 and the progress callback, and running lzma_code. It flushes the
 * output buffer whenever it fills or the stream ends, and holds the source to the size taken when
 * it was opened.
 */
#include "app/publish/lzma_encoder.h"

#include <lzma.h>

#include <cstring>
#include <memory>
#include <vector>

#include "app/publish/source_tree.h"
#include "archive/crc32.h"
#include "platform/error.h"
#include "platform/file_stream.h"
#include "platform/utf8_path.h"

namespace kestrow::publish {
namespace {

// Size of both the read buffer and the encoder's output buffer.
constexpr std::size_t kChunk = 1 << 20;

// A file of the tree or the archive being written, with failures as
// PublishError.
class File {
  public:
    // The archive is created with exclusive sharing; the source is opened with writes denied while
    // it is read.
    File(const std::filesystem::path& path, bool write) : path_(path) {
        try {
            stream_ = std::make_unique<platform::FileStream>(
                platform::PathText(path),
                write ? platform::OpenMode::Create : platform::OpenMode::Read,
                write ? platform::ShareMode::Exclusive : platform::ShareMode::DenyWrite);
        } catch (const platform::EStreamError& e) {
            throw PublishError("cannot open \"" + platform::PathText(path) + "\": " + e.what());
        }
    }

    std::size_t Read(unsigned char* buffer, std::size_t n) {
        try {
            return static_cast<std::size_t>(stream_->Read(buffer, static_cast<std::int64_t>(n)));
        } catch (const platform::EStreamError& e) {
            throw PublishError("cannot read \"" + platform::PathText(path_) + "\": " + e.what());
        }
    }

    void Write(const unsigned char* buffer, std::size_t n) {
        try {
            stream_->Write(buffer, static_cast<std::int64_t>(n));
        } catch (const platform::EStreamError& e) {
            throw PublishError("cannot write \"" + platform::PathText(path_) + "\": " + e.what());
        }
    }

    // Dropping the stream closes the file, done before the rename.
    void Close() { stream_.reset(); }

    std::uint64_t Size() const {
        try {
            return static_cast<std::uint64_t>(stream_->Size());
        } catch (const platform::EStreamError& e) {
            throw PublishError("cannot query \"" + platform::PathText(path_) + "\": " + e.what());
        }
    }

  private:
    std::filesystem::path path_;
    std::unique_ptr<platform::FileStream> stream_;
};

struct LzmaStream {
    lzma_stream strm = LZMA_STREAM_INIT;
    // Runs on every exit, including a failed lzma_raw_encoder or an exception in the loop.
    ~LzmaStream() { lzma_end(&strm); }
};

// Removes the partial archive unless the encoding got through.
struct PartFile {
    std::filesystem::path path;
    bool keep = false;
    ~PartFile() {
        if (!keep) {
            std::error_code ec;
            std::filesystem::remove(path, ec);
        }
    }
};

}  // namespace

EncodedFile EncodeFileToLzma(const std::filesystem::path& source,
                             const std::filesystem::path& archive, const EncoderSettings& settings,
                             const std::function<void(std::uint64_t)>& on_bytes) {
    File in(source, false);
    const std::uint64_t size = in.Size();

    lzma_options_lzma opt{};
    // The extreme flag is ORed into the preset; a nonzero return means liblzma rejects it, e.g.
    // preset 10.
    if (lzma_lzma_preset(&opt, settings.preset | (settings.extreme ? LZMA_PRESET_EXTREME : 0))) {
        throw PublishError("unsupported LZMA preset " + std::to_string(settings.preset));
    }
    // Without the end marker the header's size is what ends the data, the
    // classic layout every .lzma reader accepts.
    opt.ext_flags = 0;
    // Tells the encoder the exact uncompressed size, so it can end the data without a marker.
    lzma_set_ext_size(opt, size);
    const lzma_filter filters[] = {{LZMA_FILTER_LZMA1EXT, &opt}, {LZMA_VLI_UNKNOWN, nullptr}};
    LzmaStream stream;
    if (lzma_raw_encoder(&stream.strm, filters) != LZMA_OK) {
        throw PublishError("cannot start the LZMA encoder (out of memory?)");
    }

    PartFile part{platform::Utf8Path(platform::PathText(archive) + ".part")};
    File out(part.path, true);
    unsigned char header[13];
    // Properties byte; with lc=3, lp=0, pb=2 this is (2*5+0)*9+3 = 93.
    header[0] = static_cast<unsigned char>((opt.pb * 5 + opt.lp) * 9 + opt.lc);
    // Dictionary size, 4 bytes little-endian: preset 6's 8 MiB, 0x00800000, is written 00 00 80
    // 00.
    for (int i = 0; i < 4; ++i) {
        header[1 + i] = static_cast<unsigned char>(opt.dict_size >> (8 * i));
    }
    // The size taken at open, 8 bytes little-endian; the loop below makes the data match it.
    for (int i = 0; i < 8; ++i) {
        header[5 + i] = static_cast<unsigned char>(size >> (8 * i));
    }
    out.Write(header, sizeof(header));
    trust::Sha256 file_hash, archive_hash;
    // The archive hash starts with the header so it covers every byte written.
    archive_hash.Update(header, sizeof(header));

    std::vector<unsigned char> in_buf(kChunk);
    std::vector<unsigned char> out_buf(kChunk);
    std::uint32_t reg = 0xFFFFFFFFu;
    std::uint64_t consumed = 0;
    std::uint64_t written = sizeof(header);
    lzma_action action = LZMA_RUN;
    stream.strm.next_out = out_buf.data();
    stream.strm.avail_out = out_buf.size();
    for (;;) {
        // New input only once the encoder has taken all of the last chunk, and never after the
        // finish was started.
        if (stream.strm.avail_in == 0 && action == LZMA_RUN) {
            const std::size_t got = in.Read(in_buf.data(), in_buf.size());
            reg = archive::UpdateCRC32(reg, in_buf.data(), got);
            file_hash.Update(in_buf.data(), got);
            consumed += got;
            // Growth shows up as soon as a read brings the total past the opened size.
            if (consumed > size) {
                throw PublishError("\"" + platform::PathText(source) + "\" grew while it was read");
            }
            stream.strm.next_in = in_buf.data();
            stream.strm.avail_in = got;
            // A short read marks the end: a file of exactly 1 MiB reads 1 MiB, then 0 bytes, and
            // finishes with empty input.
            if (got < in_buf.size()) {
                action = LZMA_FINISH;
            }
            if (on_bytes && got > 0) {
                on_bytes(got);
            }
        }
        // At the finish the bytes read must equal the size already written into the header.
        if (action == LZMA_FINISH && consumed != size) {
            throw PublishError("\"" + platform::PathText(source) + "\" shrank while it was read");
        }
        const lzma_ret ret = lzma_code(&stream.strm, action);
        // A partly filled buffer waits for more output; it is written only when full or at the
        // stream's end.
        if (stream.strm.avail_out == 0 || ret == LZMA_STREAM_END) {
            const std::size_t n = out_buf.size() - stream.strm.avail_out;
            out.Write(out_buf.data(), n);
            archive_hash.Update(out_buf.data(), n);
            written += n;
            stream.strm.next_out = out_buf.data();
            stream.strm.avail_out = out_buf.size();
        }
        if (ret == LZMA_STREAM_END) {
            break;
        }
        // LZMA_OK means more work remains; any other code besides LZMA_STREAM_END is a failure.
        if (ret != LZMA_OK) {
            throw PublishError("LZMA encoder failed on \"" + platform::PathText(source) +
                               "\" (code " + std::to_string(static_cast<int>(ret)) + ")");
        }
    }
    // Closed first so the rename works on a file no longer held open.
    out.Close();
    std::error_code ec;
    std::filesystem::rename(part.path, archive, ec);
    if (ec) {
        throw PublishError("cannot write \"" + platform::PathText(archive) + "\": " + ec.message());
    }
    // Set only after the rename; any throw before it leaves PartFile to delete the partial
    // archive.
    part.keep = true;
    // The final XOR finishes the CRC; written includes the 13 header bytes.
    return {reg ^ 0xFFFFFFFFu, size, written, file_hash.Final(), archive_hash.Final()};
}

}  // namespace kestrow::publish
