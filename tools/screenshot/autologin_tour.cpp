// Opens the auto-login window from the launcher's account button, fills a few
// slots and imports an account list as a player would (typing into the
// fields, choosing the file in the import dialog), and saves the window in
// each of its three layouts. The launcher is made exactly as kestrow-launcher
// makes it, in the working directory with the options address of the
// environment; the pictures come from the X screen.
//   kestrow_autologin_tour --out DIR --suffix NAME --accounts FILE
// writes DIR/autologin-NAME-normal.png, -compact.png and -extended.png.
#include <QApplication>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLineEdit>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/launcher/startup.h"
#include "ui/autologin/tform4.h"
#include "ui/skin_resources.h"
#include "ui/tform1.h"

namespace {

using kestrow::ui::TForm1;
using kestrow::ui::TForm4;

bool Save(QWidget& window, const std::string& path) {
    // Painted and on screen before the picture is taken.
    QTest::qWait(500);
    const QImage image = window.screen()->grabWindow(window.winId()).toImage();
    if (image.isNull() || !image.save(QString::fromStdString(path), "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return false;
    }
    std::printf("%s\n", path.c_str());
    return true;
}

void Click(QWidget& window, QWidget* control) {
    const QPoint at = control->mapTo(&window, control->rect().center());
    QTest::mouseMove(window.windowHandle(), at);
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, at);
}

// The pointer on an empty part of the window (the right column, or the
// compact bar's gap before its Start button), so nothing is lit.
void Rest(QWidget& window) {
    QTest::mouseMove(window.windowHandle(), QPoint(597, std::min(300, window.height() - 4)));
}

void Type(QLineEdit* edit, const char* text) {
    edit->setFocus();
    QTest::keyClicks(edit, QString::fromUtf8(text));
}

int Usage(const char* self) {
    std::fprintf(stderr, "usage: %s --out DIR --suffix NAME --accounts FILE\n", self);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    std::string out, name, accounts;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--out") == 0)
            out = argv[i + 1];
        else if (std::strcmp(argv[i], "--suffix") == 0)
            name = argv[i + 1];
        else if (std::strcmp(argv[i], "--accounts") == 0)
            accounts = argv[i + 1];
        else
            return Usage(argv[0]);
    }
    if (out.empty() || name.empty() || accounts.empty() || argc != 7)
        return Usage(argv[0]);
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        std::fprintf(stderr, "an X display is needed (DISPLAY)\n");
        return 1;
    }
    application.setWindowIcon(kestrow::ui::AppIcon());

    // Nothing leaves the window: no browser, no game client ended.
    kestrow::ui::WindowActions actions = kestrow::ui::ShellWindowActions();
    actions.open_link = [](const std::string&) {};
    actions.kill_game_processes = [] {};
    TForm1 form(actions);
    if (!kestrow::app::FormCreate(form)) {
        std::fprintf(stderr, "another launcher holds the instance lock\n");
        return 1;
    }
    form.CreateAutoLoginWindow();
    TForm4& window = *form.AutoLoginWindow();
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        form.move(screen->geometry().center() - form.rect().center() + QPoint(0, 60));
    form.show();
    if (!QTest::qWaitForWindowExposed(&form))
        return 1;
    Click(form, form.AUTOLOGIN_BUTTON);
    if (!QTest::qWaitForWindowExposed(&window)) {
        std::fprintf(stderr, "the account button opened no window\n");
        return 1;
    }

    struct Account {
        const char *login, *password, *comment;
    };
    const Account filled[] = {
        {"stormrider", "kX9#mw2q", "Main: Elven Elder"},
        {"stormrider2", "p4ss-word", "Spoiler"},
        {"ironbank", "Vault_77", "Warehouse"},
        {"nightowl", "", "password to come"},
        {"", "", ""},
        {"quietfox", "fox&hound", ""},
    };
    for (int n = 1; n <= static_cast<int>(std::size(filled)); ++n) {
        const TForm4::Slot& slot = window.SlotControls(n);
        Type(slot.E_Account, filled[n - 1].login);
        Type(slot.E_Password, filled[n - 1].password);
        Type(slot.E_Comment, filled[n - 1].comment);
    }
    window.setFocus();

    // The import dialog: the account list chosen from inside its own loop.
    QTimer chooser;
    QObject::connect(&chooser, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible())
            return;
        chooser.stop();
        dialog->selectFile(QString::fromStdString(accounts));
        static_cast<QDialog*>(dialog)->accept();  // as the Open button does
    });
    chooser.start(50);
    Click(window, window.DirSelect);
    chooser.stop();
    Rest(window);
    bool saved = Save(window, out + "/autologin-" + name + "-normal.png");

    Click(window, window.ShowForm01);
    Rest(window);
    saved = saved && Save(window, out + "/autologin-" + name + "-compact.png");
    Click(window, window.ShowForm01);
    Click(window, window.ShowForm02);
    Rest(window);
    saved = saved && Save(window, out + "/autologin-" + name + "-extended.png");
    // Back to the normal layout, so the next run opens in it.
    Click(window, window.ShowForm01);

    window.close();
    form.close();
    form.EndThreadsForExit(std::chrono::steady_clock::now() + std::chrono::seconds(2));
    return saved ? 0 : 1;
}
