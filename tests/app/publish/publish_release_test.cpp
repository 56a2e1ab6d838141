// Publishing into release folders: each release in a folder of its own that
// no later publish touches, the options document at its fixed address naming
// the newest, --keep, --reuse from the previous release, and a signed
// release's statement found from the options document.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <pugixml.hpp>
#include <string>
#include <vector>

#include "app/publish/command_line.h"
#include "app/publish/publisher.h"
#include "app/publish/quick_options.h"
#include "app/publish/release_folders.h"
#include "app/publish/signing.h"
#include "support/temp_dir.h"
#include "support/tree_state.h"
#include "trust/release_statement.h"
#include "trust/statement_check.h"
#include "trust/utc_time.h"

namespace kestrow::publish {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// Each Service owns a fresh temporary tree: three 4000-byte client files, a, b and c, and one
// patch file. Every Release call publishes that tree into www, so one publish sees another only
// through what earlier calls left on disk.
struct Service {
    TempDir dir;
    Service() {
        for (const char* name : {"a.txt", "b.txt", "c.txt"})
            WriteFile(dir.File(std::string("client/") + name), test::RandomBytes(4000, name[0]));
        WriteFile(dir.File("patch/system/l2.ini"), "[Engine]\n");
    }
    // With the defaults, the publish is unsigned, removes nothing and compresses every file. An
    // empty id lets the publisher choose one, as DefaultIdsAndRefusedOnes shows.
    PublishSummary Release(const std::string& id, unsigned keep = 0, bool reuse = false,
                           const std::string& key_file = "") {
        PublishOptions o = QuickOptions(dir, true);
        o.release = true;
        o.release_id = id;
        o.keep = keep;
        o.reuse_previous = reuse;
        o.sign_key_file = key_file;
        return Publish(o);
    }
    // Reads the document at its fixed address, not inside a release. For an element that is
    // absent, pugixml's text().get() yields an empty string, so a missing option fails the
    // comparison instead of crashing.
    std::string Option(const char* name) const {
        pugi::xml_document doc;
        EXPECT_TRUE(doc.load_file(dir.File("www/_files/options.xml").c_str()));
        return doc.document_element().child(name).text().get();
    }
    bool Exists(const std::string& path) const { return fs::exists(dir.File("www/" + path)); }
    // Returns one entry per line of the history file, in file order. A trailing newline adds no
    // empty entry, because getline fails at the end of the input.
    std::vector<std::string> History() const {
        std::vector<std::string> ids;
        std::istringstream in(ReadFile(dir.File(std::string("www/") + kReleaseHistoryName)));
        for (std::string line; std::getline(in, line);)
            ids.push_back(line);
        return ids;
    }
};

// On one filesystem, two paths with equal inode numbers are hard links to a single file, which is
// how reuse is observed below.
ino_t Inode(const std::string& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_ino;
}

TEST(PublishRelease, EachReleaseInItsOwnFolderTheOptionsDocumentNamingTheNewest) {
    Service s;
    s.Release("r1");
    const auto first = test::TreeSnapshot(s.dir.File("www/releases/r1"));
    // Changing b gives r2 content of its own, so r2 cannot simply equal r1.
    WriteFile(s.dir.File("client/b.txt"), "changed");
    const PublishSummary second = s.Release("r2");
    EXPECT_EQ(second.release_id, "r2");

    // Every address of the document points into the newest release.
    const std::string base = "http://127.0.0.1:1/releases/r2/";
    EXPECT_EQ(s.Option("clientlist_new"), base + "_files/clientlist.xml");
    EXPECT_EQ(s.Option("patchlist_new"), base + "_files/patchlist.xml");
    EXPECT_EQ(s.Option("clientlist_new_folder"), base + "client/");
    EXPECT_EQ(s.Option("patchlist_new_folder"), base + "patch/");
    // NamedRelease reads the id back out of the document's addresses, which all point under
    // releases/r2/.
    EXPECT_EQ(NamedRelease(s.dir.File("www/_files/options.xml")), "r2");
    for (const char* path :
         {"releases/r2/_files/clientlist.xml", "releases/r2/_files/patchlist.xml",
          "releases/r2/client/b.txt.lzma", "releases/r2/patch/system/l2.ini.lzma"})
        EXPECT_TRUE(s.Exists(path)) << path;
    // Only the options document lies outside the releases.
    EXPECT_FALSE(s.Exists("releases/r2/_files/options.xml"));
    // No top-level client folder and no top-level catalogue exist: published files live only under
    // releases/.
    EXPECT_FALSE(s.Exists("client"));
    EXPECT_FALSE(s.Exists("_files/clientlist.xml"));
    // The earlier release is as it was, byte for byte and time for time.
    EXPECT_EQ(test::TreeSnapshot(s.dir.File("www/releases/r1")), first);
    // The history lists ids in publish order, oldest first.
    EXPECT_EQ(s.History(), (std::vector<std::string>{"r1", "r2"}));
    // A published release is never written again.
    EXPECT_THROW(s.Release("r1"), UsageError);
    EXPECT_EQ(test::TreeSnapshot(s.dir.File("www/releases/r1")), first);
}

TEST(PublishRelease, KeepRemovesOnlyReleasesOlderThanTheLastN) {
    struct Case {
        unsigned keep;
        std::vector<std::string> left;
    };
    // keep 0 removes nothing. keep 1 leaves only the newest. keep 5 is more than the three
    // releases that exist, so nothing goes.
    const Case cases[] = {
        {0, {"r1", "r2", "r3"}},
        {1, {"r3"}},
        {2, {"r2", "r3"}},
        {5, {"r1", "r2", "r3"}},
    };
    for (const Case& c : cases) {
        Service s;
        s.Release("r1");
        s.Release("r2");
        const PublishSummary last = s.Release("r3", c.keep);
        std::vector<std::string> left;
        for (const char* id : {"r1", "r2", "r3"})
            if (s.Exists(std::string("releases/") + id))
                left.push_back(id);
        EXPECT_EQ(left, c.left) << "keep " << c.keep;
        EXPECT_EQ(s.History(), c.left) << "keep " << c.keep;
        // The removed count mirrors what is left. For example, keep 2 leaves two releases, so 3 -
        // 2 = 1 removal, r1.
        EXPECT_EQ(last.releases_removed.size(), 3 - c.left.size());
    }
}

TEST(PublishRelease, KeepNeverRemovesTheReleaseTheOptionsDocumentNames) {
    Service s;
    s.Release("r1");
    s.Release("r2");
    // The operator rolled back: the options document names r1 again.
    ReleasePlan plan;
    plan.root = s.dir.File("www");
    plan.options_file = s.dir.File("www/_files/options.xml");
    plan.id = "r2";
    std::string options = ReadFile(plan.options_file);
    // Each "/r2/" is four characters, so each replacement swaps the folder in place. The loop ends
    // because "/r1/" never contains "/r2/".
    for (std::size_t at; (at = options.find("/r2/")) != std::string::npos;)
        options.replace(at, 4, "/r1/");
    WriteFile(plan.options_file, options);
    // keep 1 would remove r1 as older than the newest. r1 survives because the document names it,
    // and r2 survives as the plan's own release, so nothing is removed.
    EXPECT_TRUE(RecordAndPrune(plan, 1).empty());
    EXPECT_TRUE(s.Exists("releases/r1"));
    EXPECT_TRUE(s.Exists("releases/r2"));
}

TEST(PublishRelease, ReuseHardLinksUnchangedArchivesFromThePreviousRelease) {
    Service s;
    s.Release("r1");
    WriteFile(s.dir.File("client/b.txt"), test::RandomBytes(4000, 99));  // same size, new content
    const PublishSummary again = s.Release("r2", 0, true);
    // Four files are published in all, so three reused plus one compressed accounts for every one
    // of them.
    EXPECT_EQ(again.reused_files, 3u);  // a, c and the patch file
    EXPECT_EQ(again.compressed_files, 1u);
    const std::string r1 = s.dir.File("www/releases/r1/"), r2 = s.dir.File("www/releases/r2/");
    // Equal inodes mean the unchanged archives in r2 are hard links to r1's, not copies.
    EXPECT_EQ(Inode(r1 + "client/a.txt.lzma"), Inode(r2 + "client/a.txt.lzma"));
    EXPECT_EQ(Inode(r1 + "patch/system/l2.ini.lzma"), Inode(r2 + "patch/system/l2.ini.lzma"));
    EXPECT_NE(Inode(r1 + "client/b.txt.lzma"), Inode(r2 + "client/b.txt.lzma"));
    // b's archive is a new file with new bytes, so reuse went by content even though the size is
    // the same.
    EXPECT_NE(ReadFile(r1 + "client/b.txt.lzma"), ReadFile(r2 + "client/b.txt.lzma"));
}

TEST(PublishRelease, DefaultIdsAndRefusedOnes) {
    Service s;
    // Unsigned: the UTC time of the publish.
    const PublishSummary stamped = s.Release("");
    // The id is 16 characters: eight date digits, 'T', six time digits and 'Z'.
    EXPECT_EQ(stamped.release_id.size(), 16u) << stamped.release_id;  // 20261213T120000Z
    EXPECT_EQ(stamped.release_id[8], 'T');
    EXPECT_EQ(stamped.release_id.back(), 'Z');
    // Signed: the serial, which grows from the release the document names.
    const std::string key = s.dir.File("release.key");
    WriteNewKeyFile(key);
    EXPECT_EQ(s.Release("", 0, false, key).release_id, "1");
    // The second signed publish also reuses the previous release, and its serial still grows by
    // one.
    EXPECT_EQ(s.Release("", 0, true, key).release_id, "2");

    // Refused ids: an empty one, one with a leading dot, one with a path separator, the
    // parent-folder name, one with a space and one with a non-ASCII character.
    for (const char* id : {"", ".hidden", "a/b", "..", "a b", "ü"})
        EXPECT_FALSE(IsValidReleaseId(id)) << id;
    for (const char* id : {"42", "2026-12-13.1", "r_1"})
        EXPECT_TRUE(IsValidReleaseId(id)) << id;
    // An invalid id is refused while parsing the command line, before any publish starts.
    EXPECT_THROW(ParseCommandLine(
                     {"--client", "c", "--out", "o", "--base-url", "http://h", "--release", "a/b"}),
                 UsageError);
    // --keep and --reuse only make sense with --release, and each is refused without it.
    EXPECT_THROW(
        ParseCommandLine({"--client", "c", "--out", "o", "--base-url", "http://h", "--keep", "2"}),
        UsageError);
    EXPECT_THROW(
        ParseCommandLine({"--client", "c", "--out", "o", "--base-url", "http://h", "--reuse"}),
        UsageError);
    // The option following --release is not taken as its id: release_id stays empty, so the
    // publisher chooses the id.
    const Command command = ParseCommandLine(
        {"--client", "c", "--out", "o", "--base-url", "http://h", "--release", "--reuse"});
    EXPECT_TRUE(command.publish.release);
    EXPECT_TRUE(command.publish.release_id.empty());
    EXPECT_TRUE(command.publish.reuse_previous);
    EXPECT_EQ(ParseCommandLine({"--version"}).kind, Command::Kind::Version);
}

TEST(PublishRelease, TheSignedStatementLiesInTheReleaseTheOptionsDocumentNames) {
    Service s;
    const std::string key = s.dir.File("release.key");
    const std::string public_key = WriteNewKeyFile(key);
    s.Release("", 0, false, key);
    s.Release("", 0, true, key);
    // The query is dropped, and the statement's address lies in the same folder as the patch
    // catalogue. Signed releases without an explicit id are named by their serial, so the second
    // one is folder 2.
    const std::string statement_url = trust::StatementAddress(s.Option("patchlist_new") + "?17");
    EXPECT_EQ(statement_url, "http://127.0.0.1:1/releases/2/_files/release.txt");
    const std::string folder = s.dir.File("www/releases/2/_files/");
    const trust::ReleaseStatement statement = trust::VerifyReleaseStatement(
        ReadFile(folder + trust::kStatementFileName), ReadFile(folder + trust::kSignatureFileName),
        {trust::ParseTrustedKeys(public_key), 0, trust::UnixNow()});
    EXPECT_EQ(statement.serial, 2u);
    // The statement binds the options document at its fixed address.
    EXPECT_NO_THROW(trust::CheckSignedBytes(ReadFile(s.dir.File("www/_files/options.xml")),
                                            statement.options, "options document"));
    // No statement is written at the top level; it exists only inside the release.
    EXPECT_FALSE(s.Exists("_files/release.txt"));
}

}  // namespace
}  // namespace kestrow::publish
