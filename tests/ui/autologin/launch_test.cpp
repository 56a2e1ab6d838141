// Launching the client from a slot and from the imported list: the command
// line the client gets for each option, the message when it cannot start, and
// the timer that gives the launch buttons back one per tick.
#include <QElapsedTimer>
#include <QTest>
#include <set>

#include "autologin_window_fixture.h"
#include "client_stand_in.h"
#include "support/temp_dir.h"

namespace kestrow::ui::test {
namespace {

using Words = std::vector<std::string>;

// Stores accounts in the Information section under two-digit slot keys, and compares the recorded
// client command line with what a launch should name.
class LaunchTest : public AutoLoginWindowTest {
  protected:
    void StoreSlot(int n, const char* account, const char* password) {
        // Slot 3 becomes "03" and slot 12 stays "12", giving keys such as Account_03 and
        // Account_12.
        const std::string nn = (n < 10 ? "0" : "") + std::to_string(n);
        SetInfo("Account_" + nn, account);
        SetInfo("Password_" + nn, password);
    }
    static Words Arguments(const kestrow::test::ProcessRecord& r) { return ClientArguments(r); }
    // A path with the host's separators, as a launch names it.
    static std::string Native(const std::string& path) {
        // lexically_normal folds the path Game builds, and make_preferred turns its separators
        // into the host's. The expected program then compares equal on either platform.
        return kestrow::test::Utf8String(
            kestrow::test::Utf8Path(path).lexically_normal().make_preferred());
    }
};

TEST_F(LaunchTest, ASlotStartsItsClientWithTheLogInArgumentsForEachOption) {
    // Both variant folders get a client, so each case's variant has one to start.
    MakeClient("system_classic/l2.exe");
    MakeClient("system/l2.exe");
    StoreSlot(3, "alice", "pw");
    StoreSlot(5, "a b", "pw");
    MakeWindows();
    ASSERT_TRUE(Open());
    struct Case {
        int slot, variant;
        bool lobby, world;
        Words arguments;
    };
    // Variant 0 starts system_classic and variant 1 starts system. Lobby and world both on add
    // nothing, world off adds enterworld=no, and lobby off adds enterlobby=no without any
    // enterworld.
    const Case cases[] = {
        {3, 0, true, true, {"account=alice", "password=pw"}},
        {3, 0, true, false, {"account=alice", "password=pw", "enterworld=no"}},
        {3, 1, false, false, {"account=alice", "password=pw", "enterlobby=no"}},
        // As typed, unquoted: the client's command line splits it.
        {5, 1, true, true, {"account=a", "b", "password=pw"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.arguments));
        W().cbSelectAutoLogin->setCurrentIndex(c.variant);
        // Lobby is checked first so World is enabled when it is set. Unchecking Lobby afterwards
        // disables and unchecks World.
        W().cbLobby->setChecked(true);
        W().cbWorld->setChecked(c.world);
        W().cbLobby->setChecked(c.lobby);
        QPushButton* start = W().SlotControls(c.slot).Button_Start;
        // Enabled by hand because the previous case's launch left this slot's button off, and
        // Timer1 gives it back only later.
        start->setEnabled(true);
        Click(start);
        // A launch disables its own button and starts Timer1 at once.
        EXPECT_FALSE(start->isEnabled());
        EXPECT_TRUE(W().Timer1->isActive());
        const std::string folder = c.variant == 0 ? "system_classic" : "system";
        const auto r = Started();
        ASSERT_TRUE(r);
        EXPECT_EQ(ClientProgram(*r), Native(Game(folder + "/l2.exe")));
        EXPECT_EQ(Arguments(*r), c.arguments);
        EXPECT_EQ(r->cwd, kestrow::test::CanonicalFolder(Game(folder)));
    }
}

TEST_F(LaunchTest, AMissingClientIsNamedInRussianAndTheTimerWaitsForTheMessage) {
    MakeClient("system_classic/l2.exe");
    StoreSlot(1, "alice", "pw");
    // Patch 1 selects variant 1, whose folder system has no client; only system_classic has one.
    SetSetting("Language", "1");
    SetSetting("SelectPatch", "1");
    MakeWindows();
    ASSERT_TRUE(Open());
    bool timer_during_message = true;
    QString text;
    WhileModal([this] { Click(W().SlotControls(1).Button_Start); }, {[&](QWidget* modal) {
                   timer_during_message = W().Timer1->isActive();
                   text = CloseMessage(modal);
               }});
    EXPECT_EQ(text.toStdString(), "Невозможно найти: \\system\\l2.exe");
    // Timer1 is off while the box is up and starts only after it is closed, so the countdown does
    // not run during the message.
    EXPECT_FALSE(timer_during_message);
    EXPECT_TRUE(W().Timer1->isActive());
    // The button stays off even though nothing started.
    EXPECT_FALSE(W().SlotControls(1).Button_Start->isEnabled());
    EXPECT_TRUE(NothingStarted());
}

TEST_F(LaunchTest, EachTickGivesBackTheFirstDisabledButtonInSlotOrder) {
    struct Case {
        std::set<int> disabled;  // slot buttons; 0 is Button_DirSelect
        std::set<int> after;
    };
    const Case cases[] = {
        {{5}, {}},      {{3, 5}, {5}},  // slot 3 empty, slot 5 launched: 3 comes back first
        {{0, 20}, {0}}, {{0}, {}},     {{}, {}},
    };
    MakeWindows();
    ASSERT_TRUE(Open());
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.disabled));
        // Index 0 stands for Button_DirSelect and 1 to 20 for the slot buttons; every button is
        // set from the case before the tick.
        for (int n = 0; n <= 20; ++n) {
            QPushButton* b = n == 0 ? W().Button_DirSelect : W().SlotControls(n).Button_Start;
            b->setEnabled(!c.disabled.contains(n));
        }
        W().StartButtonTimer();
        // One direct tick re-enables only the first disabled button, looking at slots 1 to 20
        // before DirSelect, and stops the timer. With slots 3 and 5 off, slot 3 comes back and 5
        // stays off. With DirSelect and slot 20 off, slot 20 comes back and DirSelect stays off.
        W().Timer1Timer();
        EXPECT_FALSE(W().Timer1->isActive());
        for (int n = 0; n <= 20; ++n) {
            QPushButton* b = n == 0 ? W().Button_DirSelect : W().SlotControls(n).Button_Start;
            EXPECT_EQ(b->isEnabled(), !c.after.contains(n)) << n;
        }
    }
}

TEST_F(LaunchTest, ASecondLaunchDoesNotRestartTheCountAndTheTickComesAfterTwoSeconds) {
    MakeClient("system_classic/l2.exe");
    StoreSlot(2, "alice", "pw");
    StoreSlot(4, "bob", "pw");
    MakeWindows();
    ASSERT_TRUE(Open());
    EXPECT_EQ(W().Timer1->interval(), 2000);
    QElapsedTimer clock;
    clock.start();
    Click(W().SlotControls(2).Button_Start);
    ASSERT_TRUE(Started());
    QTest::qWait(1000);
    // Slot 1 has nothing stored, so its button has been off since the showing; it is the first
    // disabled button the tick will find.
    ASSERT_FALSE(W().SlotControls(1).Button_Start->isEnabled());
    const qint64 second = clock.elapsed();
    Click(W().SlotControls(4).Button_Start);
    ASSERT_TRUE(Started());
    // One tick, about 2 s after the first launch, and one button: the first
    // disabled one, empty slot 1's.
    EXPECT_TRUE(PumpUntil([this] { return W().SlotControls(1).Button_Start->isEnabled(); }, 5000));
    // The second launch, about 1 s in, did not restart the 2000 ms interval. The tick therefore
    // lands less than 1800 ms after that launch, yet at least 1900 ms after the first one.
    EXPECT_LT(clock.elapsed() - second, 1800);
    EXPECT_GE(clock.elapsed(), 1900);
    // A single tick gives back a single button, so the launched slots 2 and 4 stay off and the
    // timer has stopped.
    EXPECT_FALSE(W().SlotControls(2).Button_Start->isEnabled());
    EXPECT_FALSE(W().SlotControls(4).Button_Start->isEnabled());
    EXPECT_FALSE(W().Timer1->isActive());
}

TEST_F(LaunchTest, TheImportedEntryStartsWithItsCredentialsOrWithoutWhenItHasNoPassword) {
    MakeClient("system_classic/l2.exe");
    const std::string list = user.File("accounts.txt");
    // carol's password is only spaces, so her entry launches as one without a password.
    kestrow::test::WriteFile(list, "alice;pw1;main\ncarol;   ;no password\n");
    SetInfo("folder", list);
    SetInfo("DirBox", "1");
    MakeWindows();
    ASSERT_TRUE(Open());
    // DirBox 1 selects the second entry at the showing; an entry shows as account and comment
    // joined by "; ".
    EXPECT_EQ(W().DirSelectBox01->currentText().toStdString(), "carol; no password");

    Click(W().Button_DirSelect);
    auto r = Started();
    ASSERT_TRUE(r);
    // Without a password the client gets no arguments at all, not even the account.
    EXPECT_EQ(Arguments(*r), Words{});
    EXPECT_FALSE(W().Button_DirSelect->isEnabled());
    // The entry already chosen gives nothing back; another one does.
    W().DirSelectBox01->setCurrentIndex(1);
    EXPECT_FALSE(W().Button_DirSelect->isEnabled());
    W().DirSelectBox01->setCurrentIndex(0);
    EXPECT_TRUE(W().Button_DirSelect->isEnabled());
    // The newly chosen index is stored at once.
    EXPECT_EQ(Info("DirBox"), "0");
    Click(W().Button_DirSelect);
    r = Started();
    ASSERT_TRUE(r);
    EXPECT_EQ(Arguments(*r), (Words{"account=alice", "password=pw1"}));

    // Nothing chosen: nothing happens.
    W().DirSelectBox01->setCurrentIndex(-1);
    // The button is enabled by hand and its handler called directly. With index -1 the handler
    // neither disables the button nor starts anything.
    W().Button_DirSelect->setEnabled(true);
    W().Button_DirSelectClick();
    EXPECT_TRUE(W().Button_DirSelect->isEnabled());
    EXPECT_TRUE(NothingStarted());
}

}  // namespace
}  // namespace kestrow::ui::test
