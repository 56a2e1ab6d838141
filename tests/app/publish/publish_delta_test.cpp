// --delta: a chunk index and a pack per file beside the catalogues, and
// nothing else changed for a launcher that reads only the attributes it always read.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <pugixml.hpp>
#include <sstream>
#include <string>

#include "app/publish/command_line.h"
#include "app/publish/publisher.h"
#include "app/publish/quick_options.h"
#include "delta/chunk_pack.h"
#include "support/temp_dir.h"

namespace kestrow::publish {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// The catalogue without the attributes a --delta service adds.
std::string DesignedCatalogue(const std::string& xml) {
    // Stripping sha256 from every archive element and saving both documents through pugixml lets a
    // --delta catalogue equal the plain one when that attribute is its only addition.
    pugi::xml_document doc;
    EXPECT_TRUE(doc.load_string(xml.c_str()));
    for (pugi::xml_node archive : doc.child("list").children("archive"))
        archive.remove_attribute("sha256");
    std::ostringstream out;
    doc.save(out);
    return out.str();
}

// The file the pack's chunks join into, each checked against the index.
std::string FromPack(const fs::path& folder, const std::string& sha) {
    // Reads the .cdcx index named by the digest and checks that it names the same digest and the
    // pack's exact size; then each chunk is decoded from its offset and packed size in the pack
    // and the chunks are joined in index order.
    const delta::ChunkIndex index =
        delta::ReadChunkIndex(ReadFile((folder / (sha + ".cdcx")).string()));
    EXPECT_EQ(trust::DigestHex(index.file_sha256), sha);
    const std::string pack = ReadFile((folder / (sha + ".pack")).string());
    EXPECT_EQ(pack.size(), index.pack_size);
    delta::ChunkDecoder decoder;
    std::vector<unsigned char> out;
    std::string joined;
    for (const delta::ChunkEntry& c : index.chunks) {
        decoder.Decode(
            {reinterpret_cast<const unsigned char*>(pack.data()) + c.pack_offset, c.packed_size}, c,
            out);
        joined.append(reinterpret_cast<const char*>(out.data()), out.size());
    }
    return joined;
}

TEST(PublishDelta, EveryFileGetsAnIndexAndPackTheDesignedOutputStaysAsItWas) {
    TempDir dir;
    // Four files but three distinct contents: big.dat (300000 random bytes, then 200000 'x'),
    // l2.ini shared by client and patch, and the empty file, which also gets a pack; hence
    // delta_written is 3.
    WriteFile(dir.File("client/big.dat"), test::RandomBytes(300000, 1) + std::string(200000, 'x'));
    WriteFile(dir.File("client/system/l2.ini"), "[Engine]\n");
    WriteFile(dir.File("client/empty.txt"), "");
    WriteFile(dir.File("patch/system/l2.ini"), "[Engine]\n");  // same content: one pack
    PublishOptions with = QuickOptions(dir, true, "www_delta", 2);
    with.delta = true;
    const PublishSummary summary = Publish(with);
    // The same tree published without --delta is the reference for every comparison below.
    Publish(QuickOptions(dir, true, "www_plain", 2));
    EXPECT_EQ(summary.delta_written, 3u);

    const fs::path folder = dir.File("www_delta/_files/delta");
    for (const char* list : {"clientlist.xml", "patchlist.xml"}) {
        const std::string xml = ReadFile(dir.File(std::string("www_delta/_files/") + list));
        EXPECT_EQ(DesignedCatalogue(xml),
                  DesignedCatalogue(ReadFile(dir.File(std::string("www_plain/_files/") + list))));
        pugi::xml_document doc;
        ASSERT_TRUE(doc.load_string(xml.c_str()));
        // Each archive's sha256 must be the SHA-256 of the file it names and must rebuild that
        // file from its pack.
        for (pugi::xml_node archive : doc.child("list").children("archive")) {
            const std::string name = archive.attribute("filename").value();
            const std::string sha = archive.attribute("sha256").value();
            std::string slashed = name;
            // Catalogue names use backslashes; the host path takes forward slashes.
            std::replace(slashed.begin(), slashed.end(), '\\', '/');
            const std::string content =
                ReadFile(dir.File(std::string(list[0] == 'c' ? "client/" : "patch/") + slashed));
            EXPECT_EQ(sha, trust::DigestHex(trust::Sha256Of(content))) << name;
            EXPECT_EQ(FromPack(folder, sha), content) << name;
        }
    }
    // Options and .lzma archives come out byte for byte as without --delta.
    EXPECT_EQ(ReadFile(dir.File("www_delta/_files/options.xml")),
              ReadFile(dir.File("www_plain/_files/options.xml")));
    for (const char* archive : {"client/big.dat.lzma", "client/system/l2.ini.lzma",
                                "client/empty.txt.lzma", "patch/system/l2.ini.lzma"}) {
        EXPECT_EQ(ReadFile(dir.File(std::string("www_delta/") + archive)),
                  ReadFile(dir.File(std::string("www_plain/") + archive)))
            << archive;
    }
    EXPECT_FALSE(fs::exists(dir.File("www_plain/_files/delta")));
}

TEST(PublishDelta, ReuseTakesOverTheIndexAndPackOfUnchangedContent) {
    TempDir dir;
    WriteFile(dir.File("client/a.dat"), test::RandomBytes(100000, 2));
    WriteFile(dir.File("client/b.dat"), test::RandomBytes(100000, 3));
    PublishOptions first = QuickOptions(dir, false, "www1", 2);
    first.delta = true;
    Publish(first);
    // Only b.dat changes, so the run reusing www1 takes over a.dat's index and pack and writes one
    // for the new b.dat.
    WriteFile(dir.File("client/b.dat"), test::RandomBytes(100000, 4));
    PublishOptions second = QuickOptions(dir, false, "www2", 2);
    second.delta = true;
    second.reuse_dir = dir.File("www1");
    const PublishSummary summary = Publish(second);
    EXPECT_EQ(summary.delta_taken_over, 1u);
    EXPECT_EQ(summary.delta_written, 1u);
    const std::string sha = trust::DigestHex(trust::Sha256Of(ReadFile(dir.File("client/b.dat"))));
    EXPECT_EQ(FromPack(dir.File("www2/_files/delta"), sha), ReadFile(dir.File("client/b.dat")));
    const std::string kept = trust::DigestHex(trust::Sha256Of(ReadFile(dir.File("client/a.dat"))));
    EXPECT_EQ(FromPack(dir.File("www2/_files/delta"), kept), ReadFile(dir.File("client/a.dat")));

    // An earlier index that does not read back is made again, not taken over.
    WriteFile(dir.File("www2/_files/delta/" + kept + ".cdcx"), "damaged");
    PublishOptions third = QuickOptions(dir, false, "www3", 2);
    third.delta = true;
    third.reuse_dir = dir.File("www2");
    const PublishSummary again = Publish(third);
    // With a's index damaged in www2, the third run writes a again and takes over b, which is
    // unchanged since www2: again one of each.
    EXPECT_EQ(again.delta_taken_over, 1u);
    EXPECT_EQ(again.delta_written, 1u);
    EXPECT_EQ(FromPack(dir.File("www3/_files/delta"), kept), ReadFile(dir.File("client/a.dat")));
}

// --delta sets the flag; without it the flag stays off.
TEST(PublishDelta, CommandLineOption) {
    const Command c = ParseCommandLine(
        {"--client", "c", "--out", "o", "--base-url", "http://127.0.0.1/", "--delta"});
    EXPECT_TRUE(c.publish.delta);
    EXPECT_FALSE(
        ParseCommandLine({"--client", "c", "--out", "o", "--base-url", "http://h"}).publish.delta);
}

}  // namespace
}  // namespace kestrow::publish
