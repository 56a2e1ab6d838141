// kestrow-launcher's window as Windows sees it: a borderless 655x420 window
// cut to the skin's rounded outline, and a second start that only shows the
// message and never reaches the service.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "launcher_process.h"
#include "support/fault_server.h"
#include "support/temp_dir.h"
#include "support/wait_for.h"
#include "top_window.h"

namespace kestrow {
namespace {

namespace fs = std::filesystem;
using test::WaitFor;

class LauncherWindow : public ::testing::Test {
  protected:
    LauncherWindow() { fs::create_directories(game); }

    // Both options addresses answer 404: the window shows at once.
    test::ChildProcess Start(const std::string& log) {
        test::LauncherStart s = test::LauncherStartIn(dir, KESTROW_LAUNCHER_PATH, game,
                                                      server.Url("/_files/options.xml"));
        s.stderr_path = dir.File(log);
        return test::StartLauncher(s);
    }
    int OptionsRequests() const {
        int n = 0;
        for (const auto& r : server.Received())
            n += r.target.starts_with("/_files/options.xml");
        return n;
    }
    // The launcher's main window: the one of the skin's size.
    static HWND MainWindowOf(const test::ChildProcess& p) {
        HWND main = nullptr;
        WaitFor(
            [&] {
                for (HWND w : test::VisibleWindowsOf(p.Pid())) {
                    RECT r{};
                    ::GetWindowRect(w, &r);
                    if (r.right - r.left == 655 && r.bottom - r.top == 420)
                        main = w;
                }
                return main != nullptr;
            },
            std::chrono::seconds(60));
        return main;
    }

    test::TempDir dir;
    test::FaultServer server;
    std::string game = dir.File("game");
};

TEST_F(LauncherWindow, IsBorderlessAt655x420CutToItsRoundedShape) {
    test::ChildProcess launcher = Start("stderr.txt");
    const HWND window = MainWindowOf(launcher);
    ASSERT_NE(window, nullptr) << test::ReadFile(dir.File("stderr.txt"));

    const LONG style = ::GetWindowLongW(window, GWL_STYLE);
    EXPECT_EQ(style & WS_CAPTION, 0) << std::hex << style;
    EXPECT_EQ(style & WS_THICKFRAME, 0) << std::hex << style;
    RECT client{};
    ::GetClientRect(window, &client);
    EXPECT_EQ(client.right, 655);
    EXPECT_EQ(client.bottom, 420);
    wchar_t title[64] = {};
    ::GetWindowTextW(window, title, 64);
    EXPECT_EQ(std::wstring(title), L"Updater Brenholt");

    // The window's region is the skin's outline: the corners are cut away.
    HRGN region = ::CreateRectRgn(0, 0, 0, 0);
    ASSERT_EQ(::GetWindowRgn(window, region), COMPLEXREGION);
    EXPECT_FALSE(::PtInRegion(region, 0, 0));
    EXPECT_FALSE(::PtInRegion(region, 654, 419));
    EXPECT_TRUE(::PtInRegion(region, 327, 210));
    ::DeleteObject(region);

    ASSERT_TRUE(test::RequestClose(launcher));
    ASSERT_TRUE(WaitFor([&] { return !launcher.Running(); }, std::chrono::seconds(20)));
    EXPECT_EQ(launcher.Wait(), 0) << test::ReadFile(dir.File("stderr.txt"));
}

// The second start shows "Программа уже запущена!" in a box of its own and ends
// when that is closed; it never asks the service, and the first goes on.
TEST_F(LauncherWindow, ASecondStartOnlyShowsItsMessage) {
    test::ChildProcess first = Start("first.txt");
    ASSERT_NE(MainWindowOf(first), nullptr) << test::ReadFile(dir.File("first.txt"));
    const int requests = OptionsRequests();

    test::ChildProcess second = Start("second.txt");
    const HWND box = test::AwaitVisibleWindow(second.Pid(), std::chrono::seconds(60));
    ASSERT_NE(box, nullptr) << test::ReadFile(dir.File("second.txt"));
    wchar_t title[64] = {};
    ::GetWindowTextW(box, title, 64);
    EXPECT_EQ(std::wstring(title), L"Updater Brenholt");
    RECT r{};
    ::GetWindowRect(box, &r);
    EXPECT_LT(r.right - r.left, 655) << "the main window showed instead of the message";

    ASSERT_TRUE(test::RequestClose(second));
    ASSERT_TRUE(WaitFor([&] { return !second.Running(); }, std::chrono::seconds(20)));
    EXPECT_EQ(second.Wait(), 0) << test::ReadFile(dir.File("second.txt"));
    EXPECT_EQ(OptionsRequests(), requests);
    EXPECT_TRUE(first.Running());
}

}  // namespace
}  // namespace kestrow
