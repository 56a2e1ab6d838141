/*
 * Supports reusing archives from an earlier publish. ReadPreviousCatalogue maps each catalogue
 * file name to a hexadecimal 32-bit value from "original" and a decimal size. ArchiveHeaderMatches
 * checks that an existing archive's LZMA header declares the expected size. LinkOrCopyArchive puts
 * the earlier archive under the new name through a ".part" file, so the archive name only ever
 * holds a complete file.
 */
#include "app/publish/reuse.h"

#include <charconv>
#include <optional>
#include <pugixml.hpp>

#include "app/publish/command_line.h"
#include "app/publish/source_tree.h"
#include "archive/lzma_decompressor.h"
#include "platform/error.h"
#include "platform/file_stream.h"
#include "platform/utf8_path.h"

namespace kestrow::publish {
namespace fs = std::filesystem;
namespace {

// Accepts only text that is wholly a number in base: "1a" in base 16 gives 26, while "1a " or ""
// give nullopt.
template <typename T>
std::optional<T> ParseNumber(const char* text, int base) {
    const char* end = text + std::char_traits<char>::length(text);
    T value{};
    const auto [ptr, ec] = std::from_chars(text, end, value, base);
    // text == end rejects empty text, ec rejects non-digits and values out of T's range (such as
    // "100000000" in base 16 for a 32-bit type), and ptr != end rejects trailing characters.
    if (text == end || ec != std::errc() || ptr != end) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

std::unordered_map<std::string, PreviousEntry> ReadPreviousCatalogue(const fs::path& catalogue) {
    std::unordered_map<std::string, PreviousEntry> entries;
    std::error_code ec;
    // A missing catalogue means there is no earlier publish: the map stays empty and nothing is
    // reused. An error while checking existence is also read as missing.
    if (!fs::exists(catalogue, ec)) {
        return entries;
    }
    pugi::xml_document doc;
    // A file that is there but does not parse as XML is a usage error, not an empty catalogue.
    if (!doc.load_file(catalogue.c_str())) {
        throw UsageError("--reuse: \"" + platform::PathText(catalogue) + "\" is not a catalogue");
    }
    // A document without a "list" root yields no entries. Entries whose numbers do not parse are
    // skipped. For a repeated filename the later entry overwrites the earlier one.
    for (const pugi::xml_node node : doc.child("list").children("archive")) {
        const auto crc = ParseNumber<std::uint32_t>(node.attribute("original").value(), 16);
        const auto size = ParseNumber<std::uint64_t>(node.attribute("size").value(), 10);
        if (crc && size) {
            entries[node.attribute("filename").value()] = {*crc, *size};
        }
    }
    return entries;
}

// Returns false for a short file, unparsable properties, a declared size other than size, or any
// platform::Error from opening or reading.
bool ArchiveHeaderMatches(const fs::path& archive, std::uint64_t size) {
    try {
        platform::FileStream in(platform::PathText(archive), platform::OpenMode::Read,
                                platform::ShareMode::DenyNone);
        // The header, then the five bytes the range coder starts with: any
        // content needs them.
        unsigned char bytes[archive::kLzmaHeaderSize + 5];
        const std::int64_t got = in.Read(bytes, sizeof bytes);
        archive::LzmaHeader header;
        if (got < static_cast<std::int64_t>(archive::kLzmaHeaderSize) ||
            !archive::ParseLzmaProperties(bytes, header) ||
            archive::ParseLzmaSize(bytes + archive::kLzmaPropertiesSize) != size) {
            return false;
        }
        // With size 0 an archive may end right after the header. Any other size also needs the
        // five coder bytes. For example, size 0 with got == kLzmaHeaderSize gives true, but size
        // 10 with the same got gives false.
        return size == 0 || got == static_cast<std::int64_t>(sizeof bytes);
    } catch (const platform::Error&) {
        return false;
    }
}

// The ".part" name is derived from the archive name as text, so it sits beside the archive in the
// same folder.
void LinkOrCopyArchive(const fs::path& previous, const fs::path& archive) {
    const fs::path part = platform::Utf8Path(platform::PathText(archive) + ".part");
    std::error_code ec;
    // A leftover ".part" from an earlier failed attempt would make create_hard_link fail.
    fs::remove(part, ec);
    fs::create_hard_link(previous, part, ec);
    if (ec) {
        // Another file system, or one without links.
        fs::copy_file(previous, part, fs::copy_options::overwrite_existing, ec);
    }
    // The rename runs only when the link or copy succeeded, so ec still holds the first failure
    // for the message below.
    if (!ec) {
        fs::rename(part, archive, ec);
    }
    // A separate error code keeps a failed cleanup from replacing or clearing the error that
    // decides the throw.
    std::error_code ignored;
    // rename() leaves both names when they already were links of one file.
    fs::remove(part, ignored);
    if (ec) {
        throw PublishError("cannot take over \"" + platform::PathText(previous) + "\" as \"" +
                           platform::PathText(archive) + "\": " + ec.message());
    }
}

}  // namespace kestrow::publish
