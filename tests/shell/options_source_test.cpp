/*
 * Tests how the shell locates and reloads its options file. DefaultOptionsSource starts from
 * built-in primary and fallback URLs, each replaced by its environment variable when that is set
 * and non-empty, with fixed timeouts and a fixed size limit; ScopedEnv sets those variables for
 * one case and restores them afterwards. The InstallShellHooks tests run against a FaultServer:
 * the reloadOptions hook fetches the primary URL with the state's UnixTime as the query, falls
 * back when the primary fails, and fills the launcher state. ThreadedWindow runs window calls on a
 * thread of its own and reads the same state fields between calls, so a reload made from another
 * thread overlaps those reads.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "core/launcher_state.h"
#include "core/null_window_port.h"
#include "core/window_port.h"
#include "platform/env.h"
#include "shell/exe_version.h"
#include "shell/options_source.h"
#include "shell/shell_hooks.h"
#include "support/fault_server.h"

namespace kestrow::shell {
namespace {

// Sets (or, with nullopt, removes) an environment variable for a scope.
class ScopedEnv {
  public:
    // Records the old value before changing it, so the destructor can restore it; an unset
    // variable is recorded as nullopt and is removed again on restore.
    ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
        if (const char* old = std::getenv(name))
            old_ = old;
        platform::SetEnv(name, value);
    }
    ~ScopedEnv() { platform::SetEnv(name_, old_); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

  private:
    const char* name_;
    std::optional<std::string> old_;
};

TEST(DefaultOptionsSource, BuildSettingsReplacedByTheEnvironment) {
    struct Case {
        const char* name;
        std::optional<std::string> primary_env, fallback_env;
        std::string primary, fallback;
    };
    const Case cases[] = {
        {"unset", std::nullopt, std::nullopt, BUILT_IN_OPTIONS_URL, BUILT_IN_OPTIONS_FALLBACK_URL},
        {"empty", "", "", BUILT_IN_OPTIONS_URL, BUILT_IN_OPTIONS_FALLBACK_URL},
        {"both set", "http://127.0.0.1:1/a.xml", "http://127.0.0.1:2/b.xml",
         "http://127.0.0.1:1/a.xml", "http://127.0.0.1:2/b.xml"},
        {"fallback only", std::nullopt, "http://127.0.0.1:2/b.xml", BUILT_IN_OPTIONS_URL,
         "http://127.0.0.1:2/b.xml"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared inside the loop, so each case's variables are restored before the next case
        // sets its own.
        ScopedEnv primary("KESTROW_OPTIONS_URL", c.primary_env);
        ScopedEnv fallback("KESTROW_OPTIONS_FALLBACK_URL", c.fallback_env);
        const OptionsSource source = DefaultOptionsSource();
        EXPECT_EQ(source.primary_url, c.primary);
        EXPECT_EQ(source.fallback_url, c.fallback);
        EXPECT_EQ(source.connect_timeout_ms, 10000);
        EXPECT_EQ(source.read_timeout_ms, 30000);
        EXPECT_EQ(source.max_fetch_ms, 10000);
        // 4 << 20 is 4 MiB.
        EXPECT_EQ(source.max_bytes, 4 << 20);
    }
}

TEST(InstallShellHooks, ReloadOptionsLoadsFromTheConfiguredAddresses) {
    test::FaultServer server;
    server.On("/fallback.xml", test::FaultReply::Ok("<o><version>9.9</version></o>"));
    // The server has no answer for /missing.xml, so it replies 404 and the reload must use the
    // fallback.
    ScopedEnv primary("KESTROW_OPTIONS_URL", server.Url("/missing.xml"));
    ScopedEnv fallback("KESTROW_OPTIONS_FALLBACK_URL", server.Url("/fallback.xml"));
    core::ScopedLauncherState state;
    state->UnixTime = 42;

    InstallShellHooks(*state);
    ASSERT_TRUE(state->reloadOptions);
    state->reloadOptions();

    // Expected to be 1 here, where the primary answered 404 and the fallback served the options.
    EXPECT_EQ(state->g_ErrorConnect, 1);
    EXPECT_EQ(state->g_Version, "9.9");
    ASSERT_FALSE(server.Received().empty());
    // The first request goes to the primary, with UnixTime 42 appended as the query.
    EXPECT_EQ(server.Received().front().target, "/missing.xml?42");
    const std::string exe = platform::ExecutablePath();
    // The expected name is the text after the last slash or backslash; with neither, npos + 1
    // wraps to 0 and the whole path is kept.
    EXPECT_EQ(state->g_NameExeFile, exe.substr(exe.find_last_of("/\\") + 1));
    EXPECT_EQ(state->g_CurrentVersion, GetVersionEXE(exe));
}

// A window whose calls run on a thread of its own, as the real window's do,
// and which reads the launcher state between calls, as the real window does
// when the player clicks a link or switches the language.
class ThreadedWindow final : public core::NullWindowPort {
  public:
    // The thread starts in the initializer; thread_ is declared last, so the mutex, condition
    // variable and counter already exist when Serve first runs.
    ThreadedWindow() : thread_([this](std::stop_token stop) { Serve(stop); }) {}
    // Publishes the call and blocks until Serve has run it and cleared call_; the wait releases
    // the mutex, so Serve can take it.
    void RunOnWindowThread(const std::function<void()>& call) override {
        std::unique_lock lock(mutex_);
        call_ = &call;
        cv_.wait(lock, [this] { return call_ == nullptr; });
    }
    std::size_t Reads() const { return reads_.load(); }

  private:
    // Runs a pending call while holding the mutex, then loops straight back; otherwise it reads
    // launcher state without the mutex, as the real window does between calls.
    void Serve(std::stop_token stop) {
        while (!stop.stop_requested()) {
            {
                const std::lock_guard lock(mutex_);
                if (call_) {
                    (*call_)();
                    call_ = nullptr;
                    cv_.notify_all();
                    continue;
                }
            }
            const core::LauncherState& state = core::Launcher();
            const std::string seen = state.g_URL + state.g_ChangeLogs + state.g_Version;
            const int read_only = state.g_nFilesOnlyRead;
            // Folds what was read into reads_, so the reads have an effect and Reads() shows that
            // the loop has run.
            reads_ += seen.size() + static_cast<std::size_t>(read_only >= 0) + state.g_IsBlock;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    }

    std::mutex mutex_;
    std::condition_variable cv_;
    const std::function<void()>* call_ = nullptr;
    std::atomic<std::size_t> reads_{0};
    std::jthread thread_;  // last: stopped first
};

// The run reloads the options on its own thread when both addresses failed at
// start, and counts read-only files, while the window reads the same fields:
// what the reload reads is written on the window's thread.
TEST(InstallShellHooks, ReloadOnTheRunThreadWritesOnTheWindowThread) {
    test::FaultServer server;
    server.On("/options.xml",
              test::FaultReply::Ok("<o><site>http://site.example/</site><version>2.0</version>"
                                   "<changelogs>http://log.example/c.txt</changelogs>"
                                   "<block_update>true</block_update></o>"));
    ScopedEnv primary("KESTROW_OPTIONS_URL", server.Url("/options.xml"));
    ScopedEnv fallback("KESTROW_OPTIONS_FALLBACK_URL", server.Url("/options.xml"));
    core::ScopedLauncherState state;
    state->UnixTime = 7;
    state->g_ErrorConnect = 2;
    InstallShellHooks(*state);
    ThreadedWindow window;
    const core::ScopedWindow scope(window);
    // Waits for at least one read, so the reloads below overlap the window thread's reads.
    while (window.Reads() == 0)
        std::this_thread::yield();

    // Three reloads, each followed by an increment of g_nFilesOnlyRead, while the window thread
    // keeps reading both.
    std::jthread run([&] {
        for (int i = 0; i < 3; ++i) {
            state->reloadOptions();
            ++state->g_nFilesOnlyRead;
        }
    });
    run.join();

    // A successful reload resets g_ErrorConnect from 2 to 0.
    EXPECT_EQ(state->g_ErrorConnect, 0);
    EXPECT_EQ(state->g_URL, "http://site.example/");
    // The change-log address gets "?7" from UnixTime appended, while the site address stays as
    // served.
    EXPECT_EQ(state->g_ChangeLogs, "http://log.example/c.txt?7");
    EXPECT_TRUE(state->g_IsBlock);
    EXPECT_EQ(state->g_nFilesOnlyRead.load(), 3);
}

}  // namespace
}  // namespace kestrow::shell
