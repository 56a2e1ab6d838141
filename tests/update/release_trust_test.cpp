// What an update run checks of each file beyond the scan's size and CRC-32:
// the unpacked file before it replaces its target (the CRC-32 for every
// launcher, the signed size and SHA-256 with keys), the table the catalogue
// stage fills, and the serial a user accepted.
#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <optional>
#include <ostream>
#include <string>

#include "archive/crc32.h"
#include "platform/isolated_env.h"
#include "support/temp_dir.h"
#include "trust/sha256.h"
#include "update/entry_checks.h"
#include "update/release_trust.h"

namespace kestrow::update {
namespace {

// Finishes a CRC-32 the usual way: the register starts at all ones and is inverted after the data,
// giving the value a catalogue entry stores.
std::uint32_t CrcOf(const std::string& data) {
    return archive::UpdateCRC32(0xFFFFFFFFu, data.data(), data.size()) ^ 0xFFFFFFFFu;
}

// 17 bytes long (3 + 1 + 8 + 1 + 4), the figure the "shorter than signed" row's message quotes.
const std::string kData = "the unpacked file";

// An empty optional means nothing of that kind is checked, so Checks({}, {}) asks for no check at
// all.
EntryChecks Checks(std::optional<std::uint32_t> crc, std::optional<trust::HashedFile> file) {
    EntryChecks c;
    c.crc32 = crc;
    c.file = file;
    return c;
}

// One row of the verdict table, judged on both the streaming path and the finished-file path.
struct UnpackCase {
    const char* what;
    EntryChecks checks;
    bool signed_release;
    const char* error;  // piece of the message; nullptr: accepted
};

// gtest prints a parameter through this, so a failing row shows its description instead of raw
// bytes.
void PrintTo(const UnpackCase& c, std::ostream* os) {
    *os << c.what;
}

class UnpackedFileTest : public ::testing::TestWithParam<UnpackCase> {};

// The same verdict whether the bytes are seen as they are written or read
// back from the finished file (the path of files made by other means).
TEST_P(UnpackedFileTest, WrittenAndFinishedFileGetTheSameVerdict) {
    const UnpackCase& c = GetParam();
    // The bytes arrive in two pieces (4, then 13), so the streaming check must carry its state
    // across Written calls; the throw may come from either Written call or from Complete.
    auto written = [&] {
        UnpackedFileCheck check(c.checks, c.signed_release, "system\\l2.ini");
        check.Written(kData.data(), 4);
        check.Written(kData.data() + 4, kData.size() - 4);
        check.Complete();
    };
    test::TempDir dir;
    const std::string path = dir.File("l2.ini.part");
    test::WriteFile(path, kData);
    // The same decision made from the bytes on disk, with no streaming state.
    auto finished = [&] { CheckUnpackedFile(path, c.checks, c.signed_release, "system\\l2.ini"); };
    // Both paths run through one loop so each row is held to the same expectation on both.
    for (const auto& run : {std::function<void()>(written), std::function<void()>(finished)}) {
        if (!c.error) {
            EXPECT_NO_THROW(run()) << c.what;
            continue;
        }
        // A rejected row must throw, and its message must contain the row's piece; returning
        // normally is itself a failure.
        try {
            run();
            ADD_FAILURE() << c.what << ": accepted";
        } catch (const std::exception& e) {
            EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos)
                << c.what << ": " << e.what();
        }
    }
}

// Worked rows: HashOf("the") signs 3 bytes, so 17 bytes are "longer than 3". kData + "!" signs 18,
// so 17 is short. Without signed_release a wrong hash passes, and with it a missing hash fails
// even when the CRC matches.
INSTANTIATE_TEST_SUITE_P(
    Cases, UnpackedFileTest,
    ::testing::Values(
        UnpackCase{"matching CRC", Checks(CrcOf(kData), {}), false, nullptr},
        UnpackCase{"no CRC to check", Checks({}, {}), false, nullptr},
        UnpackCase{"other CRC", Checks(CrcOf("other"), {}), false,
                   "Unpacked data do not match the catalogue's CRC-32: target=\"system\\l2.ini\""},
        UnpackCase{"signed and matching", Checks(CrcOf(kData), trust::HashOf(kData)), true,
                   nullptr},
        UnpackCase{"signed hashes ignored without keys", Checks({}, trust::HashOf("other")), false,
                   nullptr},
        UnpackCase{"signed, other content of the same size",
                   Checks({}, trust::HashOf(std::string(kData.size(), 'x'))), true,
                   "The unpacked file \"system\\l2.ini\" does not match the signed SHA-256"},
        UnpackCase{"signed, longer than signed", Checks({}, trust::HashOf("the")), true,
                   "is longer than the signed size of 3 bytes"},
        UnpackCase{"signed, shorter than signed", Checks({}, trust::HashOf(kData + "!")), true,
                   "has 17 bytes, the signed release says 18"},
        UnpackCase{"signed entry without hash", Checks(CrcOf(kData), {}), true,
                   "carries no SHA-256 of the file"}),
    [](const auto& info) {
        // gtest names allow only letters, digits and '_', so "signed, longer than signed" becomes
        // "signed__longer_than_signed".
        std::string n = info.param.what;
        for (char& ch : n)
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return n;
    });

TEST(EntryChecks, CrcTextsAndThePatchEntryWinning) {
    // Exactly eight hex digits in either case are read; seven, nine, a non-hex digit, a leading
    // space or a sign give no value.
    EXPECT_EQ(ParseCrcText("1b5dcff0"), 0x1B5DCFF0u);
    EXPECT_EQ(ParseCrcText("1B5DCFF0"), 0x1B5DCFF0u);
    for (const char* bad : {"", "1B5DCFF", "1B5DCFF00", "1B5DCFFG", " 1B5DCFF", "-1B5DCFF"})
        EXPECT_FALSE(ParseCrcText(bad)) << bad;

    EntryCheckTable table;
    table.Add("system\\L2.ini", "1", Checks(1, {}));
    table.Add("system/l2.INI", "2", Checks(2, {}));
    table.Add("SYSTEM\\l2.ini", "1", Checks(3, {}));
    table.Add("maps\\a.unr", "2", Checks(4, {}));
    table.Add("maps\\a.unr", "2", Checks(5, {}));  // the first of one kind stays, as in the list
    ASSERT_NE(table.Find("system\\l2.ini"), nullptr);
    EXPECT_EQ(table.Find("system\\l2.ini")->crc32, 2u);
    // The two identical kind "2" entries for a.unr keep the first one, CRC 4.
    EXPECT_EQ(table.Find("MAPS/A.UNR")->crc32, 4u);
    EXPECT_EQ(table.Find("maps\\b.unr"), nullptr);
}

TEST(ReleaseSerial, OnlyGrowsAndIsKeptPerUser) {
    // Each IsolatedUser has its own store, so the serial starts at 0 and the inner user below sees
    // none of the outer user's value.
    test::IsolatedUser user;
    EXPECT_EQ(AcceptedReleaseSerial(), 0u);
    RecordAcceptedReleaseSerial(41);
    EXPECT_EQ(AcceptedReleaseSerial(), 41u);
    // A lower serial is ignored, so the stored value only rises.
    RecordAcceptedReleaseSerial(7);
    EXPECT_EQ(AcceptedReleaseSerial(), 41u);
    // The largest 64-bit value is kept whole, so the store holds the full unsigned range.
    RecordAcceptedReleaseSerial(18446744073709551615u);
    EXPECT_EQ(AcceptedReleaseSerial(), 18446744073709551615u);
    {
        test::IsolatedUser other;
        EXPECT_EQ(AcceptedReleaseSerial(), 0u);
    }
}

TEST(ReleaseTrust, StatementBesideThePatchCatalogueWithItsCacheBuster) {
    // The last path segment becomes release.txt and any query after it is kept.
    EXPECT_EQ(StatementUrl("http://h/_files/patchlist.xml?1700000000"),
              "http://h/_files/release.txt?1700000000");
    EXPECT_EQ(StatementUrl("http://h/releases/r2/patchlist.xml"),
              "http://h/releases/r2/release.txt");
}

}  // namespace
}  // namespace kestrow::update
