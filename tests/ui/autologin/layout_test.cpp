// Opening from the account button, closing back to the main window, and the
// three layouts with every move between them.
#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <vector>

#include "autologin_window_fixture.h"

namespace kestrow::ui::test {
namespace {

using Layout = AutoLoginLayout;

TEST_F(AutoLoginWindowTest, OpensBesideTheMainWindowOnTheWorkAreaAndClosesBackToIt) {
    // Placed against the work area's edges, whatever the screen's size (the
    // offscreen platform's 800x600, a desktop's).
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // The normal window is 385 high, so lowest is the top that puts its bottom on the work area's
    // bottom edge.
    const int lowest = area.bottom() + 1 - 385;
    const int near_bottom = area.bottom() + 1 - 100;
    // near_right leaves 400 pixels, less than the window's 654 width.
    const int near_right = area.right() + 1 - 400;
    struct Case {
        const char* name;
        std::string stored_layout;
        QPoint main_at;
        QPoint opened_at;    // after the first showing's layout is applied
        QPoint main_after;   // where closing puts the main window
        QPoint reopened_at;  // the second opening of the run
    };
    // In "below the work area", the window wanted 20 below near_bottom and is held at lowest.
    // Closing puts the main window 20 above it, at lowest - 20, and reopening 20 below that gives
    // lowest again. On the right, x is held at the edge minus 654 and the main window takes that x
    // when the window closes.
    const Case cases[] = {
        {"normal", "0", {100, 100}, {100, 120}, {100, 100}, {100, 120}},
        // 20 below the main window, then up by 144; closing puts the main
        // window 144 below, where the next opening starts 144 above it.
        {"extended", "2", {100, 150}, {100, 26}, {100, 170}, {100, 26}},
        {"compact", "1", {100, 100}, {100, 120}, {100, 100}, {100, 120}},
        {"below the work area",
         "0",
         {100, near_bottom},
         {100, lowest},
         {100, lowest - 20},
         {100, lowest}},
        {"right of the work area",
         "0",
         {near_right, 100},
         {area.right() + 1 - 654, 120},
         {area.right() + 1 - 654, 100},
         {area.right() + 1 - 654, 120}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetInfo("ShowType", c.stored_layout);
        MakeWindows(c.main_at);
        ASSERT_TRUE(Open());
        // Opening hides the main window; closing the auto-login window shows it again at a place
        // derived from the auto-login window's.
        EXPECT_FALSE(form->isVisible());
        EXPECT_EQ(W().pos(), c.opened_at);
        Click(W().CloseIMG);
        EXPECT_FALSE(W().isVisible());
        EXPECT_TRUE(form->isVisible());
        EXPECT_EQ(form->pos(), c.main_after);
        ASSERT_TRUE(Open());
        EXPECT_EQ(W().pos(), c.reopened_at);
        Click(W().CloseIMG);
        EXPECT_TRUE(form->isVisible());
        // Destroying the windows makes the next case's opening a first showing again, one that
        // reads its own stored layout.
        form.reset();
    }
}

// What shows of the window in a layout.
struct Look {
    Layout layout;
    int height;
    std::string stored;  // Information\ShowType
    // Extended moves the top up by 144 while its height grows from 385 to 673.
    int top_shift;       // the window's top against the normal layout's
    bool title, slots1to10, slots11to20, import_row, show_form02;
    QPoint close_at, box_at, dir_select_at;
};

// The normal layout shows the title, slots 1 to 10 and the import row in 385 pixels.
const Look kNormal{Layout::Normal, 385,  "0",  0,          true,       true,
                   false,          true, true, {600, 320}, {360, 352}, {20, 354}};
// Compact is a 50-pixel bar with no title and no slots, the import row moved up to its top.
const Look kCompact{Layout::Compact, 50,   "1",  0,          false,     false,
                    false,           true, true, {600, 320}, {360, 24}, {137, 14}};
// Extended shows all 20 slots but hides the import row and the second switch, and its close button
// sits 24 lower.
const Look kExtended{Layout::Extended, 673,        "2",      -144, true, true, true, false, false,
                     {600, 344},       {360, 352}, {20, 354}};

class LayoutTest : public AutoLoginWindowTest {
  protected:
    // normal_top is the window's top in the normal layout, and each layout's y is checked as that
    // top plus its shift. g_nShowType and Information\ShowType must follow each switch at once.
    // The background form and picture stay 385 high even in compact, where the window itself is
    // 50.
    void ExpectLook(const Look& look, int normal_top) {
        TForm4& w = W();
        EXPECT_EQ(w.Layout(), look.layout);
        EXPECT_EQ(State().g_nShowType, static_cast<int>(look.layout));
        EXPECT_EQ(Info("ShowType"), look.stored);
        EXPECT_EQ(w.height(), look.height);
        EXPECT_EQ(w.Main_FORM->height(), look.layout == Layout::Extended ? 673 : 385);
        EXPECT_EQ(w.Main_FORM->Picture().height(), look.layout == Layout::Extended ? 673 : 385);
        EXPECT_EQ(w.y(), normal_top + look.top_shift);
        EXPECT_EQ(w.MainFormText->isVisible(), look.title);
        EXPECT_EQ(w.Button_Password->isVisible(), look.title);
        EXPECT_EQ(w.Button_Close->isVisible(), look.title);
        EXPECT_EQ(w.Button_Close->pos(), look.close_at);
        EXPECT_EQ(w.SlotControls(1).E_Account->isVisible(), look.slots1to10);
        EXPECT_EQ(w.SlotControls(10).Button_Start->isVisible(), look.slots1to10);
        EXPECT_EQ(w.SlotControls(11).E_Comment->isVisible(), look.slots11to20);
        EXPECT_EQ(w.SlotControls(20).Button_Start->isVisible(), look.slots11to20);
        EXPECT_EQ(w.DirSelectBox01->isVisible(), look.import_row);
        EXPECT_EQ(w.DirSelectBox01->pos(), look.box_at);
        EXPECT_EQ(w.DirSelect->pos(), look.dir_select_at);
        EXPECT_EQ(w.ShowForm02->isVisible(), look.show_form02);
        // These five stay visible in every layout.
        for (QWidget* always : std::initializer_list<QWidget*>{w.ShowForm01, w.cbSelectAutoLogin,
                                                               w.AboutImg, w.CloseIMG, w.cbLobby}) {
            EXPECT_TRUE(always->isVisible()) << always->objectName().toStdString();
        }
    }
};

TEST_F(LayoutTest, TheCornerSwitchesMoveBetweenTheThreeLayouts) {
    SetInfo("ShowType", "0");
    MakeWindows({100, 200});
    ASSERT_TRUE(Open());
    const int top = W().y();
    ExpectLook(kNormal, top);
    // g_nShowType1First is 0 until the first switch and 1 from then on.
    EXPECT_EQ(State().g_nShowType1First, 0);
    struct Step {
        QPushButton* TForm4::*button;
        const Look& look;
    };
    // ShowForm01 toggles between compact and normal, and from extended goes back to normal;
    // ShowForm02 goes from normal to extended.
    const Step steps[] = {
        {&TForm4::ShowForm01, kCompact},  {&TForm4::ShowForm01, kNormal},
        {&TForm4::ShowForm02, kExtended}, {&TForm4::ShowForm01, kNormal},
        {&TForm4::ShowForm01, kCompact},  {&TForm4::ShowForm01, kNormal},
    };
    int row = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(row++);
        Click(W().*step.button);
        ExpectLook(step.look, top);
        EXPECT_EQ(State().g_nShowType1First, 1);
    }
    // Slot 11 continues the rows of slots 1-10 after a gap of 20.
    Click(W().ShowForm02);
    const TForm4::Slot& eleven = W().SlotControls(11);
    const TForm4::Slot& twenty = W().SlotControls(20);
    EXPECT_EQ(eleven.Button_Start->geometry(), QRect(16, 368, 41, 25));
    EXPECT_EQ(eleven.Account->pos(), QPoint(70, 372));
    EXPECT_EQ(eleven.Password->pos(), QPoint(205, 372));
    EXPECT_EQ(eleven.Comment->pos(), QPoint(347, 372));
    EXPECT_EQ(eleven.E_Account->pos(), QPoint(102, 369));
    EXPECT_EQ(eleven.E_Password->pos(), QPoint(238, 369));
    EXPECT_EQ(eleven.E_Comment->geometry(), QRect(410, 369, 171, 23));
    // Slot 20 is nine rows below slot 11: 638 - 368 = 270, so 30 pixels a row.
    EXPECT_EQ(twenty.Button_Start->pos(), QPoint(16, 638));
    // In the extended layout the second switch is gone and does nothing.
    W().ShowForm02Click();
    ExpectLook(kExtended, top);
}

TEST_F(LayoutTest, TheStoredLayoutIsEnteredAtTheFirstShowingOnly) {
    SetInfo("ShowType", "1");
    MakeWindows();
    ASSERT_TRUE(Open());
    ExpectLook(kCompact, W().y());
    Click(W().ShowForm01);
    Click(W().Button_Close);
    // The next showing keeps the layout the window has.
    ASSERT_TRUE(Open());
    // Each check passes the window's own y as the normal top, because only the layout is compared
    // across the two showings.
    ExpectLook(kNormal, W().y());
}

TEST_F(LayoutTest, AStoredLayoutTheWindowDoesNotKnowOpensTheNormalOneWithWorkingSwitches) {
    // 7 matches no layout, so the window falls back to normal and the state to 0.
    SetInfo("ShowType", "7");
    MakeWindows();
    ASSERT_TRUE(Open());
    EXPECT_EQ(W().Layout(), Layout::Normal);
    EXPECT_EQ(State().g_nShowType, 0);
    Click(W().ShowForm01);
    EXPECT_EQ(W().Layout(), Layout::Compact);
}

TEST_F(LayoutTest, TheCompactBarHoldsTheImportRowBesideThePatchList) {
    MakeWindows();
    ASSERT_TRUE(Open());
    Click(W().ShowForm01);
    // The compact window's own rectangle. Every import control must sit inside it and clear of the
    // patch variant list.
    const QRect bar(0, 0, 654, 50);
    const QRect variant = W().cbSelectAutoLogin->geometry();
    for (QWidget* control :
         std::initializer_list<QWidget*>{W().DirSelect, W().DirSelect01, W().DirSelect02,
                                         W().DirSelectBox01, W().Button_DirSelect}) {
        SCOPED_TRACE(control->objectName().toStdString());
        EXPECT_TRUE(bar.contains(control->geometry()));
        EXPECT_FALSE(control->geometry().intersects(variant));
    }
    EXPECT_FALSE(W().DirSelect01->geometry().intersects(W().DirSelectBox01->geometry()));
    EXPECT_LT(W().Button_DirSelect->geometry().bottom(), 50);
}

TEST_F(AutoLoginWindowTest, TheSmallImagesFadeUnderThePointerAndAboutOpensTheInformationPage) {
    MakeWindows();
    State().g_INFO_URL = "example.org/info";
    ASSERT_TRUE(Open());
    for (SkinImage* image : {W().AboutImg, W().CloseIMG}) {
        SCOPED_TRACE(image->objectName().toStdString());
        // Both images start fully transparent, head for 1.0 under the pointer and back to 0.0 when
        // it leaves, over 180 ms.
        EXPECT_EQ(image->Opacity(), 0.0);
        Hover(image);
        EXPECT_EQ(Target(image), 1.0);
        EXPECT_EQ(image->Fade().duration(), 180);
        HoverNothing();
        EXPECT_EQ(Target(image), 0.0);
    }
    Click(W().AboutImg);
    // As it is: the main window's OpenURL does not normalise.
    EXPECT_EQ(links, std::vector<std::string>{"example.org/info"});
    // Opening the link leaves the auto-login window shown.
    EXPECT_TRUE(W().isVisible());
}

}  // namespace
}  // namespace kestrow::ui::test
