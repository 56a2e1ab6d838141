/*
 * Checks SHA-256 hashing, both whole and in pieces, against known digests; hashing a file; the
 * single accepted spelling of hex digests and decimal sizes; and the UTC time form used in
 * statements.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "trust/sha256.h"
#include "trust/utc_time.h"

namespace kestrow::trust {
namespace {

TEST(Sha256, KnownDigestsWholeAndInPieces) {
    struct Case {
        std::string input, hex;
    };
    const Case cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {std::string(1000000, 'a'),
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DigestHex(Sha256Of(c.input)), c.hex);
        Sha256 pieces;
        // The input is fed in 777-byte pieces, so block boundaries fall mid-piece. The
        // million-byte input takes 1287 full pieces and a final 1-byte piece, and the empty input
        // gets no Update at all.
        for (std::size_t at = 0; at < c.input.size(); at += 777)
            pieces.Update(std::string_view(c.input).substr(at, 777));
        EXPECT_EQ(DigestHex(pieces.Final()), c.hex);
        EXPECT_EQ(ParseDigestHex(c.hex), Sha256Of(c.input));
    }
    // A finished hash refuses both more input and a second Final.
    Sha256 done;
    done.Final();
    EXPECT_THROW(done.Update("x"), ETrustError);
    EXPECT_THROW(done.Final(), ETrustError);
}

TEST(Sha256, HashOfAFileIsHashOfItsBytes) {
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() /
        ("kestrow-trust-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
    // 3 << 20 | 5 is 3145733 bytes, which is not a round size.
    const std::string bytes(3 << 20 | 5, 'k');
    std::ofstream(path, std::ios::binary) << bytes;
    EXPECT_EQ(HashFile(path.string()), HashOf(bytes));
    EXPECT_EQ(HashFile(path.string()).size, bytes.size());
    std::filesystem::remove(path);
    // A missing file throws the platform error, not ETrustError.
    EXPECT_THROW(HashFile(path.string()), platform::Error);
}

TEST(Sha256, ValuesHaveOneSpellingOnly) {
    const std::string hex = DigestHex(Sha256Of("abc"));
    std::string upper = hex;
    upper[0] = 'B';
    // Only 64 lowercase hex characters parse; empty, 63 or 65 characters, an upper-case letter, a
    // leading blank or a non-hex character all give nothing.
    for (const std::string& bad : {std::string(), hex.substr(1), hex + "0", upper,
                                   " " + hex.substr(1), hex.substr(0, 63) + "g"})
        EXPECT_FALSE(ParseDigestHex(bad)) << bad;

    struct Case {
        const char* text;
        std::optional<std::uint64_t> value;
    };
    // Sizes are plain decimal up to the largest 64-bit unsigned value; one more overflows, and a
    // leading zero is allowed only in 0 itself.
    const Case sizes[] = {{"0", 0},
                          {"17", 17},
                          {"18446744073709551615", 18446744073709551615ull},
                          {"18446744073709551616", std::nullopt},
                          {"", std::nullopt},
                          {"017", std::nullopt},
                          {"+1", std::nullopt},
                          {"-1", std::nullopt},
                          {"1 ", std::nullopt},
                          {"0x1", std::nullopt}};
    for (const Case& c : sizes)
        EXPECT_EQ(ParseDecimal(c.text), c.value) << c.text;

    EXPECT_EQ(ParseHashedFile(hex, "3"), (HashedFile{Sha256Of("abc"), 3}));
    // Both the hash and the size must be present.
    EXPECT_FALSE(ParseHashedFile(hex, ""));
    EXPECT_FALSE(ParseHashedFile("", "3"));
}

TEST(UtcTime, WrittenAndReadInOneForm) {
    struct Case {
        const char* text;
        std::optional<std::int64_t> value;
    };
    // Only the Z form with full-width fields is read; impossible calendar days, hour 24, second 60
    // and instants before the Unix epoch give nothing.
    const Case cases[] = {
        {"1970-01-01T00:00:00Z", 0},
        {"2026-12-13T12:00:00Z", 1797163200},
        {"2028-02-29T23:59:59Z", 1835481599},
        {"9999-12-31T23:59:59Z", 253402300799},
        {"2027-02-29T00:00:00Z", std::nullopt},  // not a leap year
        {"2026-13-01T00:00:00Z", std::nullopt},
        {"2026-12-13T24:00:00Z", std::nullopt},
        {"2026-12-13T12:00:60Z", std::nullopt},
        {"1969-12-31T23:59:59Z", std::nullopt},
        {"2026-12-13 12:00:00Z", std::nullopt},
        {"2026-12-13T12:00:00", std::nullopt},
        {"2026-12-13T12:00:00+00:00", std::nullopt},
        {"2026-1-13T12:00:00Z", std::nullopt},
        {"2026-12-13T12:00:0xZ", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ParseUtcTime(c.text), c.value) << c.text;
        if (c.value) {
            // Each accepted text comes back unchanged from FormatUtcTime, so each instant has one
            // spelling.
            EXPECT_EQ(FormatUtcTime(*c.value), c.text);
        }
    }
    EXPECT_GT(UnixNow(), 1700000000);
}

}  // namespace
}  // namespace kestrow::trust
