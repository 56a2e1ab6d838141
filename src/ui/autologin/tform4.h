#pragma once
// The auto-login window: twenty account slots with a launch button each, an
// imported account list with one more, the patch variant and the lobby and
// world options. Made once at start-up, right after the main window, and only
// hidden and shown afterwards; while it shows, the main window is hidden.
//
// Three layouts: normal (slots 1-10 and the import row, 385 high), compact
// (one bar of 50 with the import row in it) and extended (slots 1-20, 673
// high). The slot logic and the launch live in autologin/ without Qt.

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <array>
#include <functional>
#include <string>

#include "autologin/account_list.h"
#include "autologin/account_slots.h"
#include "ui/patch_selector.h"
#include "ui/skin_image.h"
#include "ui/status_label.h"

class QFileDialog;

namespace kestrow::ui {

inline constexpr int kAutoLoginWidth = 654;
inline constexpr int kNormalHeight = 385;
inline constexpr int kCompactHeight = 50;
inline constexpr int kExtendedHeight = 673;
inline constexpr int kTimer1Interval = 2000;
// The extended layout lifts the window by this; otherwise it opens this far
// below the main window's top.
inline constexpr int kExtendedLift = 144;
inline constexpr int kOpenBelowMain = 20;
inline constexpr char kAutoLoginCaption[] = "Auto-login";
// The title MainFormText names the service.
inline constexpr char kAutoLoginTitle[] = "BRENHOLT";

// g_nShowType: the layout the window is in (and is to open in).
enum class AutoLoginLayout { Normal = 0, Compact = 1, Extended = 2 };

class TForm4 : public QWidget {
    Q_OBJECT
  public:
    using MessageHook = std::function<void(QWidget* parent, const QString& text)>;

    // main_window is hidden while this one shows and placed again when it
    // closes; cbSelectPatch is the main window's patch-variant list, kept on
    // the same entry; show_message shows a modal message box. game_directory
    // holds AccountList.ini and the clients (empty: the working directory at
    // each use). Runs FormCreate: the settings store must be open.
    TForm4(QWidget& main_window, QComboBox& cbSelectPatch, MessageHook show_message,
           std::string game_directory = {});
    ~TForm4() override;

    // The controls of one slot (n = 1..20).
    struct Slot {
        QPushButton* Button_Start;
        QLabel *Account, *Password, *Comment;
        QLineEdit *E_Account, *E_Password, *E_Comment;
        std::array<QWidget*, 7> Controls() const {
            return {Button_Start, Account, Password, Comment, E_Account, E_Password, E_Comment};
        }
    };
    Slot& SlotControls(int n) { return slots_.at(static_cast<std::size_t>(n - 1)); }
    AutoLoginLayout Layout() const { return layout_; }

    // Opening: the left edge at the main window's, the top 144 above its top
    // when the extended layout is open, else 20 below it.
    void PlaceByMainWindow();

    // Handlers, by the controls' names.
    void Button_StartClick(int n);  // Button_Start01Click .. Button_Start20Click
    void Button_DirSelectClick();
    void DirSelectClick();
    void DirSelectBox01Change();
    void cbLobbyChange();
    void cbWorldChange();
    void cbNewPatchChange();
    void cbSelectAutoLoginChange();
    void ShowForm01Click();
    void ShowForm02Click();
    void Button_PasswordClick();
    void Button_CloseClick();
    void CloseIMGClick();
    void AboutImgClick();
    void Main_FORMMouseDown();
    void Timer1Timer();

    // The client of the selected variant started with the account; the
    // message "Невозможно найти: " + its relative path when that fails.
    void StartAccount(const std::string& account, const std::string& password);
    void AnimateButton(SkinImage* img, float val) { ui::AnimateButton(img, val); }
    // Turns Timer1 on; one that runs already keeps its count.
    void StartButtonTimer();

    // Controls, by the names of the window layout.
    SkinImage *Main_FORM, *AboutImg, *CloseIMG;
    QLabel* MainFormText;
    QPushButton *ShowForm01, *ShowForm02;
    PatchSelector* cbSelectAutoLogin;
    QCheckBox *cbLobby, *cbWorld, *cbNewPatch;
    QPushButton *Button_Password, *Button_Close;
    QPushButton *DirSelect, *Button_DirSelect;
    StatusLabel *DirSelect01, *DirSelect02;
    PatchSelector* DirSelectBox01;
    QTimer* Timer1;

  protected:
    void showEvent(QShowEvent* event) override;    // FormShow
    void closeEvent(QCloseEvent* event) override;  // FormClose

  private:
    void CreateControls();
    void CreateSlot(int n);
    void WireControls();
    void FormCreate();
    void PrepareControls();
    void FormShow();
    void FormClose();
    // The import dialog of DirSelectClick: title by language, filters, the
    // default extension, the list chosen last.
    void ConfigureImportDialog(QFileDialog& dialog) const;
    // The extended layout is open (g_nShowType 2 once it has been entered).
    static bool TallLayoutOpen();

    void ShowNormalForm();
    void ShowCompactForm();
    void ShowExtendedForm();
    void SetWindowHeight(int height);
    void LoadBackground(const char* name, int height);
    void ShowSlots(int first, int last, bool shown);
    void ShowImportRow(bool shown);
    void MoveImportRow(int dx, int dy_row, int dy_box);
    void SetLayoutState(AutoLoginLayout layout);

    // The selector refilled from the imported list, leaving nothing selected
    // without running its change handling (as a list that is cleared and
    // filled again).
    void FillSelector();
    void ReloadImportedList();
    void MaskPasswords(bool masked);

    QWidget& main_window_;
    QComboBox& cbSelectPatch_;
    MessageHook show_message_;
    std::string game_directory_;
    std::array<Slot, autologin::kSlotCount> slots_{};
    autologin::AccountSlots account_slots_;
    autologin::ImportedAccounts imported_;
    AutoLoginLayout layout_ = AutoLoginLayout::Normal;
};

}  // namespace kestrow::ui
