/*
 * Generates a synthetic client once, publishes it at preset 6 into a sibling ".partial" folder,
 * sets its options.xml aside as a template, stamps it and renames it over the cache.
 * LoadOrBuildFixture reads the published clientlist.xml into one record per archive, summing the
 * unpacked and archive sizes and taking the largest dictionary from each archive header.
 * ServeOptionsDocument must run after it: it rewrites the template with the real base URL into the
 * served root that LoadOrBuildFixture returned.
 */
#include "fixture.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "app/publish/publisher.h"
#include "platform/files.h"
#include "synthetic_client.h"

namespace kestrow::bench {
namespace {

namespace fs = std::filesystem;

// The stamp is written last, so its presence in a cache means the build finished.
constexpr const char* kStamp = "complete";
constexpr const char* kTemplate = "options.template.xml";

std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path.string());
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void WriteText(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out.flush())
        throw std::runtime_error("cannot write " + path.string());
}

// Built beside the cache and renamed into place, so an interrupted build
// never looks complete.
void BuildFixture(const fs::path& cache, const SyntheticShape& shape) {
    // For a cache at bench/fixture the work happens in bench/fixture.partial. Any leftover from an
    // interrupted build is removed first.
    const fs::path partial = cache.string() + ".partial";
    fs::remove_all(partial);
    fs::create_directories(partial);
    const fs::path source = partial / "source";
    std::fprintf(stderr, "bench: generating the synthetic client in %s\n", partial.c_str());
    const SyntheticSummary generated = WriteSyntheticClient(source.string(), shape);
    std::fprintf(stderr, "bench: publishing %u files, %.1f MiB at preset 6 (once; cached)\n",
                 generated.files, static_cast<double>(generated.bytes) / (1 << 20));

    publish::PublishOptions options;
    options.client_dir = source.string();
    options.out_dir = (partial / "www").string();
    options.base_url = kPlaceholderBase;
    options.preset = 6;
    const publish::PublishSummary published = publish::Publish(options);
    std::fprintf(stderr, "bench: published in %.0f s on %u threads\n", published.seconds,
                 published.threads);

    // Moving options.xml out of the served tree means the only served options document is the one
    // ServeOptionsDocument writes with a real URL.
    fs::rename(partial / "www" / "_files" / "options.xml", partial / kTemplate);
    fs::remove_all(source);
    WriteText(partial / kStamp, cache.filename().string() + "\n");
    // The old cache is removed first, since a rename onto a non-empty folder would fail.
    fs::remove_all(cache);
    fs::rename(partial, cache);
}

// Returns bytes 1 to 4 of a .lzma header, the little-endian dictionary size. For example, 00 00 80
// 00 gives 0x00800000 = 8 MiB.
std::uint32_t DictionarySize(const std::string& archive) {
    unsigned char header[5] = {};
    std::FILE* f = std::fopen(archive.c_str(), "rb");
    const bool ok = f != nullptr && std::fread(header, 1, 5, f) == 5;
    if (f != nullptr)
        std::fclose(f);
    if (!ok)
        throw std::runtime_error("cannot read the header of " + archive);
    // header[4] is widened to 32 bits before the shift by 24. Otherwise a byte of 0x80 or more,
    // promoted to int, would overflow a signed shift.
    return header[1] | header[2] << 8 | header[3] << 16 |
           static_cast<std::uint32_t>(header[4]) << 24;
}

}  // namespace

Fixture LoadOrBuildFixture(const std::string& cache_dir, const SyntheticShape& shape) {
    const fs::path cache(cache_dir);
    // Only the stamp is checked. Any cache holding one is used as it stands.
    if (!fs::exists(cache / kStamp))
        BuildFixture(cache, shape);

    Fixture fixture;
    fixture.root = (cache / "www").string() + "/";
    const fs::path catalogue = cache / "www" / "_files" / "clientlist.xml";
    pugi::xml_document doc;
    if (!doc.load_file(catalogue.c_str()))
        throw std::runtime_error("cannot parse " + catalogue.string());
    // Each archive element gives the catalogue name, the CRC text in "original" and the unpacked
    // size. The archive's path and size on disk are derived from them.
    for (const pugi::xml_node node : doc.child("list").children("archive")) {
        PublishedFile file;
        file.name = node.attribute("filename").value();
        file.crc = node.attribute("original").value();
        file.size = node.attribute("size").as_ullong();
        // The catalogue name uses backslashes, so it is converted to a host path under the served
        // client folder before ".lzma" is added.
        file.archive = fixture.root + "client/" + platform::GameToHostPath(file.name) + ".lzma";
        file.archive_size = fs::file_size(file.archive);
        fixture.unpacked_bytes += file.size;
        fixture.archive_bytes += file.archive_size;
        fixture.largest_dictionary =
            std::max(fixture.largest_dictionary, DictionarySize(file.archive));
        fixture.files.push_back(std::move(file));
    }
    // An empty catalogue throws, because every later use needs at least one archive.
    if (fixture.files.empty())
        throw std::runtime_error(catalogue.string() + " lists no archives");
    return fixture;
}

void ServeOptionsDocument(const Fixture& fixture, const std::string& base_url) {
    // For a root of "/c/www/", the first parent_path only drops the trailing slash, giving
    // "/c/www". The second gives the cache "/c".
    const fs::path cache = fs::path(fixture.root).parent_path().parent_path();
    std::string text = ReadText(cache / kTemplate);
    const std::string placeholder = kPlaceholderBase;
    // The search resumes after the inserted URL, so a base URL that contains the placeholder is
    // never replaced again.
    for (std::size_t at = 0; (at = text.find(placeholder, at)) != std::string::npos;
         at += base_url.size()) {
        text.replace(at, placeholder.size(), base_url);
    }
    WriteText(fs::path(fixture.root) / "_files" / "options.xml", text);
}

}  // namespace kestrow::bench
