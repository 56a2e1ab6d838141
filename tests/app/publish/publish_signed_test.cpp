// A signed publish: the release statement verifies with the key file's public
// key and names the exact bytes served; the catalogue entries carry the hashes
// of each file and archive; the serial only grows; and a launcher without a
// key reads a signed service's documents exactly as an unsigned one's.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "app/publish/command_line.h"
#include "app/publish/publisher.h"
#include "app/publish/quick_options.h"
#include "app/publish/signing.h"
#include "core/launcher_state.h"
#include "shell/options_document.h"
#include "support/temp_dir.h"
#include "trust/statement_check.h"
#include "trust/utc_time.h"
#include "update/catalogue.h"
#include "update/item_fields.h"

namespace kestrow::publish {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// Each instance builds a fresh service with edge cases in its client tree: an empty file, a
// 300000-byte file and a non-ASCII file name. The service also has a patch file, a launcher file
// and a new key pair whose public half is kept for verifying.
struct SignedService {
    TempDir dir;
    // key_file is initialised from dir, so dir must stay declared before it: members are
    // constructed in declaration order.
    std::string key_file = dir.File("release.key");
    std::string public_key;

    SignedService() {
        WriteFile(dir.File("client/system/l2.ini"), "[Engine]\nsome settings\n");
        WriteFile(dir.File("client/system/empty.dat"), "");
        WriteFile(dir.File("client/Papka/файл.txt"), std::string(300000, 'q'));
        WriteFile(dir.File("patch/system/l2.ini"), "[Engine]\npatched\n");
        WriteFile(dir.File("Game Launcher.exe"), "launcher bytes");
        public_key = WriteNewKeyFile(key_file);
    }

    // The launcher file is always set; only the key depends on sign, so signed and unsigned
    // outputs differ only in signing.
    PublishOptions Options(const std::string& out, bool sign = true) const {
        PublishOptions o = QuickOptions(dir, true, out);
        o.updater_file = dir.File("Game Launcher.exe");
        if (sign)
            o.sign_key_file = key_file;
        return o;
    }

    std::string Files(const std::string& out, const std::string& name) const {
        return dir.File(out + "/_files/" + name);
    }

    // highest is passed to the check as the serial accepted before; the default 0 accepts any
    // serial.
    trust::ReleaseStatement Verified(const std::string& out, std::uint64_t highest = 0) const {
        return trust::VerifyReleaseStatement(
            ReadFile(Files(out, trust::kStatementFileName)),
            ReadFile(Files(out, trust::kSignatureFileName)),
            {trust::ParseTrustedKeys(public_key), highest, trust::UnixNow()});
    }
};

// The document is passed in by reference because the returned xml_node handles point into it and
// are valid only while the caller's document lives.
std::vector<pugi::xml_node> Archives(pugi::xml_document& doc, const std::string& path) {
    EXPECT_TRUE(doc.load_file(path.c_str()));
    std::vector<pugi::xml_node> nodes;
    for (pugi::xml_node node : doc.child("list").children("archive"))
        nodes.push_back(node);
    return nodes;
}

TEST(PublishSigned, TheStatementNamesTheExactBytesServed) {
    SignedService s;
    PublishOptions o = s.Options("www");
    o.valid_days = 7;
    const PublishSummary summary = Publish(o);

    const trust::ReleaseStatement statement = s.Verified("www");
    EXPECT_EQ(statement.serial, 1u);
    EXPECT_EQ(summary.serial, 1u);
    EXPECT_EQ(statement.expires - statement.created, 7 * 86400);
    EXPECT_LE(statement.created, trust::UnixNow());
    // The statement binds the options document, both catalogues and the launcher file by the
    // hashes of the bytes actually written.
    EXPECT_EQ(statement.options, trust::HashOf(ReadFile(s.Files("www", "options.xml"))));
    EXPECT_EQ(trust::SignedCatalogue(statement, trust::kClientCatalogue),
              trust::HashOf(ReadFile(s.Files("www", "clientlist.xml"))));
    EXPECT_EQ(trust::SignedCatalogue(statement, trust::kPatchCatalogue),
              trust::HashOf(ReadFile(s.Files("www", "patchlist.xml"))));
    const trust::LauncherRelease& launcher = trust::SignedLauncher(statement, "1.0.0.0");
    EXPECT_EQ(launcher.file, trust::HashOf("launcher bytes"));

    // Every entry: the unpacked file's SHA-256 and the archive's hash and size.
    for (const auto& [catalogue, source, folder] :
         {std::tuple<const char*, const char*, const char*>{"clientlist.xml", "client", "client"},
          {"patchlist.xml", "patch", "patch"}}) {
        pugi::xml_document doc;
        const std::vector<pugi::xml_node> entries = Archives(doc, s.Files("www", catalogue));
        ASSERT_FALSE(entries.empty());
        for (const pugi::xml_node& entry : entries) {
            // Catalogue file names use backslashes, which are turned into slashes to find the file
            // on disk.
            std::string relative = entry.attribute("filename").value();
            std::replace(relative.begin(), relative.end(), '\\', '/');
            const std::string file = ReadFile(s.dir.File(std::string(source) + "/" + relative));
            const std::string archive =
                ReadFile(s.dir.File("www/" + std::string(folder) + "/" + relative + ".lzma"));
            EXPECT_EQ(entry.attribute("sha256").value(), trust::DigestHex(trust::Sha256Of(file)))
                << relative;
            // ParseHashedFile joins the archive's hash and size attributes into the same form that
            // HashOf produces, so both are compared at once.
            EXPECT_EQ(trust::ParseHashedFile(entry.attribute("archive_sha256").value(),
                                             entry.attribute("archive_size").value()),
                      trust::HashOf(archive))
                << relative;
        }
    }

    // Without a key nothing of this is written, and an earlier statement in
    // the output goes: it would describe other files.
    Publish(s.Options("www", false));
    EXPECT_FALSE(std::filesystem::exists(s.Files("www", trust::kStatementFileName)));
    EXPECT_FALSE(std::filesystem::exists(s.Files("www", trust::kSignatureFileName)));
    // The unsigned catalogue carries no hash attributes at all.
    EXPECT_EQ(ReadFile(s.Files("www", "clientlist.xml")).find("sha256"), std::string::npos);
}

TEST(PublishSigned, TheSerialOnlyGrows) {
    SignedService s;
    Publish(s.Options("www"));
    EXPECT_EQ(s.Verified("www").serial, 1u);
    // The second publish into the same output finds the previous statement and continues its
    // serial, so 1 becomes 2.
    Publish(s.Options("www"));  // into the same output again
    EXPECT_EQ(s.Verified("www").serial, 2u);

    PublishOptions reuse = s.Options("www2");  // a fresh output after an earlier one
    // The fresh output www2 continues from the statement in the reuse directory, so 2 becomes 3.
    // The check is passed 2 as the highest accepted serial.
    reuse.reuse_dir = s.dir.File("www");
    Publish(reuse);
    EXPECT_EQ(s.Verified("www2", 2).serial, 3u);
    EXPECT_NE(ReadFile(s.Files("www2", "clientlist.xml")).find("archive_sha256"),
              std::string::npos);  // reused archives are hashed too

    PublishOptions chosen = s.Options("www2");
    // An explicit serial may jump ahead; the next publish must then exceed 10.
    chosen.serial = 10;
    Publish(chosen);
    EXPECT_EQ(s.Verified("www2").serial, 10u);

    // A serial that does not grow is refused before anything is written.
    const std::string before = ReadFile(s.Files("www2", trust::kStatementFileName));
    // An equal serial, 10, counts as not growing and is refused, just as the lower 3 is.
    for (const std::uint64_t serial : {std::uint64_t{10}, std::uint64_t{3}}) {
        PublishOptions lower = s.Options("www2");
        lower.serial = serial;
        EXPECT_THROW(Publish(lower), UsageError) << serial;
    }
    EXPECT_EQ(ReadFile(s.Files("www2", trust::kStatementFileName)), before);

    // An earlier statement that cannot be read: no guessing.
    WriteFile(s.Files("www2", trust::kStatementFileName), "serial 11\n");
    // Without a previous serial that can be read and without one given, the publish is refused.
    EXPECT_THROW(Publish(s.Options("www2")), UsageError);
    PublishOptions told = s.Options("www2");
    told.serial = 12;
    // Giving the serial explicitly lets the publish go ahead even though the earlier statement is
    // unreadable.
    Publish(told);
    EXPECT_EQ(s.Verified("www2").serial, 12u);
}

TEST(PublishSigned, AKeyIsEnoughWithoutAnUpdater) {
    SignedService s;
    PublishOptions o = s.Options("www");
    // Without an updater file, the statement has no launcher entry, and asking for one throws a
    // trust error.
    o.updater_file.clear();
    Publish(o);
    const trust::ReleaseStatement statement = s.Verified("www");
    EXPECT_FALSE(statement.launcher);
    EXPECT_THROW(trust::SignedLauncher(statement, "1.0.0.0"), trust::ETrustError);
}

// The catalogue lines and the options fields a launcher without a key takes
// from a signed service are those of the same service published unsigned.
TEST(PublishSigned, ALauncherWithoutAKeyReadsASignedServiceAsBefore) {
    SignedService s;
    Publish(s.Options("signed"));
    Publish(s.Options("plain", false));

    for (const char* catalogue : {"clientlist.xml", "patchlist.xml"}) {
        // Index 0 holds the signed output's lines and index 1 the plain output's.
        std::vector<std::string> lines[2];
        int i = 0;
        for (const char* out : {"signed", "plain"}) {
            pugi::xml_document doc;
            update::ParseCatalogue(doc,
                                   update::JoinCatalogueLines(ReadFile(s.Files(out, catalogue))));
            for (const pugi::xml_node& a : update::FindElements(doc, "archive"))
                lines[i].push_back(update::CatalogueEntry(update::AttributeText(a, "filename"),
                                                          update::AttributeText(a, "original"), "2",
                                                          update::AttributeText(a, "size")));
            ++i;
        }
        EXPECT_FALSE(lines[0].empty());
        EXPECT_EQ(lines[0], lines[1]) << catalogue;
        // The signed catalogue does carry hashes, so the equality above is not because signing was
        // skipped.
        EXPECT_NE(ReadFile(s.Files("signed", catalogue)).find(" sha256=\""), std::string::npos);
    }

    std::vector<std::string> read[2];  // the fields the document fills, in order
    int i = 0;
    for (const char* out : {"signed", "plain"}) {
        // Each output is read into its own scoped launcher state, so values from the signed read
        // cannot leak into the plain one.
        core::ScopedLauncherState state;
        shell::OptionsSource source;
        // The executable path does not exist, and log lines are discarded.
        source.executable_path = [] { return std::string("/nonexistent/Game Launcher.exe"); };
        source.log_info = [](std::string_view) {};
        shell::ApplyOptionsDocument(
            {0, "http://127.0.0.1:1/_files/options.xml?1", ReadFile(s.Files(out, "options.xml"))},
            source);
        // The fields are listed in a fixed order so the two vectors compare field by field. The
        // number and the flag are turned into strings.
        read[i++] = {state->g_PatchURL,
                     state->g_ClientURL,
                     state->g_UpdaterFileURL,
                     state->g_URL,
                     state->g_F_URL,
                     state->g_INFO_URL,
                     state->g_REG_URL,
                     state->g_Version,
                     std::to_string(state->g_Critical_Version),
                     state->g_ChangeLogs,
                     state->g_IsBlock ? "blocked" : "open",
                     state->g_PatchURL_Folder,
                     state->g_ClientURL_Folder};
        // Only the launcher's own signature differs, as it did before statements.
        EXPECT_EQ(state->g_UpdaterSignature.empty(), std::string(out) == "plain");
    }
    // The first field must be filled, so the equality below is not just two empty reads.
    EXPECT_FALSE(read[0][0].empty());
    EXPECT_EQ(read[0], read[1]);
}

}  // namespace
}  // namespace kestrow::publish
