// Starting the client from a slot or from the imported list, the timer that
// gives the launch buttons back, and the import of an account list.
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QSignalBlocker>
#include <QStringList>

#include "autologin/autologin_texts.h"
#include "autologin/login_launch.h"
#include "core/launcher_state.h"
#include "core/status_texts.h"
#include "ui/autologin/tform4.h"

namespace kestrow::ui {
namespace {

// "Text files (*.txt)|*.txt|All files (*.*)|*.*" as Qt's name filters; "*.*"
// means every file, as on Windows, also one without an extension.
QStringList NameFilters(const char* filter) {
    const QStringList pieces = QString::fromUtf8(filter).split(QLatin1Char('|'));
    QStringList names;
    for (qsizetype i = 0; i + 1 < pieces.size(); i += 2) {
        QString name = pieces[i];
        names.push_back(name.replace(QStringLiteral("(*.*)"), QStringLiteral("(*)")));
    }
    return names;
}

}  // namespace

void TForm4::Button_StartClick(int n) {
    const Slot& slot = SlotControls(n);
    slot.Button_Start->setEnabled(false);
    StartAccount(slot.E_Account->text().toStdString(), slot.E_Password->text().toStdString());
    StartButtonTimer();
}

void TForm4::Button_DirSelectClick() {
    const int index = DirSelectBox01->currentIndex();
    if (index == -1)
        return;
    Button_DirSelect->setEnabled(false);
    const autologin::Credentials credentials = imported_.CredentialsOf(index);
    StartAccount(credentials.login, credentials.password);
    StartButtonTimer();
}

void TForm4::StartAccount(const std::string& account, const std::string& password) {
    const autologin::LoginOptions options{cbLobby->isChecked(), cbWorld->isChecked()};
    const std::string message = autologin::StartAccount(cbSelectAutoLogin->currentIndex(), account,
                                                        password, options, game_directory_);
    // Modal: the launch's timer starts once the player has closed it.
    if (!message.empty() && show_message_)
        show_message_(this, QString::fromStdString(message));
}

void TForm4::StartButtonTimer() {
    if (!Timer1->isActive())
        Timer1->start();
}

void TForm4::Timer1Timer() {
    Timer1->stop();
    // One control per tick: the first disabled slot button, in slot order.
    for (Slot& slot : slots_) {
        if (!slot.Button_Start->isEnabled()) {
            slot.Button_Start->setEnabled(true);
            return;
        }
    }
    if (!Button_DirSelect->isEnabled())
        Button_DirSelect->setEnabled(true);
}

void TForm4::FillSelector() {
    const QSignalBlocker quiet(DirSelectBox01);
    DirSelectBox01->clear();
    for (const std::string& item : imported_.Items())
        DirSelectBox01->addItem(QString::fromStdString(item));
    DirSelectBox01->setCurrentIndex(-1);
}

void TForm4::ReloadImportedList() {
    const int selection = imported_.ReloadChosenFile();
    FillSelector();
    if (imported_.Items().empty()) {
        Button_DirSelect->setEnabled(false);
        return;
    }
    DirSelect02->SetText(QString::fromStdString(core::Launcher().g_chosenDirectoryInfo));
    DirSelectBox01->setCurrentIndex(selection);
}

void TForm4::DirSelectBox01Change() {
    if (autologin::SelectImportedEntry(DirSelectBox01->currentIndex()) &&
        !Button_DirSelect->isEnabled()) {
        Button_DirSelect->setEnabled(true);
    }
}

void TForm4::ConfigureImportDialog(QFileDialog& dialog) const {
    dialog.setWindowTitle(QString::fromUtf8(autologin::ImportDialogTitle(core::getLanguage())));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // A name may be typed in, also of no file: the read then fails.
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters(NameFilters(autologin::kImportFilter));
    dialog.setDefaultSuffix(QString::fromLatin1(autologin::kImportDefaultExtension));
    // The list chosen last, where it still is; a path of another system (the
    // fresh profile's "C:\") names no place here and opens nowhere special.
    const QFileInfo last(QString::fromStdString(core::Launcher().g_chosenDirectoryInfo));
    if (!last.isAbsolute())
        return;
    if (last.isDir()) {
        dialog.setDirectory(last.absoluteFilePath());
    } else if (last.absoluteDir().exists()) {
        dialog.setDirectory(last.absolutePath());
        dialog.selectFile(last.fileName());
    }
}

void TForm4::DirSelectClick() {
    QFileDialog dialog(this);
    ConfigureImportDialog(dialog);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    // Qt's dialogs answer with slashes; the player sees, and the store keeps,
    // the path as the system writes it (backslashes on Windows).
    const QString path = QDir::toNativeSeparators(dialog.selectedFiles().first());
    DirSelect02->SetText(path);
    const autologin::ImportResult result = imported_.ImportChosenFile(path.toStdString());
    const auto message = [this, result] {
        if (show_message_)
            show_message_(this, QString::fromStdString(autologin::ImportMessage(result)));
    };
    switch (result) {
        case autologin::ImportResult::NotTxt:
            Button_DirSelect->setEnabled(false);
            FillSelector();
            message();
            break;
        case autologin::ImportResult::Unreadable:
            message();
            break;
        case autologin::ImportResult::Empty:
            FillSelector();
            Button_DirSelect->setEnabled(false);
            break;
        case autologin::ImportResult::Loaded:
            FillSelector();
            Button_DirSelect->setEnabled(true);
            DirSelectBox01->setCurrentIndex(0);
            break;
    }
}

}  // namespace kestrow::ui
