// What the window's creation and every showing read and write: the options,
// the patch variant, the slots with their launch buttons and passwords, and
// the imported account list with its dialog.
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QListView>
#include <QTest>
#include <filesystem>
#include <optional>

#include "autologin_window_fixture.h"
#include "support/temp_dir.h"

namespace kestrow::ui::test {
namespace {

TEST_F(AutoLoginWindowTest, CreationSetsTheOptionsFromTheStoreWithTheirChangeHandling) {
    struct Case {
        std::string lobby, world, new_patch;  // stored; kAbsent: none
        bool lobby_on, world_on, world_enabled, new_patch_on;
        std::string world_after;  // EnterWorld in the store afterwards
    };
    // With nothing stored, lobby and world come up on, new patch off, and EnterWorld is not
    // written.
    const Case cases[] = {
        {kAbsent, kAbsent, kAbsent, true, true, true, false, kAbsent},
        {"1", "0", "1", true, false, true, true, "0"},
        // Lobby off: World ends disabled and unchecked, and is stored so.
        {"0", "1", "0", false, false, false, false, "0"},
        {"0", kAbsent, kAbsent, false, false, false, false, "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lobby + "/" + c.world + "/" + c.new_patch);
        for (const auto& [name, value] : {std::pair{"EnterLobby", c.lobby},
                                          {"EnterWorld", c.world},
                                          {"NewPatch", c.new_patch}}) {
            // Only present values are written, so kAbsent leaves the key missing for the window's
            // defaults to apply.
            if (value != kAbsent)
                SetInfo(name, value);
        }
        MakeWindows();
        EXPECT_EQ(W().cbLobby->isChecked(), c.lobby_on);
        EXPECT_EQ(W().cbWorld->isChecked(), c.world_on);
        EXPECT_EQ(W().cbWorld->isEnabled(), c.world_enabled);
        EXPECT_EQ(W().cbNewPatch->isChecked(), c.new_patch_on);
        // In these cases EnterWorld is written as "0" exactly when Lobby is off; with Lobby on it
        // stays as stored, or missing.
        EXPECT_EQ(Info("EnterWorld"), c.world_after);
        EXPECT_EQ(Info("EnterLobby"), c.lobby);  // only read
        ASSERT_TRUE(Open());
        // NewPatch is read and stored, but its checkbox is hidden once the window shows.
        EXPECT_FALSE(W().cbNewPatch->isVisible());
        form.reset();
        // Deleting the store file gives the next case a store with none of the previous case's
        // keys.
        std::filesystem::remove(user.StoreFile());
    }
}

TEST_F(AutoLoginWindowTest, LobbyOffTakesTheWorldWithItAndEveryChangeIsStored) {
    MakeWindows();
    ASSERT_TRUE(Open());
    Click(W().cbWorld);
    // Each click on World stores its new state at once.
    EXPECT_EQ(Info("EnterWorld"), "0");
    Click(W().cbWorld);
    EXPECT_EQ(Info("EnterWorld"), "1");
    // Turning Lobby off unchecks and disables World and stores both options as "0".
    Click(W().cbLobby);
    EXPECT_FALSE(W().cbWorld->isEnabled());
    EXPECT_FALSE(W().cbWorld->isChecked());
    EXPECT_EQ(Info("EnterLobby"), "0");
    EXPECT_EQ(Info("EnterWorld"), "0");
    // Turning Lobby back on re-enables World but leaves it unchecked, with EnterWorld still "0".
    Click(W().cbLobby);
    EXPECT_TRUE(W().cbWorld->isEnabled());
    EXPECT_FALSE(W().cbWorld->isChecked());
    EXPECT_EQ(Info("EnterLobby"), "1");
    // Setting the hidden box programmatically still stores NewPatch.
    W().cbNewPatch->setChecked(true);
    EXPECT_EQ(Info("NewPatch"), "1");
}

TEST_F(AutoLoginWindowTest, ThePatchVariantFollowsTheStoreAndLeadsTheMainWindowsList) {
    struct Case {
        int language;
        std::string stored;
        int index;
        const char *first, *second;
    };
    const Case cases[] = {
        {0, "1", 1, "Новый патч IL", "Старый патч IL"},
        {1, "5", 0, "New Patch IL", "Old Patch IL"},  // not 0 or 1: 0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        SetSetting("Language", std::to_string(c.language));
        SetSetting("SelectPatch", c.stored);
        MakeWindows();
        ASSERT_TRUE(Open());
        EXPECT_EQ(W().cbSelectAutoLogin->itemText(0).toStdString(), c.first);
        EXPECT_EQ(W().cbSelectAutoLogin->itemText(1).toStdString(), c.second);
        EXPECT_EQ(W().cbSelectAutoLogin->currentIndex(), c.index);
        // Changing the variant here stores SelectPatch and moves the main window's cbSelectPatch
        // to the same index at once.
        W().cbSelectAutoLogin->setCurrentIndex(1 - c.index);
        EXPECT_EQ(Setting("SelectPatch"), std::to_string(1 - c.index));
        EXPECT_EQ(form->cbSelectPatch->currentIndex(), 1 - c.index);
        Click(W().Button_Close);
        // The main window's choice is the next showing's.
        form->cbSelectPatch->setCurrentIndex(c.index);
        // The main window's change handler is called directly after its index is set; the next
        // showing must take that choice.
        form->cbSelectPatchChange();
        ASSERT_TRUE(Open());
        EXPECT_EQ(W().cbSelectAutoLogin->currentIndex(), c.index);
        form.reset();
    }
}

TEST_F(AutoLoginWindowTest, ShowingLoadsTheSlotsMasksThePasswordsAndEnablesUsableSlots) {
    struct Stored {
        int n;
        const char *account, *password, *comment;
        bool usable;
        std::string option;
    };
    // Only slots with both an account and a password are usable. The option.ini mirror, at key n -
    // 1, joins account, comment and password with ";" and leaves out an empty comment. The mirror
    // is empty when the password is missing and absent when the account is.
    const Stored stored[] = {
        {1, "alice", "pw1", "main", true, "alice;main;pw1"},
        {2, "bob", "", "no password", false, ""},
        {3, "", "pw3", "", false, kAbsent},
        {7, "carol", "pw 7", "", true, "carol;pw 7"},
        {20, "last", "pw20", "x", true, "last;x;pw20"},
    };
    for (const Stored& s : stored) {
        const std::string nn = (s.n < 10 ? "0" : "") + std::to_string(s.n);
        SetInfo("Account_" + nn, s.account);
        SetInfo("Password_" + nn, s.password);
        SetInfo("Comment_" + nn, s.comment);
    }
    MakeWindows();
    ASSERT_TRUE(Open());
    for (const Stored& s : stored) {
        SCOPED_TRACE(s.n);
        const TForm4::Slot& slot = W().SlotControls(s.n);
        EXPECT_EQ(slot.E_Account->text().toStdString(), s.account);
        EXPECT_EQ(slot.E_Password->text().toStdString(), s.password);
        EXPECT_EQ(slot.E_Comment->text().toStdString(), s.comment);
        EXPECT_EQ(slot.Button_Start->isEnabled(), s.usable);
        EXPECT_EQ(Option(s.n - 1), s.option);
    }
    // Slot 4 has nothing stored, so its button is off as well.
    EXPECT_FALSE(W().SlotControls(4).Button_Start->isEnabled());
    EXPECT_EQ(W().Button_Password->text(), "UnHIDE");
    // Every slot's password starts masked, whatever the slot holds.
    for (int n = 1; n <= 20; ++n)
        EXPECT_EQ(W().SlotControls(n).E_Password->echoMode(), QLineEdit::Password) << n;

    Click(W().Button_Password);
    EXPECT_EQ(W().Button_Password->text(), "HIDE");
    // One click shows all passwords; slot 20 stands for them.
    EXPECT_EQ(W().SlotControls(20).E_Password->echoMode(), QLineEdit::Normal);
    Click(W().Button_Password);
    EXPECT_EQ(W().Button_Password->text(), "UnHIDE");
    EXPECT_EQ(W().SlotControls(20).E_Password->echoMode(), QLineEdit::Password);
    // After this third click the passwords are shown again.
    Click(W().Button_Password);

    // Typing makes slot 2 usable at once: store, mirror and button.
    QTest::keyClicks(W().SlotControls(2).E_Password, "s3");
    // Password_02 holds the whole typed text, and option.ini key 1 now joins bob's account,
    // comment and new password.
    EXPECT_EQ(Info("Password_02"), "s3");
    EXPECT_EQ(Option(1), "bob;no password;s3");
    EXPECT_TRUE(W().SlotControls(2).Button_Start->isEnabled());

    // The next showing starts masked, and loads unchanged texts without any
    // change handling: the mirror, gone meanwhile, is not written again.
    Click(W().Button_Close);
    std::filesystem::remove(autologin::OptionIniPath());
    SetInfo("Comment_07", "changed");
    ASSERT_TRUE(Open());
    EXPECT_EQ(W().Button_Password->text(), "UnHIDE");
    EXPECT_EQ(W().SlotControls(1).E_Password->echoMode(), QLineEdit::Password);
    // Slot 1's texts were unchanged, so its mirror key stays missing.
    EXPECT_EQ(Option(0), kAbsent);
    EXPECT_EQ(Option(6), "carol;changed;pw 7");  // the one text that changed
}

class ImportTest : public AutoLoginWindowTest {
  protected:
    // Qt's own dialog, answered through its widgets: Qt's Windows platform
    // would open Windows' own Open dialog, which has none of them.
    ImportTest() { QApplication::setAttribute(Qt::AA_DontUseNativeDialogs); }
    // Reset so later tests in the same program get native dialogs again.
    ~ImportTest() override { QApplication::setAttribute(Qt::AA_DontUseNativeDialogs, false); }
    // The import dialog as the player sees it, answered with path (nullopt:
    // cancelled); returns the message shown afterwards, if any.
    QString Import(const std::optional<std::string>& path) {
        QString message;
        // Records the dialog's title, filters and default suffix before answering, so the test can
        // check them after Import returns.
        const auto choose = [&](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            ASSERT_NE(dialog, nullptr);
            dialog_title = dialog->windowTitle();
            filters = dialog->nameFilters();
            suffix = dialog->defaultSuffix();
            if (!path) {
                dialog->reject();
                return;
            }
            // The list chosen last is selected in the dialog once its folder
            // has been read; a name typed before would lose against it.
            auto* view = dialog->findChild<QListView*>(QStringLiteral("listView"));
            ASSERT_NE(view, nullptr);
            // The wait runs only when the previous choice is an existing file; otherwise nothing
            // would ever be selected and it would time out.
            const QFileInfo last(QString::fromStdString(State().g_chosenDirectoryInfo));
            if (last.isAbsolute() && last.isFile()) {
                EXPECT_TRUE(PumpUntil([view] { return view->selectionModel()->hasSelection(); }));
            }
            view->clearSelection();
            // Typed into its name field, then its Open button.
            auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            ASSERT_NE(name, nullptr);
            name->setText(QString::fromStdString(*path));
            static_cast<QDialog*>(dialog)->accept();
        };
        // A message box follows the dialog, if the import has one to show.
        WhileModal([this] { Click(W().DirSelect); },
                   {choose, [&](QWidget* modal) { message = CloseMessage(modal); }});
        return message;
    }
    std::string List(const std::string& name, const std::string& bytes) {
        // Lists are written under lists/ in the test user's folder, where a case can also name a
        // file that does not exist.
        const std::string path = user.File("lists/" + name);
        kestrow::test::WriteFile(path, bytes);
        return path;
    }
    std::vector<std::string> Items() {
        std::vector<std::string> items;
        for (int i = 0; i < W().DirSelectBox01->count(); ++i)
            items.push_back(W().DirSelectBox01->itemText(i).toStdString());
        return items;
    }

    static std::string Native(const std::string& path) {
        // Converts Qt's slashes to the host's separators, the form in which the chosen path is
        // stored and shown.
        return QDir::toNativeSeparators(QString::fromStdString(path)).toStdString();
    }

    QString dialog_title, suffix;
    QStringList filters;
};

TEST_F(ImportTest, AFreshProfileHasNoListAndItsLaunchButtonIsOff) {
    MakeWindows();
    ASSERT_TRUE(Open());
    EXPECT_EQ(W().DirSelectBox01->count(), 0);
    EXPECT_FALSE(W().Button_DirSelect->isEnabled());
    EXPECT_EQ(W().DirSelect01->Text().toStdString(), "Для опытных пользователей");
    // No list has been chosen yet, so the path label is empty.
    EXPECT_EQ(W().DirSelect02->Text(), "");
}

TEST_F(ImportTest, TheChosenFileIsStoredFirstThenCheckedReadAndShown) {
    // The line "broken" leaves no item, so the good list shows two. The upper-case ".TXT" is still
    // taken as a txt file.
    const std::string good = List("Accounts.TXT", "alice;pw1;main\nbroken\n bob ;p w;alt \n");
    struct Case {
        std::string path;
        QString message;
        std::vector<std::string> items;
        bool launch_enabled;
        int selection;
    };
    // Every import stores the chosen path, whatever follows. A name not ending in .txt gets a
    // message and an empty list, and a file whose lines are rejected gives an empty list without a
    // message. A missing file gets a message and keeps the previous list.
    const Case cases[] = {
        {good, "", {"alice; main", "bob; alt "}, true, 0},
        {List("notes.txt.bak", "alice;pw1;main\n"), "Укажите txt файл.", {}, false, -1},
        {List("rejected.txt", "alice;pw1\n;x;y\n"), "", {}, false, -1},
        {good, "", {"alice; main", "bob; alt "}, true, 0},
        // A name typed in that no file has: the list stays as it was.
        {user.File("lists/gone.txt"),
         "Не удалось прочитать txt файл.",
         {"alice; main", "bob; alt "},
         true,
         0},
    };
    SetSetting("Language", "1");
    MakeWindows();
    ASSERT_TRUE(Open());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // Russian whatever the language.
        EXPECT_EQ(Import(c.path), c.message);
        EXPECT_EQ(dialog_title, "Choose txt file with accounts");
        EXPECT_EQ(Items(), c.items);
        EXPECT_EQ(W().Button_DirSelect->isEnabled(), c.launch_enabled);
        // A list that loads selects its first entry; an empty one leaves index -1 and the launch
        // button off.
        EXPECT_EQ(W().DirSelectBox01->currentIndex(), c.selection);
        // Named as the host names paths (Qt's dialog answers with slashes).
        const std::string named = Native(c.path);
        EXPECT_EQ(Info("folder"), named);
        EXPECT_EQ(State().g_chosenDirectoryInfo, named);
        EXPECT_EQ(W().DirSelect02->Text().toStdString(), named);
    }
    EXPECT_EQ(filters, (QStringList{"Text files (*.txt)", "All files (*)"}));
    EXPECT_EQ(suffix, "txt");
    // DirBox ends at 0, the index the last loaded list selected.
    EXPECT_EQ(Info("DirBox"), "0");

    // Cancelled: nothing changes.
    Import(std::nullopt);
    // The cancelled dialog leaves the last stored path, the missing gone.txt, and the two items
    // already shown.
    EXPECT_EQ(Info("folder"), Native(user.File("lists/gone.txt")));
    EXPECT_EQ(Items().size(), 2u);
}

TEST_F(ImportTest, EveryShowingReadsTheListAgainAndSelectsTheStoredEntry) {
    const std::string path = List("accounts.txt", "a;1;x\nb;2;y\nc;3;z\n");
    SetInfo("folder", path);
    // DirBox 2 selects the third of the three entries at the first showing.
    SetInfo("DirBox", "2");
    MakeWindows();
    ASSERT_TRUE(Open());
    EXPECT_EQ(W().DirSelectBox01->currentIndex(), 2);
    EXPECT_TRUE(W().Button_DirSelect->isEnabled());
    EXPECT_EQ(W().DirSelect02->Text().toStdString(), path);
    EXPECT_EQ(W().DirSelect01->Text().toStdString(), "Для опытных пользователей");
    // The drop-down shows at most 10 entries before scrolling.
    EXPECT_EQ(W().DirSelectBox01->maxVisibleItems(), 10);

    W().DirSelectBox01->setCurrentIndex(0);
    // Choosing another entry stores its index at once.
    EXPECT_EQ(Info("DirBox"), "0");
    Click(W().Button_Close);
    // The file is rewritten between showings; the next showing reads its single new entry and
    // selects index 0.
    kestrow::test::WriteFile(path, "d;4;w\n");
    ASSERT_TRUE(Open());
    EXPECT_EQ(Items(), std::vector<std::string>{"d; w"});
    EXPECT_EQ(W().DirSelectBox01->currentIndex(), 0);
    Click(W().Button_Close);
    std::filesystem::remove(path);
    ASSERT_TRUE(Open());
    // With the file gone, the showing leaves the list empty and the launch button off.
    EXPECT_EQ(W().DirSelectBox01->count(), 0);
    EXPECT_FALSE(W().Button_DirSelect->isEnabled());
}

}  // namespace
}  // namespace kestrow::ui::test
