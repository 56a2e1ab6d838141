#pragma once
// The main window and the auto-login window as the launcher makes them, for a
// user of their own (settings store, temporary folder, game directory), on
// the offscreen platform; the client a launch starts is a stand-in that
// records its argv and working directory; links and modal boxes are caught.

#include <gtest/gtest.h>

#include <QPoint>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/isolated_env.h"
#include "platform/process_record.h"
#include "ui/autologin/tform4.h"
#include "ui/tform1.h"

namespace kestrow::ui::test {

inline constexpr char kAbsent[] = "<absent>";

class AutoLoginWindowTest : public ::testing::Test {
  protected:
    AutoLoginWindowTest();
    ~AutoLoginWindowTest() override;

    // Makes both windows (the store as the test left it) and shows the main
    // one at main_at; the auto-login window is made as at start-up.
    void MakeWindows(QPoint main_at = {100, 100});
    TForm4& W() { return *form->AutoLoginWindow(); }
    core::LauncherState& State() { return form->State(); }

    // The account button of the main window; true once the window shows.
    bool Open();
    // A left click at the centre of a control, through its window.
    static void Click(QWidget* control);
    static void Hover(QWidget* control);
    void HoverNothing();

    // Section Information / Settings of the store; kAbsent when missing.
    static std::string Info(const std::string& name);
    static std::string Setting(const std::string& name);
    static void SetInfo(const std::string& name, const std::string& value);
    static void SetSetting(const std::string& name, const std::string& value);
    // Key Account<k> of option.ini; kAbsent when missing.
    static std::string Option(int k);
    // A client executable of the game directory, e.g. "system/l2.exe".
    void MakeClient(const std::string& relative);
    std::string Game(const std::string& relative = {}) const { return game + relative; }
    // The started client's record, if one comes within a few seconds.
    std::optional<kestrow::test::ProcessRecord> Started();
    bool NothingStarted() const;

    // Runs open; each modal window that shows meanwhile is handed, from
    // inside its own loop, to the next of answers (which closes it). Returns
    // how many were answered.
    static int WhileModal(const std::function<void()>& open,
                          std::vector<std::function<void(QWidget*)>> answers);
    // The text of the message box that the call shows, closed with OK; empty
    // when none shows.
    static QString MessageOf(const std::function<void()>& call);
    // The text of a message box, which is closed with OK.
    static QString CloseMessage(QWidget* modal);
    static bool PumpUntil(const std::function<bool()>& done, int timeout_ms = 10000);

    kestrow::test::IsolatedUser user;
    std::string game = user.File("game/");
    std::string record = user.File("record");
    kestrow::test::ScopedEnvVar locale{"LC_ALL", "C.UTF-8"};
    kestrow::test::ScopedEnvVar record_env{"KESTROW_TEST_RECORD", record};
    kestrow::test::ScopedEnvVar wine{"KESTROW_WINE",
                                     "\"" KESTROW_TEST_HELPER "\" record --wine-stand-in"};
    std::vector<std::string> links;
    std::unique_ptr<TForm1> form;
};

// The opacity an image is heading for: the fade's end when one runs.
double Target(SkinImage* image);

}  // namespace kestrow::ui::test
