/*
 * Builds the launcher's main window and its auto-login window for each test, against a settings
 * store opened in the constructor and closed in the destructor after the window is gone. The
 * helpers drive the windows through QTest mouse events sent to each control's top-level QWindow.
 * They also read and write the Information and Settings sections and option.ini. Modal boxes are
 * answered by a timer that polls while the call that opened them runs its own event loop. A
 * launched client is detected through the record file whose path the fixture puts in
 * KESTROW_TEST_RECORD.
 */
#include "autologin_window_fixture.h"

#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <filesystem>

#include "autologin/account_slots.h"
#include "client_stand_in.h"
#include "core/status_texts.h"
#include "platform/env.h"
#include "platform/private_profile.h"
#include "shell/local_settings.h"
#include "support/temp_dir.h"
#include "ui/qt_environment.h"

namespace kestrow::ui::test {
namespace {

// Closing the auto-login window must not end the test program.
[[maybe_unused]] auto* const kQt = ::testing::AddGlobalTestEnvironment(
    new kestrow::test::QtEnvironment("ui_autologin_tests", /*keep_running=*/true));

// Maps a control's centre into its top-level window's coordinates, because the QTest events here
// go to the QWindow, not to the widget.
QPoint InWindow(QWidget* control) {
    return control->mapTo(control->window(), control->rect().center());
}

}  // namespace

AutoLoginWindowTest::AutoLoginWindowTest() {
    std::filesystem::create_directories(game);
    shell::OpenSettingsStore();
}

AutoLoginWindowTest::~AutoLoginWindowTest() {
    // The windows are destroyed first, while the store they read and write is still open.
    form.reset();
    shell::CloseSettingsStore();
}

void AutoLoginWindowTest::MakeWindows(QPoint main_at) {
    WindowActions actions;
    actions.open_link = [this](const std::string& link) { links.push_back(link); };
    form = std::make_unique<TForm1>(actions);
    form->SetGameDirectory(game);
    // Set before the local settings are read and the controls initialised.
    State().g_UserTemp = platform::TempPath();
    // The start-up read of the auto-login fields and the language, as the
    // launcher's creation makes it, then the auto-login window.
    const shell::LocalSettings local = shell::LoadLocalSettings();
    form->setLanguage(local.language);
    form->InitControls();
    form->RestoreSelectedPatch(shell::StoredPatchIndex());
    form->CreateAutoLoginWindow();
    form->move(main_at);
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    // Puts the pointer inside the shown main window before any test moves it.
    QTest::mouseMove(form->windowHandle(), QPoint(1, 1));
    QTest::mouseMove(form->windowHandle(), QPoint(200, 100));
}

bool AutoLoginWindowTest::Open() {
    // Opens through the main window's account button as a player would, then waits until the
    // auto-login window is exposed; false if it never is within QTest's default wait.
    Click(form->AUTOLOGIN_BUTTON);
    return QTest::qWaitForWindowExposed(&W());
}

void AutoLoginWindowTest::Click(QWidget* control) {
    QWindow* window = control->window()->windowHandle();
    QTest::mouseMove(window, InWindow(control));
    QTest::mouseClick(window, Qt::LeftButton, {}, InWindow(control));
}

void AutoLoginWindowTest::Hover(QWidget* control) {
    QTest::mouseMove(control->window()->windowHandle(), InWindow(control));
}

void AutoLoginWindowTest::HoverNothing() {
    // The right column between the options and the close button.
    QTest::mouseMove(W().windowHandle(), QPoint(620, 250));
}

std::string AutoLoginWindowTest::Info(const std::string& name) {
    return shell::ReadSettingText(shell::kSectionInformation, name, kAbsent);
}

std::string AutoLoginWindowTest::Setting(const std::string& name) {
    return shell::ReadSettingText(shell::kSectionSettings, name, kAbsent);
}

void AutoLoginWindowTest::SetInfo(const std::string& name, const std::string& value) {
    shell::WriteSettingText(shell::kSectionInformation, name, value);
}

void AutoLoginWindowTest::SetSetting(const std::string& name, const std::string& value) {
    shell::WriteSettingText(shell::kSectionSettings, name, value);
}

std::string AutoLoginWindowTest::Option(int k) {
    return platform::ReadProfileString(autologin::kAccountSection, autologin::ProfileKey(k),
                                       kAbsent, autologin::OptionIniPath());
}

void AutoLoginWindowTest::MakeClient(const std::string& relative) {
    InstallClient(Game(relative));
}

std::optional<kestrow::test::ProcessRecord> AutoLoginWindowTest::Started() {
    return kestrow::test::AwaitProcessRecord(record);
}

bool AutoLoginWindowTest::NothingStarted() const {
    // A started stand-in writes its record at once; give it a moment.
    QTest::qWait(300);
    // No record file means no client reached its start.
    return !std::filesystem::exists(record);
}

int AutoLoginWindowTest::WhileModal(const std::function<void()>& open,
                                    std::vector<std::function<void(QWidget*)>> answers) {
    // answered indexes the next answer. last keeps the modal already handed over, because the
    // timer fires every 20 ms while that modal is still open and it must not get a second answer.
    std::size_t answered = 0;
    QWidget* last = nullptr;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        // Ticks with no visible modal, with the one already answered, or with no answers left do
        // nothing; further modals are not touched.
        if (!modal || !modal->isVisible() || modal == last || answered == answers.size())
            return;
        last = modal;
        answers[answered++](modal);
    });
    poll.start(20);
    // open runs while the timer is active, so each answer runs from inside whatever modal loop
    // open enters. For example, MessageOf with one answer gets 0 back and an empty text when no
    // box showed.
    open();
    poll.stop();
    return static_cast<int>(answered);
}

QString AutoLoginWindowTest::CloseMessage(QWidget* modal) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    // Any other modal is recorded as a test failure and closed, so a wrong window does not hold
    // the test up.
    if (!box) {
        ADD_FAILURE() << "not a message box: " << modal->metaObject()->className();
        modal->close();
        return {};
    }
    const QString text = box->text();
    // Clicking OK ends the box's own loop, which lets WhileModal's open return.
    box->button(QMessageBox::Ok)->click();
    return text;
}

QString AutoLoginWindowTest::MessageOf(const std::function<void()>& call) {
    QString text;
    WhileModal(call, {[&](QWidget* modal) { text = CloseMessage(modal); }});
    return text;
}

bool AutoLoginWindowTest::PumpUntil(const std::function<bool()>& done, int timeout_ms) {
    return QTest::qWaitFor(done, timeout_ms);
}

// While a fade runs, its end value is the opacity being approached; otherwise the current opacity
// is already the final one. Tests can therefore check a hover without waiting out the animation.
double Target(SkinImage* image) {
    QPropertyAnimation& fade = image->Fade();
    return fade.state() == QAbstractAnimation::Running ? fade.endValue().toDouble()
                                                       : image->Opacity();
}

}  // namespace kestrow::ui::test
