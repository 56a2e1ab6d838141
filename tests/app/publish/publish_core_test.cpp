/*
 * Unit tests for the publishing tool's pieces, each run in its own temporary folder. The LZMA
 * encoder's output is read back by liblzma's own .lzma decoder, so the check does not rest on the
 * code under test; the parallel compressor is checked on failure and on retry. Publish is driven
 * end to end through QuickOptions to check what it refuses, what it reports, and that a refusal
 * writes no output folder. Name checking, command-line parsing and update signing are checked on
 * tables of good and bad input.
 */
#include <gtest/gtest.h>

#include <lzma.h>
#include <algorithm>

#include <filesystem>
#include <string>
#include <vector>

#include "app/publish/command_line.h"
#include "app/publish/compress_pool.h"
#include "app/publish/lzma_encoder.h"
#include "app/publish/publisher.h"
#include "app/publish/quick_options.h"
#include "app/publish/signing.h"
#include "app/publish/source_tree.h"
#include "platform/ascii_case.h"
#include "platform/env.h"
#include "selfupdate/update_signature.h"
#include "support/temp_dir.h"

namespace kestrow::publish {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// liblzma's own .lzma reader, independent of the encoder under test.
std::string DecodeAlone(const std::string& archive) {
    lzma_stream strm = LZMA_STREAM_INIT;
    // UINT64_MAX lifts the decoder's memory limit.
    EXPECT_EQ(lzma_alone_decoder(&strm, UINT64_MAX), LZMA_OK);
    std::string out;
    std::vector<unsigned char> buf(1 << 16);
    strm.next_in = reinterpret_cast<const std::uint8_t*>(archive.data());
    strm.avail_in = archive.size();
    lzma_ret ret = LZMA_OK;
    // Each lzma_code call fills at most 64 KiB; the loop drains output until the stream ends or an
    // error stops it, and the check after the loop tells the two apart.
    while (ret == LZMA_OK) {
        strm.next_out = buf.data();
        strm.avail_out = buf.size();
        ret = lzma_code(&strm, LZMA_FINISH);
        out.append(reinterpret_cast<char*>(buf.data()), buf.size() - strm.avail_out);
    }
    lzma_end(&strm);
    EXPECT_EQ(ret, LZMA_STREAM_END);
    return out;
}

TEST(EncodeFileToLzma, RoundTripsAcrossReadChunkBoundaries) {
    TempDir dir;
    const std::size_t mib = 1 << 20;
    // Sizes 0, 1, each side of 1 MiB, and 2 MiB; each size seeds its own random bytes.
    for (std::size_t size : {std::size_t{0}, std::size_t{1}, mib - 1, mib, mib + 1, 2 * mib}) {
        SCOPED_TRACE(size);
        const std::string data = test::RandomBytes(size, static_cast<std::uint32_t>(size));
        WriteFile(dir.File("src.bin"), data);
        std::uint64_t reported = 0;
        const EncodedFile r = EncodeFileToLzma(dir.File("src.bin"), dir.File("src.bin.lzma"),
                                               {0, false}, [&](std::uint64_t n) { reported += n; });
        const std::string archive = ReadFile(dir.File("src.bin.lzma"));
        EXPECT_EQ(r.size, size);
        EXPECT_EQ(reported, size);
        EXPECT_EQ(r.archive_size, archive.size());
        std::uint64_t declared = 0;
        // A .lzma header is one properties byte and a four-byte dictionary size, then the
        // uncompressed size as eight little-endian bytes at offsets 5 to 12; reading from the top
        // byte down rebuilds it, so size 1 gives bytes 01 00 ... 00 and declared 1.
        for (int i = 7; i >= 0; --i) {
            declared = declared << 8 | static_cast<unsigned char>(archive[5 + i]);
        }
        EXPECT_EQ(declared, size);
        EXPECT_EQ(DecodeAlone(archive), data);
        // The recorded CRC is the CRC-32 of the uncompressed bytes.
        EXPECT_EQ(r.crc,
                  lzma_crc32(reinterpret_cast<const std::uint8_t*>(data.data()), data.size(), 0));
    }
}

// Six files of 1000 to 6000 bytes go to three workers with the fourth source missing: the run
// throws, leaves no f3.lzma.part, and may finish some files but not all six; once the source is
// back, a fresh run does all six and fills each result.
TEST(CompressAll, FirstFailureIsReportedAndLeavesNoPartialArchive) {
    TempDir dir;
    std::vector<CompressJob> jobs;
    for (int i = 0; i < 6; ++i) {
        std::string base = "f";
        base += std::to_string(i);
        const std::string name = dir.File(base);
        WriteFile(name, test::RandomBytes(1000 * (i + 1), i));
        jobs.push_back({name, name + ".lzma", 1000u * (i + 1), {}});
    }
    jobs[3].source = dir.File("missing");
    CompressCounters counters;
    EXPECT_THROW(CompressAll(jobs, 3, {0, false}, counters), PublishError);
    EXPECT_LT(counters.files_done.load(), 6u);
    EXPECT_FALSE(std::filesystem::exists(dir.File("f3.lzma.part")));

    jobs[3].source = dir.File("f3");
    CompressCounters again;
    CompressAll(jobs, 3, {0, false}, again);
    EXPECT_EQ(again.files_done.load(), 6u);
    for (const CompressJob& job : jobs) {
        EXPECT_EQ(job.result.size, job.size);
    }
}

// A full check compares every client line on its own, so a patch file whose
// client copy differs is undone by it: the operator is told which.
TEST(Publish, NamesPatchFilesThatDifferFromTheClient) {
    TempDir dir;
    // Client and patch names match regardless of letter case: l2.ini differs and is reported in
    // the patch's spelling with a backslash, same.int matches, and only_patch.int has no client
    // copy to differ from.
    WriteFile(dir.File("client/system/l2.ini"), "old");
    WriteFile(dir.File("client/system/same.int"), "same");
    WriteFile(dir.File("client/maps/a.unr"), "map");
    WriteFile(dir.File("patch/System/L2.ini"), "new");
    WriteFile(dir.File("patch/system/same.int"), "same");
    WriteFile(dir.File("patch/system/only_patch.int"), "p");
    const PublishOptions o = QuickOptions(dir, true);
    EXPECT_EQ(Publish(o).patch_differs_from_client, std::vector<std::string>{"System\\L2.ini"});
}

// On a player's disk the archive of x is downloaded as x.lzma beside it, so a
// service holding both would have one overwrite the other. Nothing is written
// when such a pair is refused.
TEST(Publish, RefusesAFileBesideItsArchiveName) {
    struct Case {
        const char* name;
        std::vector<std::string> client, patch;
        std::vector<std::string> named;  // empty: published
    };
    // A clash is a name and that name plus .lzma in one folder, in any letter case, across client
    // and patch, or as a folder of that name; two names in different folders, or archive-like
    // names with no partner, publish.
    const Case cases[] = {
        {"same folder", {"sys/l2.ini", "sys/l2.ini.lzma"}, {}, {"sys/l2.ini", "sys/l2.ini.lzma"}},
        {"letter case", {"sys/L2.ini", "SYS/l2.INI.LZMA"}, {}, {"sys/L2.ini", "SYS/l2.INI.LZMA"}},
        {"folder of that name", {"data", "data.lzma/a.bin"}, {}, {"data", "data.lzma/a.bin"}},
        {"client and patch",
         {"sys/l2.ini"},
         {"sys/L2.ini.lzma"},
         {"sys/l2.ini", "sys/L2.ini.lzma"}},
        {"every pair", {"a", "a.lzma", "b", "B.lzma"}, {}, {"a", "a.lzma", "b", "B.lzma"}},
        {"other folder", {"a/x", "b/x.lzma"}, {}, {}},
        {"archive name alone", {"x.lzma", "x.lz", "x.lzma.txt"}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        for (const std::string& f : c.client) {
            WriteFile(dir.File("client/" + f), f);
        }
        for (const std::string& f : c.patch) {
            WriteFile(dir.File("patch/" + f), f);
        }
        const PublishOptions o = QuickOptions(dir, !c.patch.empty());
        if (c.named.empty()) {
            EXPECT_NO_THROW(Publish(o));
            continue;
        }
        try {
            Publish(o);
            ADD_FAILURE() << "published";
        } catch (const PublishError& e) {
            const std::string message = e.what();
            for (const std::string& n : c.named) {
                // The message names host paths; Windows folds the letter case of
                // the folders, which then are one.
                std::string host = n, text = message;
                // Example on Windows: SYS/l2.INI.LZMA becomes \sys\l2.ini.lzma followed by a quote
                // and is looked for in the lowered message; on POSIX the case is kept.
                std::replace(host.begin(), host.end(), '/', platform::kPathSeparator);
                if (platform::kPathSeparator == '\\')
                    host = platform::LowerAsciiText(host), text = platform::LowerAsciiText(text);
                EXPECT_NE(text.find(platform::kPathSeparator + host + "\""), std::string::npos)
                    << n << ": " << message;
            }
        }
        // Reached only for refused cases, since published ones continue above.
        EXPECT_FALSE(std::filesystem::exists(o.out_dir));
    }
}

TEST(IsCatalogueSafeName, AcceptsUtf8RejectsMalformed) {
    struct Case {
        const char* name;
        std::string text;
        bool ok;
    };
    // Whole UTF-8 sequences pass, up to four bytes; a control character, a stray continuation
    // byte, a cut-off sequence, an overlong form, an encoded surrogate or a lone Latin-1 byte
    // fail.
    const Case cases[] = {
        {"ascii with space", "system/A B.ini", true}, {"cyrillic", "Папка/файл.txt", true},
        {"four-byte", "\xF0\x9F\x98\x80.txt", true},  {"control character", "a\tb", false},
        {"lone continuation", "a\x80", false},        {"truncated sequence", "a\xD0", false},
        {"overlong slash", "\xC0\xAF", false},        {"surrogate", "\xED\xA0\x80", false},
        {"latin-1 byte", "caf\xE9", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsCatalogueSafeName(c.text), c.ok) << c.name;
    }
}

TEST(ParseCommandLine, ReadsOptionsAndRejectsBadValues) {
    const Command c =
        ParseCommandLine({"--client", "c", "--out", "o", "--base-url", "http://h/a b//", "--preset",
                          "9e", "--crit", "x", "--crit", "y"});
    EXPECT_EQ(c.kind, Command::Kind::Publish);
    // The space is percent-encoded and the trailing slashes dropped; "9e" is preset 9 with extreme
    // on; repeated --crit values keep their order.
    EXPECT_EQ(c.publish.base_url, "http://h/a%20b");
    EXPECT_EQ(c.publish.preset, 9u);
    EXPECT_TRUE(c.publish.extreme);
    EXPECT_EQ(c.publish.crit_files, (std::vector<std::string>{"x", "y"}));

    // Refused: a negative or suffixed preset, a non-numeric critical version, --jobs with no
    // value, a file: address, --serial without --sign-key, a zero serial or zero valid-days with
    // it, and keygen with no argument or with two.
    const std::vector<std::vector<std::string>> bad = {
        {"--client", "c", "--out", "o", "--base-url", "http://h", "--preset", "-1"},
        {"--client", "c", "--out", "o", "--base-url", "http://h", "--preset", "6x"},
        {"--client", "c", "--out", "o", "--base-url", "http://h", "--critical-version", "a"},
        {"--client", "c", "--out", "o", "--base-url", "http://h", "--jobs"},
        {"--client", "c", "--out", "o", "--base-url", "file:///x"},
        {"--client", "c", "--out", "o", "--base-url", "http://h", "--serial", "5"},
        {"--client", "c", "--out", "o", "--base-url", "http://h", "--sign-key", "k", "--serial",
         "0"},
        {"--client", "c", "--out", "o", "--base-url", "http://h", "--sign-key", "k", "--valid-days",
         "0"},
        {"keygen"},
        {"keygen", "a", "b"},
    };
    for (const auto& args : bad) {
        // The last argument is printed to tell which case failed.
        EXPECT_THROW(ParseCommandLine(args), UsageError) << args[args.size() - 1];
    }
}

// The options document carries a signature of the published launcher that
// the key file's public key accepts; the key file is for its owner only and
// is never overwritten.
TEST(Publish, SignsTheUpdaterWithTheKeyFile) {
    TempDir dir;
    WriteFile(dir.File("client/system/l2.ini"), "ini");
    WriteFile(dir.File("Game Launcher.exe"), "launcher bytes");
    const std::string key_file = dir.File("update.key");
    // The returned public key later checks the signature Publish writes.
    const std::string public_key = WriteNewKeyFile(key_file);
    // POSIX mode bits; Windows leaves the file to its folder's access list.
    if (platform::kPathSeparator == '/') {
        EXPECT_EQ(std::filesystem::status(key_file).permissions() & std::filesystem::perms::all,
                  std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    }
    // A second key file at the same path is refused rather than overwriting the first.
    EXPECT_THROW(WriteNewKeyFile(key_file), PublishError);

    PublishOptions o = QuickOptions(dir, false);
    o.updater_file = dir.File("Game Launcher.exe");
    o.sign_key_file = key_file;
    Publish(o);
    const std::string options = ReadFile(dir.File("www/_files/options.xml"));
    const std::size_t open = options.find("<updater_signature>");
    ASSERT_NE(open, std::string::npos) << options;
    const std::size_t begin = open + std::string("<updater_signature>").size();
    // The signature is the text between the opening tag and the next '<'.
    const std::string signature = options.substr(begin, options.find('<', begin) - begin);
    // nullopt from the check means the signature is accepted.
    EXPECT_EQ(selfupdate::CheckUpdateSignature("launcher bytes", signature, public_key),
              std::nullopt);

    WriteFile(dir.File("bad.key"), "public: x\nsecret: not base64\n");
    o.sign_key_file = dir.File("bad.key");
    o.out_dir = dir.File("www2");
    // An unreadable key is a usage error, and nothing is written to the new output folder.
    EXPECT_THROW(Publish(o), UsageError);
    EXPECT_FALSE(std::filesystem::exists(o.out_dir));
}

}  // namespace
}  // namespace kestrow::publish
