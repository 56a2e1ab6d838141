// The three layouts of the auto-login window and the moves between them:
// normal <-> compact by ShowForm01, normal -> extended by ShowForm02,
// extended -> normal by ShowForm01.
#include <QBitmap>

#include "core/launcher_state.h"
#include "shell/local_settings.h"
#include "ui/autologin/tform4.h"
#include "ui/skin_resources.h"

namespace kestrow::ui {
namespace {

// The import row in the compact bar: up by these, the selector and its
// button by less.
constexpr int kCompactRowLift = 340;
constexpr int kCompactBoxLift = 328;
// ...and the "[...]" button with its two captions to the right of the patch
// variant list, which holds the bar's left end in every layout.
constexpr int kCompactRowShift = 117;
constexpr int kCloseDrop = 24;

}  // namespace

void TForm4::LoadBackground(const char* name, int height) {
    LoadImageResource(Main_FORM, QString::fromLatin1(name));
    Main_FORM->resize(kAutoLoginWidth, height);
}

void TForm4::SetWindowHeight(int height) {
    setFixedSize(kAutoLoginWidth, height);
    // The window takes the shape of the part of the background it shows, so
    // no compositor is needed for the rounded corners.
    const QImage shown = Main_FORM->Picture().toImage().copy(0, 0, kAutoLoginWidth, height);
    setMask(QBitmap::fromImage(shown.createAlphaMask()));
}

void TForm4::ShowSlots(int first, int last, bool shown) {
    for (int n = first; n <= last; ++n) {
        for (QWidget* control : SlotControls(n).Controls())
            control->setVisible(shown);
    }
}

void TForm4::ShowImportRow(bool shown) {
    for (QWidget* control : std::initializer_list<QWidget*>{DirSelect, DirSelect01, DirSelect02,
                                                            DirSelectBox01, Button_DirSelect}) {
        control->setVisible(shown);
    }
}

void TForm4::MoveImportRow(int dx, int dy_row, int dy_box) {
    DirSelect->move(DirSelect->pos() + QPoint(dx, dy_row));
    for (StatusLabel* label : {DirSelect01, DirSelect02})
        label->setGeometry(label->geometry().adjusted(dx, dy_row, 0, dy_row));
    DirSelectBox01->move(DirSelectBox01->pos() + QPoint(0, dy_box));
    Button_DirSelect->move(Button_DirSelect->pos() + QPoint(0, dy_box));
}

void TForm4::SetLayoutState(AutoLoginLayout layout) {
    core::LauncherState& state = core::Launcher();
    if (layout != AutoLoginLayout::Normal)
        state.g_nShowType1First = 1;
    state.g_nShowType = static_cast<int>(layout);
    shell::WriteSettingInt(shell::kSectionInformation, shell::kValueShowType,
                           static_cast<int>(layout));
    layout_ = layout;
}

void TForm4::ShowForm01Click() {
    const int type = core::Launcher().g_nShowType;
    if (type == static_cast<int>(AutoLoginLayout::Normal))
        ShowCompactForm();
    else if (type == static_cast<int>(AutoLoginLayout::Compact) ||
             type == static_cast<int>(AutoLoginLayout::Extended))
        ShowNormalForm();
}

void TForm4::ShowForm02Click() {
    if (core::Launcher().g_nShowType == static_cast<int>(AutoLoginLayout::Normal))
        ShowExtendedForm();
}

void TForm4::ShowCompactForm() {
    SetLayoutState(AutoLoginLayout::Compact);
    SetWindowHeight(kCompactHeight);
    for (QWidget* control :
         std::initializer_list<QWidget*>{MainFormText, Button_Close, Button_Password}) {
        control->hide();
    }
    ShowSlots(1, 10, false);
    MoveImportRow(kCompactRowShift, -kCompactRowLift, -kCompactBoxLift);
}

void TForm4::ShowExtendedForm() {
    SetLayoutState(AutoLoginLayout::Extended);
    LoadBackground("Main_AutoLogin_2", kExtendedHeight);
    SetWindowHeight(kExtendedHeight);
    move(x(), y() - kExtendedLift);
    ShowImportRow(false);
    ShowForm02->hide();
    for (int n = 11; n <= 20; ++n) {
        const Slot& slot = SlotControls(n);
        const int j = n - 11;
        slot.Button_Start->move(16, 368 + 30 * j);
        slot.Account->move(70, 372 + 30 * j);
        slot.Password->move(205, 372 + 30 * j);
        slot.Comment->move(347, 372 + 30 * j);
        slot.E_Account->move(102, 369 + 30 * j);
        slot.E_Password->move(238, 369 + 30 * j);
        slot.E_Comment->move(410, 369 + 30 * j);
    }
    ShowSlots(11, 20, true);
    Button_Close->move(Button_Close->pos() + QPoint(0, kCloseDrop));
}

void TForm4::ShowNormalForm() {
    const AutoLoginLayout from = layout_;
    SetLayoutState(AutoLoginLayout::Normal);
    if (from == AutoLoginLayout::Compact) {
        MoveImportRow(-kCompactRowShift, kCompactRowLift, kCompactBoxLift);
        for (QWidget* control :
             std::initializer_list<QWidget*>{MainFormText, Button_Close, Button_Password}) {
            control->show();
        }
        ShowSlots(1, 10, true);
        SetWindowHeight(kNormalHeight);
    } else if (from == AutoLoginLayout::Extended) {
        ShowSlots(11, 20, false);
        Button_Close->move(Button_Close->pos() - QPoint(0, kCloseDrop));
        LoadBackground("Main_AutoLogin", kNormalHeight);
        SetWindowHeight(kNormalHeight);
        move(x(), y() + kExtendedLift);
        ShowImportRow(true);
        ShowForm02->show();
    }
}

}  // namespace kestrow::ui
