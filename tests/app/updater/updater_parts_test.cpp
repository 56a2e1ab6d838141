// The updater's command line and the report of --check.
#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/updater/check_report.h"
#include "app/updater/command_line.h"
#include "app/updater/game_clients.h"

namespace kestrow::updater {
namespace {

using update::QueueReason;

// Parses one full option set, then checks the defaults and both spellings, "--opt value" and
// "--opt=value"; "--lang=en" is expected to give language 1.
TEST(UpdaterCommandLine, OptionsAndTheirErrors) {
    const UpdaterOptions o = ParseUpdaterArguments(
        {"--check", "--full", "--dir", "/games/l2", "--extract-workers=16", "--lang=en"});
    EXPECT_TRUE(o.check);
    EXPECT_TRUE(o.full_client);
    EXPECT_EQ(o.game_directory, "/games/l2");
    EXPECT_EQ(o.extract_workers, 16);
    EXPECT_EQ(o.language, 1);
    // With no arguments the extract worker count is 1, not 0.
    EXPECT_EQ(ParseUpdaterArguments({}).extract_workers, 1);
    // The joined "--dir=x" and the separate "--extract-workers 1" can be mixed in one command
    // line.
    EXPECT_EQ(ParseUpdaterArguments({"--dir=x", "--extract-workers", "1"}).game_directory, "x");
    EXPECT_TRUE(ParseUpdaterArguments({"--version"}).version);
    const std::string key = "11qYAYKxCrfVS/7TyWQHOg7hcvPapiMlrwIaaPcHURo=";
    // The same key given twice, once in each spelling, is kept twice and in order, with no merging
    // of duplicates.
    EXPECT_EQ(ParseUpdaterArguments({"--trust-key", key, "--trust-key=" + key}).trust_keys,
              (std::vector<std::string>{key, key}));

    // Each case must throw std::invalid_argument: worker counts 0 and 17 just outside 1..16 or not
    // a whole number, an option with no value or an empty one, an unknown option that only begins
    // like a known one, and keys the parser refuses.
    const std::vector<std::vector<std::string>> bad = {
        {"--extract-workers", "0"},
        {"--extract-workers", "17"},
        {"--extract-workers", "2x"},
        {"--extract-workers="},
        {"--extract-workers"},
        {"--dir"},
        {"--dir="},
        {"--checks"},
        {"--trust-key"},
        {"--trust-key="},
        {"--trust-key", "not-a-key"},
        {"--trust-key", "11qYAYKxCrfVS/7TyWQHOg7hcvPapiMlrwIaaPcHUR=="},
    };
    // The first argument of the case is printed, so a case that did not throw can be found.
    for (const auto& args : bad)
        EXPECT_THROW(ParseUpdaterArguments(args), std::invalid_argument) << args.front();
}

// As the update phase merges its list: one line per name, a patch line in
// place of a client line, the first position kept.
TEST(CheckReport, OneLinePerNameThePatchReasonWins) {
    // The two l2.ini entries differ only in slashes and letter case and must count as one name;
    // a.unr appears twice with equal fields.
    const update::TextList items = {
        update::UpdateItem("system\\L2.ini", "1", "10"),
        update::UpdateItem("maps\\a.unr", "1", "5"),
        update::UpdateItem("System/l2.INI", "2", "12"),
        update::UpdateItem("maps\\a.unr", "1", "5"),
        update::UpdateItem("new.dat", "2", "1"),
    };
    // reasons is paired with items by index, one reason per entry.
    const std::vector<QueueReason> reasons = {QueueReason::Size, QueueReason::Missing,
                                              QueueReason::ReadOnlyRule, QueueReason::Checksum,
                                              QueueReason::Unreadable};
    // Expected: l2.ini keeps the first entry's place but takes the third entry's spelling and
    // reason, and the repeated a.unr keeps its first reason, Missing, not Checksum.
    const std::vector<Difference> d = Differences(items, reasons);
    std::vector<std::string> lines;
    for (const Difference& x : d)
        lines.push_back(DifferenceLine(x));
    EXPECT_EQ(lines, (std::vector<std::string>{"System/l2.INI\tread-only rule",
                                               "maps\\a.unr\tmissing", "new.dat\tunreadable"}));
    update::ScanSummary scan;
    scan.list_files = 9;
    scan.readonly_files = 2;
    // Three lines survive the merge: missing 1, read-only rule 1 and unreadable 1, so size and
    // checksum read 0; the entry and read-only counts come from scan as set.
    EXPECT_EQ(CheckSummaryLine(d, scan),
              "check: 3 to download (missing 1, size 0, checksum 0, read-only rule 1, "
              "unreadable 1), 9 entries compared, 2 read-only files left alone");
}

// The launcher always pauses after ending the clients; the updater only when
// it ended one.
TEST(UpdaterGameClients, PausesOnlyWhenAClientWasEnded) {
    // For 0, 1 and 3 ended clients the count is returned unchanged, and the injected sleep runs
    // once with shell::kKillSettleTime only when the count is not 0.
    for (const int ended : {0, 1, 3}) {
        std::vector<std::chrono::milliseconds> slept;
        // Both the ender and the sleeper are injected, so no real process is ended and no real
        // time passes.
        EXPECT_EQ(
            EndGameClientsBeforeUpdate([ended] { return ended; },
                                       [&](std::chrono::milliseconds ms) { slept.push_back(ms); }),
            ended);
        EXPECT_EQ(slept, ended == 0 ? std::vector<std::chrono::milliseconds>{}
                                    : std::vector{shell::kKillSettleTime})
            << ended;
    }
}

}  // namespace
}  // namespace kestrow::updater
