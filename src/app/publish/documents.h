#pragma once
// The XML documents a service publishes: the file catalogues and options.xml.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "trust/sha256.h"

namespace kestrow::publish {

// Attribute names of a signed service's catalogue entries (launchers without a
// key read attributes by name and pass over these).
inline constexpr const char* kFileSha256Attribute = "sha256";  // of the unpacked file
inline constexpr const char* kArchiveSha256Attribute = "archive_sha256";
inline constexpr const char* kArchiveSizeAttribute = "archive_size";

// The unpacked file's and the archive's hash, for a signed service.
struct EntryHashes {
    trust::Digest file_sha256{};
    trust::HashedFile archive;
};

struct CatalogueFile {
    std::string filename;  // relative, backslashes
    std::uint32_t crc = 0;
    std::uint64_t size = 0;
    std::optional<EntryHashes> hashes{};
    // The unpacked file's SHA-256 alone (a --delta service without a key).
    std::optional<trust::Digest> file_sha256{};
};

// <list><archive filename= original= size= [sha256= archive_sha256=
// archive_size=]/>...<CritFiles filename=/>...</list>
std::string CatalogueXml(const std::vector<CatalogueFile>& files,
                         const std::vector<std::string>& crit_files);

struct ServiceOptions {
    std::string patchlist_new, clientlist_new, updater_new, site, forum, info, register_url,
        version, changelogs, patchlist_new_folder, clientlist_new_folder;
    std::string updater_signature;  // written only when not empty
    int critical_version = 0;
    bool block_update = false;
};

std::string OptionsXml(const ServiceOptions& options);

// Writes through a temporary file renamed into place, so a reader never sees
// half a document. Throws PublishError.
void WriteFileAtomically(const std::filesystem::path& path, const std::string& content);

}  // namespace kestrow::publish
