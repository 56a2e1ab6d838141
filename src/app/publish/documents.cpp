/*
 * Builds the XML catalogues and the options document with pugixml, and writes files through a
 * temporary file. CatalogueXml emits one archive element per file, adding the signed-service
 * hashes when present or else the lone file SHA-256, then a CritFiles element per critical name.
 * OptionsXml writes one text element per option. Both finish in Serialize, which adds the XML
 * declaration and indents by two spaces; WriteFileAtomically writes a ".part" sibling and renames
 * it over the target.
 */
#include "app/publish/documents.h"

#include <pugixml.hpp>
#include <sstream>

#include "app/publish/source_tree.h"
#include "archive/crc32.h"
#include "platform/error.h"
#include "platform/file_stream.h"
#include "platform/utf8_path.h"

namespace kestrow::publish {
namespace {

std::string Serialize(pugi::xml_document& doc) {
    // Prepended so the declaration comes before the root even though it is added last; a second
    // call on the same document would add a second one.
    pugi::xml_node decl = doc.prepend_child(pugi::node_declaration);
    decl.append_attribute("version").set_value("1.0");
    decl.append_attribute("encoding").set_value("UTF-8");
    std::ostringstream out;
    doc.save(out, "  ", pugi::format_default, pugi::encoding_utf8);
    return out.str();
}

void AddText(pugi::xml_node root, const char* name, const std::string& value) {
    root.append_child(name).text().set(value.c_str());
}

}  // namespace

std::string CatalogueXml(const std::vector<CatalogueFile>& files,
                         const std::vector<std::string>& crit_files) {
    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child("list");
    for (const CatalogueFile& f : files) {
        pugi::xml_node node = root.append_child("archive");
        node.append_attribute("filename").set_value(f.filename.c_str());
        // original holds the CRC as text, size the unpacked size in decimal.
        node.append_attribute("original").set_value(archive::CrcText(f.crc).c_str());
        node.append_attribute("size").set_value(std::to_string(f.size).c_str());
        // hashes wins over file_sha256, so the sha256 attribute appears at most once per entry.
        if (f.hashes) {
            node.append_attribute(kFileSha256Attribute)
                .set_value(trust::DigestHex(f.hashes->file_sha256).c_str());
            node.append_attribute(kArchiveSha256Attribute)
                .set_value(trust::DigestHex(f.hashes->archive.sha256).c_str());
            node.append_attribute(kArchiveSizeAttribute)
                .set_value(std::to_string(f.hashes->archive.size).c_str());
        } else if (f.file_sha256) {
            node.append_attribute(kFileSha256Attribute)
                .set_value(trust::DigestHex(*f.file_sha256).c_str());
        }
    }
    // CritFiles elements follow all archive elements.
    for (const std::string& name : crit_files) {
        root.append_child("CritFiles").append_attribute("filename").set_value(name.c_str());
    }
    return Serialize(doc);
}

std::string OptionsXml(const ServiceOptions& o) {
    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child("options");
    AddText(root, "patchlist_new", o.patchlist_new);
    AddText(root, "clientlist_new", o.clientlist_new);
    AddText(root, "updater_new", o.updater_new);
    AddText(root, "site", o.site);
    AddText(root, "forum", o.forum);
    AddText(root, "info", o.info);
    AddText(root, "register", o.register_url);
    AddText(root, "version", o.version);
    AddText(root, "critical_version", std::to_string(o.critical_version));
    AddText(root, "changelogs", o.changelogs);
    // The flag is written as the words true or false.
    AddText(root, "block_update", o.block_update ? "true" : "false");
    AddText(root, "patchlist_new_folder", o.patchlist_new_folder);
    AddText(root, "clientlist_new_folder", o.clientlist_new_folder);
    // Every other element is always written, even with an empty value.
    if (!o.updater_signature.empty())
        AddText(root, "updater_signature", o.updater_signature);
    return Serialize(doc);
}

void WriteFileAtomically(const std::filesystem::path& path, const std::string& content) {
    // The ".part" name sits beside the target, so the rename stays within one folder.
    const std::string part = platform::PathText(path) + ".part";
    try {
        platform::WriteWholeFile(part, content);  // leaves no half file behind
    } catch (const platform::Error&) {
        throw PublishError("cannot write \"" + platform::PathText(path) + "\"");
    }
    std::error_code ec;
    // The rename replaces any existing file at path.
    std::filesystem::rename(platform::Utf8Path(part), path, ec);
    if (ec) {
        throw PublishError("cannot write \"" + platform::PathText(path) + "\": " + ec.message());
    }
}

}  // namespace kestrow::publish
