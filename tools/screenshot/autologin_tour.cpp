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

#include "tour.h"
#include "ui/autologin/tform4.h"
#include "ui/tform1.h"

namespace {

using kestrow::tour::Click;
using kestrow::tour::Save;
using kestrow::ui::TForm1;
using kestrow::ui::TForm4;

// The pointer on an empty part of the window (the right column, or the
// compact bar's gap before its Start button), so nothing is lit.
void Rest(QWidget& window) {
    QTest::mouseMove(window.windowHandle(), QPoint(597, std::min(300, window.height() - 4)));
}

void Type(QLineEdit* edit, const char* text) {
    edit->setFocus();
    QTest::keyClicks(edit, QString::fromUtf8(text));
}

}  // namespace

int main(int argc, char** argv) {
    // Qt's own file dialog, which the tour answers through its widgets (on
    // Windows the import would open Windows' own, which has none).
    QApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    QApplication application(argc, argv);
    const auto options =
        kestrow::tour::ParseOptions(argc, argv, {"--out", "--suffix", "--accounts"});
    if (!options)
        return 2;
    const std::string out = options->at("--out"), name = options->at("--suffix"),
                      accounts = options->at("--accounts");
    const std::unique_ptr<TForm1> launcher = kestrow::tour::OpenLauncherWindow(60);
    if (!launcher)
        return 1;
    TForm1& form = *launcher;
    form.CreateAutoLoginWindow();
    TForm4& window = *form.AutoLoginWindow();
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
        // Looked for among the windows: without a window manager the dialog
        // is not always the active modal widget.
        QFileDialog* dialog = nullptr;
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (auto* d = qobject_cast<QFileDialog*>(top); d && d->isVisible())
                dialog = d;
        }
        if (!dialog)
            return;
        chooser.stop();
        // Typed into its name field (a selected file would wait for its
        // folder to be read), then its Open button.
        if (auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
            name->setText(QString::fromStdString(accounts));
        static_cast<QDialog*>(dialog)->accept();  // as the Open button does
    });
    chooser.start(50);
    Click(window, window.DirSelect);
    chooser.stop();
    Rest(window);
    bool saved = Save(window, out + "/autologin-" + name + "-normal.png", 500);

    Click(window, window.ShowForm01);
    Rest(window);
    saved = saved && Save(window, out + "/autologin-" + name + "-compact.png", 500);
    Click(window, window.ShowForm01);
    Click(window, window.ShowForm02);
    Rest(window);
    saved = saved && Save(window, out + "/autologin-" + name + "-extended.png", 500);
    // Back to the normal layout, so the next run opens in it.
    Click(window, window.ShowForm01);

    window.close();
    form.close();
    form.EndThreadsForExit(std::chrono::steady_clock::now() + std::chrono::seconds(2));
    return saved ? 0 : 1;
}
