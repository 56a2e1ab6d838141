/*
 * Tests KillGameProcesses with copies of a helper program under several file names, each started
 * with the argument sleep so it keeps running. An injected sleep function records each pause the
 * kill asks for.
 */
#include <signal.h>

#include <gtest/gtest.h>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/isolated_env.h"
#include "shell/game_processes.h"
#include "support/child_process.h"

namespace kestrow::shell {
namespace {

namespace fs = std::filesystem;

// A client left running is ended here by SIGTERM; SIGKILL follows only after
// this long, so a slow machine never turns its status into SIGKILL's.
constexpr int kStopGraceMs = 60000;

TEST(KillGameProcesses, EndsBothClientNamesInAnyCaseThenWaitsASecond) {
    kestrow::test::IsolatedUser user;
    struct Case {
        const char* file;
        bool ends;
    };
    const Case cases[] = {{"l2.EXE", true}, {"L2.bin", true}, {"l2.BIN", true}, {"L2.dat", false}};
    std::vector<std::unique_ptr<kestrow::test::ChildProcess>> clients;
    for (const Case& c : cases) {
        const std::string dir = user.File("c" + std::to_string(clients.size()));
        fs::create_directories(dir);
        fs::copy_file(KESTROW_TEST_HELPER, dir + "/" + c.file);
        clients.push_back(std::make_unique<kestrow::test::ChildProcess>(
            dir + "/" + c.file, std::vector<std::string>{"sleep"}));
        std::string line;
        // The helper prints a line once running, and waiting up to 60 s for it makes sure every
        // process exists before the kill.
        ASSERT_TRUE(clients.back()->ReadLine(line, 60000));
    }
    std::vector<std::chrono::milliseconds> slept;
    KillGameProcesses([&](std::chrono::milliseconds ms) { slept.push_back(ms); });
    EXPECT_EQ(slept, std::vector<std::chrono::milliseconds>{std::chrono::milliseconds(1000)});
    for (std::size_t i = 0; i < clients.size(); ++i) {
        const int status = cases[i].ends ? clients[i]->Wait() : clients[i]->Stop(kStopGraceMs);
        // Copies named l2 with .exe or .bin in any letter case are killed and exit with 128 plus
        // SIGKILL. L2.dat survives and is ended by the test's own SIGTERM.
        EXPECT_EQ(status, cases[i].ends ? 128 + SIGKILL : 128 + SIGTERM) << cases[i].file;
    }
}

}  // namespace
}  // namespace kestrow::shell
