/*
 * Turns a catalogue element's check attributes into EntryChecks, keeps them by normalized name
 * with patch entries taking precedence, and checks unpacked bytes against them. UnpackedFileCheck
 * is fed each written block through Written and then Complete. Complete compares the CRC-32 and,
 * for a signed release, the exact size and SHA-256. CheckUnpackedFile drives the same pair of
 * calls over a finished file. Every mismatch is thrown, as ETrustError for the signed checks.
 */
#include "update/entry_checks.h"

#include <pugixml.hpp>

#include <memory>
#include <utility>

#include "platform/error.h"
#include "platform/file_stream.h"
#include "update/catalogue.h"
#include "update/item_fields.h"

namespace kestrow::update {

std::optional<std::uint32_t> ParseCrcText(std::string_view text) {
    // Eight hex digits fill exactly 32 bits, so the shifts below cannot overflow; any other length
    // is not taken as a CRC text.
    if (text.size() != 8)
        return std::nullopt;
    std::uint32_t value = 0;
    for (const char c : text) {
        unsigned digit = 0;
        if (c >= '0' && c <= '9')
            digit = static_cast<unsigned>(c - '0');
        else if (c >= 'a' && c <= 'f')
            digit = static_cast<unsigned>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            digit = static_cast<unsigned>(c - 'A' + 10);
        else
            return std::nullopt;
        // Each digit fills the low four bits after the shift, so "0000001F" ends as 31 and
        // "FFFFFFFF" as 4294967295.
        value = value << 4 | digit;
    }
    return value;
}

EntryChecks ReadEntryChecks(const pugi::xml_node& element) {
    EntryChecks checks;
    checks.crc32 = ParseCrcText(AttributeText(element, "original"));
    checks.file =
        trust::ParseHashedFile(AttributeText(element, "sha256"), AttributeText(element, "size"));
    checks.archive = trust::ParseHashedFile(AttributeText(element, "archive_sha256"),
                                            AttributeText(element, "archive_size"));
    return checks;
}

void EntryCheckTable::Add(std::string_view name, std::string_view kind, EntryChecks checks) {
    const bool patch = kind == kPatchKind;
    // Names are keyed through ItemNameKey, so "Data/A.PAK" and "data\a.pak" share one entry.
    auto [at, inserted] = entries_.try_emplace(ItemNameKey(name), Entry{patch, checks});
    // A later duplicate replaces the kept entry only when it is a patch and the kept one is not;
    // otherwise the first entry of a name stays.
    if (!inserted && patch && !at->second.patch)
        at->second = Entry{patch, std::move(checks)};
}

const EntryChecks* EntryCheckTable::Find(std::string_view name) const {
    const auto found = entries_.find(ItemNameKey(name));
    // The pointer refers into the table and stays usable until Clear.
    return found == entries_.end() ? nullptr : &found->second.checks;
}

UnpackedFileCheck::UnpackedFileCheck(const EntryChecks& checks, bool signed_release,
                                     std::string name)
    : checks_(checks), signed_(signed_release), name_(std::move(name)) {}

void UnpackedFileCheck::Written(const void* data, std::size_t size) {
    // The CRC runs from the 0xFFFFFFFF start value held in crc_ and is inverted only in Complete.
    if (checks_.crc32)
        crc_ = archive::UpdateCRC32(crc_, data, size);
    if (signed_ && checks_.file) {
        // size_ never passes the signed size, because a block that would pass it throws here, so
        // the subtraction cannot wrap; with a signed size of 100 and 90 bytes seen, a 20-byte
        // block throws before it is hashed.
        if (size > checks_.file->size - size_)
            throw trust::ETrustError("The unpacked file \"" + name_ +
                                     "\" is longer than the signed size of " +
                                     std::to_string(checks_.file->size) + " bytes");
        sha_.Update(data, size);
    }
    size_ += size;
}

void UnpackedFileCheck::Complete() {
    // The final XOR completes the CRC-32 before it is compared and before it is printed in the
    // message.
    if (checks_.crc32 && (crc_ ^ 0xFFFFFFFFu) != *checks_.crc32)
        throw platform::Error("Unpacked data do not match the catalogue's CRC-32: target=\"" +
                              name_ + "\", expected=" + archive::CrcText(*checks_.crc32) +
                              ", unpacked=" + archive::CrcText(crc_ ^ 0xFFFFFFFFu));
    if (signed_) {
        // A signed release refuses an entry without a file hash instead of skipping the check.
        if (!checks_.file)
            throw trust::ETrustError("The signed catalogue entry of \"" + name_ +
                                     "\" carries no SHA-256 of the file");
        if (size_ != checks_.file->size)
            throw trust::ETrustError("The unpacked file \"" + name_ + "\" has " +
                                     std::to_string(size_) + " bytes, the signed release says " +
                                     std::to_string(checks_.file->size));
        if (sha_.Final() != checks_.file->sha256)
            throw trust::ETrustError("The unpacked file \"" + name_ +
                                     "\" does not match the signed SHA-256");
    }
}

void CheckUnpackedFile(const std::string& temp_path, const EntryChecks& checks, bool signed_release,
                       const std::string& name) {
    UnpackedFileCheck check(checks, signed_release, name);
    platform::FileStream in(temp_path, platform::OpenMode::Read, platform::ShareMode::DenyWrite);
    const auto buffer = std::make_unique_for_overwrite<unsigned char[]>(1 << 20);
    for (;;) {
        // Reads in 1 MiB blocks; a short read does not end the loop, only a result of zero or less
        // does.
        const std::int64_t got = in.Read(buffer.get(), 1 << 20);
        if (got <= 0)
            break;
        check.Written(buffer.get(), static_cast<std::size_t>(got));
    }
    // Runs after the last block, so a file shorter than the signed size or with a wrong CRC is
    // caught here.
    check.Complete();
}

}  // namespace kestrow::update
