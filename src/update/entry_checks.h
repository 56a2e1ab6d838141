#pragma once
// What a catalogue entry promises of its file beyond the size the scan
// compares: the CRC-32 every launcher checks before an unpacked file replaces
// its target, and the SHA-256 and sizes of a signed release (the file and its
// archive), which a launcher with keys demands.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "archive/crc32.h"
#include "archive/lzma_decompressor.h"
#include "trust/sha256.h"

namespace pugi {
class xml_node;
}

namespace kestrow::update {

struct EntryChecks {
    std::optional<std::uint32_t> crc32;        // the "original" text when it is 8 hex digits
    std::optional<trust::HashedFile> file;     // "sha256" and "size"
    std::optional<trust::HashedFile> archive;  // "archive_sha256" and "archive_size"
};

// Exactly 8 hexadecimal digits of either case; nullopt otherwise (such a text
// is not checked: the scan already treats it as different).
std::optional<std::uint32_t> ParseCrcText(std::string_view text);

// The checks of one catalogue "archive" element.
EntryChecks ReadEntryChecks(const pugi::xml_node& element);

// The run's checks by catalogue name, filled by the catalogue stage and only
// read once the update phase has started. A patch entry wins over a client
// entry of the same name, as in the update list.
class EntryCheckTable {
  public:
    void Add(std::string_view name, std::string_view kind, EntryChecks checks);
    // nullptr when the catalogues named no such file.
    const EntryChecks* Find(std::string_view name) const;
    void Clear() { entries_.clear(); }

  private:
    struct Entry {
        bool patch = false;
        EntryChecks checks;
    };
    std::unordered_map<std::string, Entry> entries_;
};

// Checks an unpacked file as it is written: its CRC-32 (when the catalogue
// has one), and with signed set its size and SHA-256 as the signed catalogue
// says (an entry without them is refused). Complete throws with a message
// naming the file and what does not match; the target keeps its old content.
class UnpackedFileCheck : public archive::OutputCheck {
  public:
    UnpackedFileCheck(const EntryChecks& checks, bool signed_release, std::string name);
    void Written(const void* data, std::size_t size) override;
    void Complete() override;

  private:
    EntryChecks checks_;
    bool signed_;
    std::string name_;
    std::uint32_t crc_ = 0xFFFFFFFFu;
    std::uint64_t size_ = 0;
    trust::Sha256 sha_;
};

// The same checks on a finished file that is to replace its target (a file
// made by other means than unpacking one archive); throws as Complete does.
void CheckUnpackedFile(const std::string& temp_path, const EntryChecks& checks, bool signed_release,
                       const std::string& name);

}  // namespace kestrow::update
