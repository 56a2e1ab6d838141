// The auto-login window's life: creation, every showing, closing; the options
// and the window's own buttons.
#include "ui/autologin/tform4.h"

#include <QCloseEvent>
#include <QShowEvent>
#include <QStyle>
#include <QWindow>

#include "autologin/autologin_texts.h"
#include "core/launcher_state.h"
#include "core/status_texts.h"
#include "platform/pointer.h"
#include "shell/links.h"
#include "shell/local_settings.h"
#include "ui/skin_resources.h"
#include "ui/window_caption.h"

namespace kestrow::ui {
namespace {

constexpr char kValueEnterLobby[] = "EnterLobby";
constexpr char kValueEnterWorld[] = "EnterWorld";
constexpr char kValueNewPatch[] = "NewPatch";

bool ReadInfoBool(const char* name, bool default_value) {
    return shell::ReadSettingBool(shell::kSectionInformation, name, default_value);
}

void WriteInfoBool(const char* name, bool value) {
    shell::WriteSettingBool(shell::kSectionInformation, name, value);
}

}  // namespace

// A top-level window with no Qt parent. It keeps references to the main window and its patch list,
// which must outlive it. The two hooks let account_slots_ fill a slot's fields and enable its
// start button, by slot number.
TForm4::TForm4(QWidget& main_window, QComboBox& cbSelectPatch, MessageHook show_message,
               std::string game_directory)
    : QWidget(nullptr),
      main_window_(main_window),
      cbSelectPatch_(cbSelectPatch),
      show_message_(std::move(show_message)),
      game_directory_(std::move(game_directory)),
      account_slots_(
          autologin::AccountSlots::Hooks{
              [this](int n, autologin::SlotField field, const std::string& text) {
                  // Any field other than Account or Password goes to the comment edit.
                  const Slot& slot = SlotControls(n);
                  QLineEdit* edit = field == autologin::SlotField::Account    ? slot.E_Account
                                    : field == autologin::SlotField::Password ? slot.E_Password
                                                                              : slot.E_Comment;
                  edit->setText(QString::fromStdString(text));
              },
              [this](int n, bool enabled) { SlotControls(n).Button_Start->setEnabled(enabled); }},
          game_directory_) {
    setObjectName(QStringLiteral("TForm4"));
    setWindowTitle(QString::fromUtf8(kWindowCaption) + QStringLiteral(" — ") +
                   QString::fromLatin1(kAutoLoginCaption));
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    // Closing only hides it; the main window's closing ends the launcher.
    setAttribute(Qt::WA_QuitOnClose, false);
    setWindowIcon(AppIcon());
    CreateControls();
    WireControls();
    FormCreate();
}

TForm4::~TForm4() = default;

void TForm4::FormCreate() {
    core::LauncherState& state = core::Launcher();
    // A stored layout the window does not know opens the normal one, whose
    // switches then work.
    if (state.g_nShowType < 0 || state.g_nShowType > 2)
        state.g_nShowType = 0;
    // The normal layout's background and height are set here; FormShow switches to the compact or
    // extended layout.
    setFixedWidth(kAutoLoginWidth);
    LoadBackground("Main_AutoLogin", kNormalHeight);
    SetWindowHeight(kNormalHeight);
    PrepareControls();

    // The world box can be used only while the lobby box is checked. Its stored value is read only
    // then, so with the lobby off it stays unchecked. Defaults: lobby on, new patch off, world on.
    cbWorld->setEnabled(false);
    cbLobby->setChecked(ReadInfoBool(kValueEnterLobby, true));
    cbNewPatch->setChecked(ReadInfoBool(kValueNewPatch, false));
    if (cbLobby->isChecked()) {
        cbWorld->setEnabled(true);
        cbWorld->setChecked(ReadInfoBool(kValueEnterWorld, true));
    }

    const autologin::VariantTexts texts = autologin::VariantTextsFor(core::getLanguage());
    // Items are added before the handler is connected, so the index moving from -1 to 0 while the
    // empty box fills is not stored.
    cbSelectAutoLogin->addItems({QString::fromUtf8(texts.first), QString::fromUtf8(texts.second)});
    // From here on a change of the selection, set or chosen, is stored.
    connect(cbSelectAutoLogin, &QComboBox::currentIndexChanged, this,
            [this] { cbSelectAutoLoginChange(); });
}

// Spontaneous show events come from the window system, such as a minimized window being restored.
// Only shows the application asks for run FormShow again.
void TForm4::showEvent(QShowEvent* event) {
    if (!event->spontaneous())
        FormShow();
    QWidget::showEvent(event);
}

void TForm4::FormShow() {
    const core::LauncherState& state = core::Launcher();
    // The stored variant counts as 0 unless it is 0 or 1, as for the main window.
    cbSelectAutoLogin->setCurrentIndex(shell::StoredPatchIndex());
    if (state.g_nShowType == static_cast<int>(AutoLoginLayout::Normal))
        LoadBackground("Main_AutoLogin", Main_FORM->height());
    DirSelect01->SetText(QString::fromUtf8(autologin::AdvancedUsersText(core::getLanguage())));
    ReloadImportedList();
    // Each showing starts with the passwords masked and the button naming the action that unmasks
    // them.
    Button_Password->setText(QStringLiteral("UnHIDE"));
    MaskPasswords(true);
    account_slots_.LoadAccounts();
    // The compact or extended layout is applied only while g_nShowType1First is 0.
    if (state.g_nShowType1First == 0) {
        if (state.g_nShowType == static_cast<int>(AutoLoginLayout::Compact))
            ShowCompactForm();
        else if (state.g_nShowType == static_cast<int>(AutoLoginLayout::Extended))
            ShowExtendedForm();
    }
}

void TForm4::closeEvent(QCloseEvent* event) {
    // The base handler runs first, so FormClose runs only when the close was accepted.
    QWidget::closeEvent(event);
    if (event->isAccepted())
        FormClose();
}

bool TForm4::TallLayoutOpen() {
    const core::LauncherState& state = core::Launcher();
    return state.g_nShowType == static_cast<int>(AutoLoginLayout::Extended) &&
           state.g_nShowType1First == 1;
}

// Places the window by the main window: up by kExtendedLift when the tall extended layout is open,
// down by kOpenBelowMain otherwise.
void TForm4::PlaceByMainWindow() {
    const int top = main_window_.y();
    move(main_window_.x(), TallLayoutOpen() ? top - kExtendedLift : top + kOpenBelowMain);
}

void TForm4::FormClose() {
    // The inverse of PlaceByMainWindow. Example: main window at y 300 in the normal layout, form
    // at 300 + kOpenBelowMain, main window back at 300. If the form was dragged, the main window
    // follows it.
    main_window_.move(x(), TallLayoutOpen() ? y() + kExtendedLift : y() - kOpenBelowMain);
    main_window_.show();
}

// Unchecking the lobby also unchecks and disables the world box; only EnterLobby is written here.
void TForm4::cbLobbyChange() {
    if (cbLobby->isChecked()) {
        cbWorld->setEnabled(true);
        WriteInfoBool(kValueEnterLobby, true);
    } else {
        cbWorld->setEnabled(false);
        cbWorld->setChecked(false);
        WriteInfoBool(kValueEnterLobby, false);
    }
}

void TForm4::cbWorldChange() {
    WriteInfoBool(kValueEnterWorld, cbWorld->isChecked());
}

void TForm4::cbNewPatchChange() {
    WriteInfoBool(kValueNewPatch, cbNewPatch->isChecked());
}

void TForm4::cbSelectAutoLoginChange() {
    const int index = cbSelectAutoLogin->currentIndex();
    shell::WriteSettingInt(shell::kSectionSettings, shell::kValueSelectPatch, index);
    // The main window's list follows without its own change handling.
    cbSelectPatch_.setCurrentIndex(index);
}

void TForm4::MaskPasswords(bool masked) {
    for (Slot& slot : slots_) {
        slot.E_Password->setEchoMode(masked ? QLineEdit::Password : QLineEdit::Normal);
        // The style of masked fields goes by the echo mode.
        slot.E_Password->style()->polish(slot.E_Password);
    }
}

void TForm4::Button_PasswordClick() {
    // The first field decides for all twenty.
    const bool masked = SlotControls(1).E_Password->echoMode() == QLineEdit::Password;
    // The text names the next action, so after the passwords are unmasked it reads HIDE.
    Button_Password->setText(masked ? QStringLiteral("HIDE") : QStringLiteral("UnHIDE"));
    MaskPasswords(!masked);
}

void TForm4::Button_CloseClick() {
    close();
}

void TForm4::CloseIMGClick() {
    close();
}

void TForm4::AboutImgClick() {
    shell::OpenURL(core::Launcher().g_INFO_URL);
}

void TForm4::Main_FORMMouseDown() {
    // Only while the button is down: a move started after it came up would
    // take the window along until the next click.
    if (!platform::DragButtonHeld())
        return;
    // Any widget holding the mouse grab gives it up first, so the system move gets the pointer.
    if (QWidget* grabber = QWidget::mouseGrabber())
        grabber->releaseMouse();
    if (QWindow* window = windowHandle())
        window->startSystemMove();
}

}  // namespace kestrow::ui
