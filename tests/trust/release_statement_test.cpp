/*
 * Checks the release statement's text form: the exact lines FormatReleaseStatement writes and that
 * ParseReleaseStatement reads them back, the values formatting refuses, the many texts parsing
 * rejects, how the statement's address follows from another document's address, and the wording of
 * a parse error. All values start from SampleStatement.
 */
#include <gtest/gtest.h>

#include <string>

#include "statement_fixture.h"
#include "trust/release_statement.h"

namespace kestrow::trust {
namespace {

using testing::SampleStatement;

// Hash text as the statement writes it: lowercase hex of the SHA-256 of the bytes.
std::string Hex(std::string_view bytes) {
    return DigestHex(Sha256Of(bytes));
}

TEST(ReleaseStatement, WrittenInTheCanonicalFormAndReadBack) {
    const ReleaseStatement s = SampleStatement();
    const std::string text = FormatReleaseStatement(s);
    // Each hashed line gives the hex and then the byte count: "<options/>" is 10 bytes, the two
    // lists 19 and 18, the launcher 11. Catalogues come in ascending name order, followed by the
    // single launcher line.
    EXPECT_EQ(text,
              "kestrow-release 1\n"
              "serial 42\n"
              "created 2026-12-13T12:00:00Z\n"
              "expires 2027-01-12T12:00:00Z\n"
              "options " +
                  Hex("<options/>") +
                  " 10\n"
                  "catalogue clientlist_new " +
                  Hex("<list>client</list>") +
                  " 19\n"
                  "catalogue patchlist_new " +
                  Hex("<list>patch</list>") +
                  " 18\n"
                  "launcher 1.0.1.0 " +
                  Hex("MZ launcher") + " 11\n");
    EXPECT_EQ(ParseReleaseStatement(text), s);

    // Catalogues and the launcher are optional, and the statement still reads back without them.
    ReleaseStatement bare = s;  // no catalogues, no launcher
    bare.catalogues.clear();
    bare.launcher.reset();
    EXPECT_EQ(ParseReleaseStatement(FormatReleaseStatement(bare)), bare);
}

TEST(ReleaseStatement, WritingRefusesWhatCouldNotBeReadBack) {
    auto with = [](auto change) {
        ReleaseStatement s = SampleStatement();
        change(s);
        return s;
    };
    // Each case changes one field of the sample and must throw rather than write a text the parser
    // would refuse: a zero serial, an expiry not after creation, a negative creation time, a
    // catalogue name with capitals and a blank, and a launcher version with a blank or none at
    // all.
    const ReleaseStatement bad[] = {
        with([](ReleaseStatement& s) { s.serial = 0; }),
        with([](ReleaseStatement& s) { s.expires = s.created; }),
        with([](ReleaseStatement& s) { s.created = -1; }),
        with([](ReleaseStatement& s) { s.catalogues["Patch List"] = {}; }),
        with([](ReleaseStatement& s) { s.launcher->version = "1.0 beta"; }),
        with([](ReleaseStatement& s) { s.launcher->version = ""; }),
    };
    for (const ReleaseStatement& s : bad)
        EXPECT_THROW(FormatReleaseStatement(s), ETrustError);
}

TEST(ReleaseStatement, ReadingIsStrict) {
    const std::string good = FormatReleaseStatement(SampleStatement());
    // h is a valid hash used in every field, so each case below carries only its one named fault.
    const std::string h = Hex("x");
    // Each case replaces the text after the header and serial lines.
    const std::string head = "kestrow-release 1\nserial 42\n";
    const std::string times = "created 2026-12-13T12:00:00Z\nexpires 2027-01-12T12:00:00Z\n";
    const std::string options = "options " + h + " 10\n";
    struct Case {
        const char* name;
        std::string text;
    };
    // The header line is 18 bytes, so head.substr(0, 17) is the header without its line feed, and
    // the carriage-return case reads header, carriage return, line feed, serial line. The
    // too-large serial is one above the largest 64-bit unsigned value. A catalogue name of 65
    // letters is refused, and a catalogue of size 0 is accepted.
    const Case cases[] = {
        {"empty", ""},
        {"only a line feed", "\n"},
        {"no final line feed", good.substr(0, good.size() - 1)},
        {"trailing bytes", good + "x"},
        {"trailing empty line", good + "\n"},
        {"trailing line", good + "serial 43\n"},
        {"carriage returns", head.substr(0, 17) + "\r\n" + head.substr(18) + times + options},
        {"a NUL byte", head + times + "options " + h + std::string(" 10\0\n", 5)},
        {"non-ASCII byte", head + times + "options " + h + " 1\xc3\xa9\n"},
        {"tab", head + times + "options\t" + h + " 10\n"},
        {"two blanks", head + times + "options  " + h + " 10\n"},
        {"trailing blank", head + times + "options " + h + " 10 \n"},
        {"other version", "kestrow-release 2\nserial 42\n" + times + options},
        {"no header", "serial 42\n" + times + options},
        {"serial 0", "kestrow-release 1\nserial 0\n" + times + options},
        {"serial with leading zero", "kestrow-release 1\nserial 042\n" + times + options},
        {"serial too large", "kestrow-release 1\nserial 18446744073709551616\n" + times + options},
        {"negative serial", "kestrow-release 1\nserial -1\n" + times + options},
        {"lines swapped",
         head + "expires 2027-01-12T12:00:00Z\ncreated 2026-12-13T12:00:00Z\n" + options},
        {"expires before created",
         head + "created 2027-01-12T12:00:00Z\nexpires 2026-12-13T12:00:00Z\n" + options},
        {"expires when created",
         head + "created 2026-12-13T12:00:00Z\nexpires 2026-12-13T12:00:00Z\n" + options},
        {"local time",
         head + "created 2026-12-13T12:00:00\nexpires 2027-01-12T12:00:00Z\n" + options},
        {"no options line", head + times},
        {"upper-case hash", head + times + "options " + Hex("y").substr(0, 63) + "A 10\n"},
        {"short hash", head + times + "options " + h.substr(1) + " 10\n"},
        {"hash and size swapped", head + times + "options 10 " + h + "\n"},
        {"size with sign", head + times + "options " + h + " +10\n"},
        {"missing size", head + times + "options " + h + "\n"},
        {"extra field", head + times + "options " + h + " 10 11\n"},
        {"catalogue twice",
         head + times + options + "catalogue a " + h + " 1\ncatalogue a " + h + " 1\n"},
        {"catalogues out of order",
         head + times + options + "catalogue b " + h + " 1\ncatalogue a " + h + " 1\n"},
        {"catalogue name with capital", head + times + options + "catalogue Patch " + h + " 1\n"},
        {"catalogue name too long",
         head + times + options + "catalogue " + std::string(65, 'a') + " " + h + " 1\n"},
        {"catalogue after launcher",
         head + times + options + "launcher 1.0 " + h + " 1\ncatalogue a " + h + " 1\n"},
        {"two launchers",
         head + times + options + "launcher 1.0 " + h + " 1\nlauncher 1.1 " + h + " 1\n"},
        {"launcher without version", head + times + options + "launcher " + h + " 1\n"},
        {"launcher version with quote", head + times + options + "launcher 1\"0 " + h + " 1\n"},
        {"unknown line", head + times + options + "mirror http://127.0.0.1/\n"},
        {"too long", good + std::string(kMaxStatementBytes, 'x') + "\n"},
    };
    // Each text must throw ETrustError; any other exception, or none, fails the case.
    for (const Case& c : cases)
        EXPECT_THROW(ParseReleaseStatement(c.text), ETrustError) << c.name;
    // The same lines without a fault read.
    EXPECT_NO_THROW(ParseReleaseStatement(head + times + options + "catalogue a " + h +
                                          " 1\ncatalogue b " + h + " 0\nlauncher 1.0-rc+1 " + h +
                                          " 1\n"));
}

TEST(ReleaseStatement, FoundBesideTheOptionsDocument) {
    struct Case {
        const char* options_url;
        const char* statement_url;
    };
    // The last path segment is replaced by the file name. The query and fragment are dropped
    // first, so slashes inside them do not count, and a bare name is replaced whole.
    const Case cases[] = {
        {"http://127.0.0.1:8080/_files/options.xml?1700000000",
         "http://127.0.0.1:8080/_files/release.txt"},
        {"http://127.0.0.1/a/options.xml", "http://127.0.0.1/a/release.txt"},
        {"http://127.0.0.1/a/options.xml?x=/b/c", "http://127.0.0.1/a/release.txt"},
        {"http://127.0.0.1/a/options.xml#/b", "http://127.0.0.1/a/release.txt"},
        {"options.xml", "release.txt"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AddressBeside(c.options_url, kStatementFileName), c.statement_url)
            << c.options_url;
}

TEST(ReleaseStatement, FoundBesideThePatchCatalogue) {
    struct Case {
        const char* patch_catalogue_url;
        const char* statement_url;
    };
    const Case cases[] = {
        // One folder: the options document's folder as well.
        {"http://127.0.0.1:8080/_files/patchlist.xml?1700000000",
         "http://127.0.0.1:8080/_files/release.txt"},
        // Release folders: the release named by the options document.
        {"http://127.0.0.1:8080/releases/42/_files/patchlist.xml?1700000000",
         "http://127.0.0.1:8080/releases/42/_files/release.txt"},
    };
    // The statement sits in the patch catalogue's own folder, whatever that folder is, and the
    // query is dropped.
    for (const Case& c : cases)
        EXPECT_EQ(StatementAddress(c.patch_catalogue_url), c.statement_url)
            << c.patch_catalogue_url;
}

TEST(ReleaseStatement, MessagesNameTheLine) {
    try {
        // The faulty created line is the third, so messages count lines from 1.
        ParseReleaseStatement("kestrow-release 1\nserial 42\ncreated yesterday\n");
        FAIL() << "read";
    } catch (const ETrustError& e) {
        EXPECT_STREQ(e.what(),
                     "The release statement is malformed at line 3: the time is not of the form "
                     "2026-12-13T12:00:00Z");
    }
}

}  // namespace
}  // namespace kestrow::trust
