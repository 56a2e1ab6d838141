/*
 * Tests StreamVerifier, which takes a file's bytes piece by piece against the size and hash of a
 * HashedFile. Add throws ETrustError for any piece that would pass the signed size, and takes none
 * of that piece's bytes. Finish throws when the total is short or hashes differently. The error
 * text names the file with the description given at construction, and an Add after Finish also
 * throws.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "trust/stream_verifier.h"

namespace kestrow::trust {
namespace {

TEST(StreamVerifier, BytesAsTheyArriveAgainstTheSignedSizeAndHash) {
    const std::string archive(100000, 'z');
    const HashedFile expected = HashOf(archive);
    struct Case {
        const char* name;
        std::vector<std::string> pieces;
        bool add_fails;     // a piece goes past the signed size
        bool finish_fails;  // short, or other bytes of the right size
    };
    std::string changed = archive;
    changed[5000] = 'y';
    // The "in pieces" case splits the 100000 bytes as 1 + 65535 + 34464, which still sum to the
    // signed size.
    const Case cases[] = {
        {"whole", {archive}, false, false},
        {"in pieces",
         {archive.substr(0, 1), archive.substr(1, 65535), archive.substr(65536)},
         false,
         false},
        {"with empty pieces", {"", archive, ""}, false, false},
        {"one byte too many", {archive, "z"}, true, false},
        {"longer in one piece", {archive + "zz"}, true, false},
        {"short", {archive.substr(1)}, false, true},
        {"nothing", {}, false, true},
        {"a changed byte", {changed}, false, true},
    };
    for (const Case& c : cases) {
        StreamVerifier v(expected, "archive \"system\\l2.ini.lzma\"");
        bool add_failed = false;
        for (const std::string& piece : c.pieces) {
            const std::uint64_t before = v.Received();
            try {
                v.Add(piece.data(), piece.size());
            } catch (const ETrustError&) {
                add_failed = true;
                // A rejected piece must leave the count where it was, so Received and Remaining
                // still describe only the bytes that fitted.
                EXPECT_EQ(v.Received(), before) << c.name << ": bytes past the size were taken";
                break;
            }
        }
        EXPECT_EQ(add_failed, c.add_fails) << c.name;
        // Once an Add is rejected the case is over; Finish is checked only for cases whose pieces
        // all fitted.
        if (add_failed)
            continue;
        if (c.finish_fails)
            EXPECT_THROW(v.Finish(), ETrustError) << c.name;
        else
            EXPECT_NO_THROW(v.Finish()) << c.name;
    }
}

TEST(StreamVerifier, TellsHowMuchMayStillComeAndNamesTheFile) {
    StreamVerifier v(HashOf("abcdef"), "archive \"a.lzma\"");
    v.Add("abc", 3);
    EXPECT_EQ(v.Remaining(), 3u);
    try {
        v.Add("defg", 4);
        ADD_FAILURE();
    } catch (const ETrustError& e) {
        EXPECT_STREQ(e.what(), "The archive \"a.lzma\" is longer than the signed size of 6 bytes");
    }
    // The rejected "defg" took nothing, so the 3 remaining bytes can still arrive and complete
    // "abcdef".
    v.Add("def", 3);
    EXPECT_EQ(v.Remaining(), 0u);
    v.Finish();
    // Even an empty piece throws once Finish has run.
    EXPECT_THROW(v.Add("", 0), ETrustError);
}

}  // namespace
}  // namespace kestrow::trust
