// The main window's controls: where each lies, what it shows at start, and how
// the pointer reaches its action.
#include "ui/tform1.h"

#include <QBitmap>
#include <QCloseEvent>
#include <QColor>
#include <QGraphicsDropShadowEffect>
#include <QRect>
#include <QShowEvent>

#include "core/progress_bar.h"
#include "core/status_texts.h"
#include "shell/links.h"
#include "ui/skin_resources.h"
#include "ui/skin_style.h"

namespace kestrow::ui {
namespace {

// The status line's size lets the longest text of the status table fit its
// 309 pixels whole (DejaVu Sans); only the run's own longer texts are cut.
const char kWindowStyle[] = R"(
QLabel#STATUS { color: #f1f4f9; font-size: 11px; }
QLabel#TextFile, QLabel#TotalFile {
  color: #ffffff; font-size: 11px; font-weight: 600; padding-top: 2px;
}
QComboBox#cbSelectPatch {
  color: #dfe6f0; background: #1a212c; border: 1px solid #3a4658; border-radius: 4px;
  padding: 1px 0 1px 5px; font-size: 11px;
}
QComboBox#cbSelectPatch:hover { border-color: #d9a441; }
QComboBox#cbSelectPatch::drop-down {
  subcontrol-origin: padding; subcontrol-position: center right; border: none; width: 16px;
}
QComboBox#cbSelectPatch::down-arrow { image: url(:/skin/ComboArrow.png); width: 10px; height: 6px; }
QComboBox#cbSelectPatch::down-arrow:on { top: 1px; }
QComboBox#cbSelectPatch QAbstractItemView {
  color: #dfe6f0; background: #1a212c; selection-background-color: #9b6f1f;
  border: 1px solid #3a4658;
}
QPushButton#btnStartBetaPatch {
  color: #f4f6fa; background: #2b3544; border: 1px solid #4a5870; border-radius: 4px;
}
)";

}  // namespace

// The members are built in declaration order: state_, actions_, port_, port_scope_. port_ binds to
// this window before any control exists, and port_scope_, declared after port_, is destroyed
// before it.
TForm1::TForm1(WindowActions actions, QWidget* parent)
    : QWidget(parent), actions_(std::move(actions)), port_(*this), port_scope_(port_) {
    setObjectName(QStringLiteral("TForm1"));
    setWindowTitle(QString::fromUtf8(kWindowCaption));
    // Without a frame there is no title bar; moving the window is done by StartWindowDrag, which
    // WireControls calls on a left press on MAIN_FORM.
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    // The window takes the shape of its background picture.
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(kWindowWidth, kWindowHeight);
    setStyleSheet(QString::fromLatin1(kWindowStyle) + QString::fromLatin1(kSkinScrollBarStyle));
    setWindowIcon(AppIcon());
    // Without a compositor the transparent corners would show black: the
    // window takes the background's shape (both languages share it).
    setMask(QBitmap::fromImage(SkinPicture(QStringLiteral("MainRu")).toImage().createAlphaMask()));
    // The link opener is set before the controls, and the destructor clears it so the shell keeps
    // no action of this window after it ends.
    shell::SetLinkOpener(actions_.open_link);
    CreateControls();
    WireControls();
}

TForm1::~TForm1() {
    // This runs in the destructor body, before the members are destroyed in reverse order, so the
    // state and the port still exist while the threads are ended.
    EndThreads();
    shell::SetLinkOpener({});
}

void TForm1::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Cleared on each showing, so a window shown again may once more show message boxes and start
    // a run.
    closed_ = false;
    // Spontaneous shows come from the window system, for example when the window is restored from
    // minimized. Only a show() made by the program resets the overlays.
    if (!event->spontaneous())
        ResetButtonOverlays();
}

void TForm1::closeEvent(QCloseEvent* event) {
    QWidget::closeEvent(event);
    // If the event ends up ignored, the window stays open and the run is not cut.
    if (!event->isAccepted())
        return;
    closed_ = true;
    // The process ends with the window: the files in progress are cut, not
    // finished as the cancel button lets them.
    if (th && !th->Finished())
        th->Run().Abort();
    // Emitted after the abort, so whatever ends the launcher on Closed finds the run already cut.
    emit Closed();
}

void TForm1::CreateControls() {
    // The full-window background. Every other image is its child, and siblings are stacked in
    // creation order, so controls made later lie above those made earlier.
    MAIN_FORM = new SkinImage(this, "MAIN_FORM");
    MAIN_FORM->setGeometry(0, 0, kWindowWidth, kWindowHeight);

    auto image = [this](const char* name, int x, int y, int w, int h) {
        auto* control = new SkinImage(MAIN_FORM, name);
        control->setGeometry(x, y, w, h);
        return control;
    };
    // A hit control and the overlays above it; the block picture lies one
    // pixel to the left.
    struct Group {
        // These are references to the member pointers, so assigning through g.hit sets the member
        // itself even though the Group is const. block is a pointer to a pointer because groups
        // without a block picture hold null.
        SkinImage *&hit, *&hover, *&press;
        SkinImage** block;
        const char *hit_name, *hover_name, *press_name, *block_name;
        int x, y, w, h;
    };
    // The hover and press overlays take the hit control's rectangle. UPDATE_BUTTON_CLIENT and
    // CANCEL_BUTTON share the rectangle at 46,365; the cancel group starts hidden below.
    const Group groups[] = {
        {SITE_BUTTON, SITE_ON, SITE_PRESS, nullptr, "SITE_BUTTON", "SITE_ON", "SITE_PRESS", nullptr,
         266, 136, 114, 28},
        {FORUM_BUTTON, FORUM_ON, FORUM_PRESS, nullptr, "FORUM_BUTTON", "FORUM_ON", "FORUM_PRESS",
         nullptr, 260, 168, 126, 28},
        {REG_BUTTON, REG_ON, REG_PRESS, nullptr, "REG_BUTTON", "REG_ON", "REG_PRESS", nullptr, 236,
         218, 175, 34},
        {SETTINGS_BUTTON, SETTINGS_ON, SETTINGS_PRESS, nullptr, "SETTINGS_BUTTON", "SETTINGS_ON",
         "SETTINGS_PRESS", nullptr, 484, 62, 31, 32},
        {AUTOLOGIN_BUTTON, AUTOLOGIN_ON, AUTOLOGIN_PRESS, nullptr, "AUTOLOGIN_BUTTON",
         "AUTOLOGIN_ON", "AUTOLOGIN_PRESS", nullptr, 499, 11, 33, 33},
        {ABOUT_BUTTON, ABOUT_ON, ABOUT_PRESS, nullptr, "ABOUT_BUTTON", "ABOUT_ON", "ABOUT_PRESS",
         nullptr, 540, 11, 26, 33},
        {MIN_BUTTON, MIN_ON, MIN_PRESS, nullptr, "MIN_BUTTON", "MIN_ON", "MIN_PRESS", nullptr, 570,
         30, 40, 15},
        {EXIT_BUTTON, EXIT_ON, EXIT_PRESS, nullptr, "EXIT_BUTTON", "EXIT_ON", "EXIT_PRESS", nullptr,
         610, 13, 31, 31},
        {UPDATE_BUTTON, UPDATE_ON, UPDATE_PRESS, &UPDATE_BLOCK, "UPDATE_BUTTON", "UPDATE_ON",
         "UPDATE_PRESS", "UPDATE_BLOCK", 46, 339, 119, 25},
        {UPDATE_BUTTON_CLIENT, UPDATE_ON_CLIENT, UPDATE_PRESS_CLIENT, &UPDATE_BLOCK_CLIENT,
         "UPDATE_BUTTON_CLIENT", "UPDATE_ON_CLIENT", "UPDATE_PRESS_CLIENT", "UPDATE_BLOCK_CLIENT",
         46, 365, 119, 25},
        {CANCEL_BUTTON, CANCEL_ON, CANCEL_PRESS, &CANCEL_BLOCK, "CANCEL_BUTTON", "CANCEL_ON",
         "CANCEL_PRESS", "CANCEL_BLOCK", 46, 365, 119, 25},
    };

    // Made before the groups, so it lies under any of them that overlap it.
    SITE_BUTT = image("SITE_BUTT", 8, 16, 163, 156);
    for (const Group& g : groups) {
        g.hit = image(g.hit_name, g.x, g.y, g.w, g.h);
        g.hover = image(g.hover_name, g.x, g.y, g.w, g.h);
        g.press = image(g.press_name, g.x, g.y, g.w, g.h);
        if (g.block)
            *g.block = image(g.block_name, g.x - 1, g.y, g.w, g.h);
    }

    STATUS = new StatusLabel(MAIN_FORM, "STATUS");
    // This 309-pixel width is the width the window style sheet's status sizing is measured
    // against.
    STATUS->setGeometry(172, 314, 309, 21);
    FileProgress = new ProgressView(MAIN_FORM, "FileProgress");
    // The bars' full width is the one the progress rules draw to.
    constexpr int kBarWidth = static_cast<int>(core::kProgressBarFullWidth);
    FileProgress->setGeometry(172, 339, kBarWidth, 19);
    TotalProgress = new ProgressView(MAIN_FORM, "TotalProgress");
    TotalProgress->setGeometry(172, 366, kBarWidth, 19);
    // The captions are made after the bars, so they lie above them, starting 10 pixels inside each
    // bar's left edge (182 against 172).
    TextFile = new StatusLabel(MAIN_FORM, "TextFile");
    TextFile->setGeometry(182, 337, 211, 21);
    TotalFile = new StatusLabel(MAIN_FORM, "TotalFile");
    TotalFile->setGeometry(182, 364, 211, 21);
    // The captions lie over the bars' fill as well as over their empty track.
    for (StatusLabel* caption : {TextFile, TotalFile}) {
        // The effect is parented to its caption, so it is deleted together with the caption.
        auto* shadow = new QGraphicsDropShadowEffect(caption);
        shadow->setBlurRadius(4);
        shadow->setOffset(0, 1);
        shadow->setColor(QColor(0, 0, 0, 230));
        caption->setGraphicsEffect(shadow);
    }

    // The start buttons lie over the right end of the bars.
    const Group start_groups[] = {
        {START_GAME, START_ON, START_PRESS, &START_BLOCK, "START_GAME", "START_ON", "START_PRESS",
         "START_BLOCK", 496, 289, 129, 127},
        {START_GAME_HF, START_ON_HF, START_PRESS_HF, &START_BLOCK_HF, "START_GAME_HF",
         "START_ON_HF", "START_PRESS_HF", "START_BLOCK_HF", 496, 189, 129, 127},
    };
    // Every start group has a block picture, so unlike the first loop there is no null check.
    // Because these groups are made after the bars, they lie above the bars' right ends.
    for (const Group& g : start_groups) {
        g.hit = image(g.hit_name, g.x, g.y, g.w, g.h);
        g.hover = image(g.hover_name, g.x, g.y, g.w, g.h);
        g.press = image(g.press_name, g.x, g.y, g.w, g.h);
        *g.block = image(g.block_name, g.x, g.y, g.w, g.h);
    }

    cbSelectPatch = new PatchSelector(MAIN_FORM, "cbSelectPatch");
    cbSelectPatch->setGeometry(484, 258, 113, 22);
    // Index 0 is Classic and index 1 is Interlude; RestoreSelectedPatch and SelectedPatchIndex
    // work with these two indexes.
    cbSelectPatch->addItems({QStringLiteral("Classic"), QStringLiteral("Interlude")});
    btnStartBetaPatch = new QPushButton(QString::fromUtf8("Запустить High Five"), MAIN_FORM);
    btnStartBetaPatch->setObjectName(QStringLiteral("btnStartBetaPatch"));
    btnStartBetaPatch->setGeometry(392, 72, 137, 22);
    // Hidden at start; only the wiring below gives it an action.
    btnStartBetaPatch->hide();

    // The flags are made last, so they lie above everything else.
    RUS = image("RUS", 333, 26, 44, 41);
    ENG = image("ENG", 273, 27, 44, 41);

    // At rest: overlays transparent, block pictures, the hidden groups hidden.
    for (SkinImage* overlay : {START_ON,
                               START_PRESS,
                               START_ON_HF,
                               START_PRESS_HF,
                               UPDATE_ON,
                               UPDATE_PRESS,
                               UPDATE_ON_CLIENT,
                               UPDATE_PRESS_CLIENT,
                               CANCEL_ON,
                               CANCEL_PRESS,
                               EXIT_ON,
                               EXIT_PRESS,
                               MIN_ON,
                               MIN_PRESS,
                               SITE_ON,
                               SITE_PRESS,
                               FORUM_ON,
                               FORUM_PRESS,
                               REG_ON,
                               REG_PRESS,
                               SETTINGS_ON,
                               SETTINGS_PRESS,
                               AUTOLOGIN_ON,
                               AUTOLOGIN_PRESS,
                               ABOUT_ON,
                               ABOUT_PRESS,
                               RUS,
                               ENG}) {
        // The flags are in this list because each is its own hover picture. At rest they are
        // transparent, and they become visible when the pointer enters them.
        overlay->SetOpacity(0.0);
    }
    for (SkinImage* hidden :
         {START_BLOCK, UPDATE_BLOCK, UPDATE_BLOCK_CLIENT, START_GAME_HF, START_ON_HF,
          START_PRESS_HF, START_BLOCK_HF, CANCEL_BUTTON, CANCEL_ON, CANCEL_PRESS, CANCEL_BLOCK,
          SETTINGS_BUTTON, SETTINGS_ON, SETTINGS_PRESS}) {
        // The settings group is hidden and wired with no actions. The cancel group is hidden
        // because it lies in the same place as the client-update group.
        hidden->hide();
    }

    // The pictures that are the same in both languages.
    const std::pair<SkinImage*, const char*> fixed[] = {
        {EXIT_ON, "ExitOn"},
        {EXIT_PRESS, "ExitPress"},
        {MIN_ON, "MinOn"},
        {MIN_PRESS, "MinPress"},
        {SETTINGS_ON, "SettingsOn"},
        {SETTINGS_PRESS, "SettingsPress"},
        {AUTOLOGIN_ON, "AutoLoginOn"},
        {AUTOLOGIN_PRESS, "AutoLoginPress"},
        {ABOUT_ON, "AboutOn"},
        {ABOUT_PRESS, "AboutPress"},
        {RUS, "FlagRu"},
        {ENG, "FlagEng"},
    };
    // These pictures are loaded once. The language-dependent ones are loaded by
    // LoadLanguageImages.
    for (const auto& [control, name] : fixed)
        LoadImageResource(control, QString::fromLatin1(name));
    // Both bars are filled with the same tile picture.
    FileProgress->SetTile(SkinPicture(QStringLiteral("ProgressTile")));
    TotalProgress->SetTile(SkinPicture(QStringLiteral("ProgressTile")));

    // The window as laid out, before a language is applied.
    LoadLanguageImages(core::kLanguageRussian);
    // The pictures and texts start in Russian; setLanguage switches both later.
    ApplyLanguageTexts(core::kLanguageRussian);
}

// A press, release or hover animates the overlays. Entering raises the hover overlay to 1; leaving
// drops both overlays to 0; a left press raises the press overlay. On a left release, on_release
// always runs, even when the pointer has left the control, while on_click runs only when the
// release is over the control. Other mouse buttons are ignored.
void TForm1::WireButton(SkinImage* hit, SkinImage* hover, SkinImage* press,
                        std::function<void()> on_release, std::function<void()> on_click) {
    connect(hit, &SkinImage::PointerEntered, this, [this, hover] { AnimateButton(hover, 1); });
    connect(hit, &SkinImage::PointerLeft, this, [this, hover, press] {
        AnimateButton(hover, 0);
        AnimateButton(press, 0);
    });
    connect(hit, &SkinImage::PointerPressed, this, [this, press](Qt::MouseButton button) {
        if (button == Qt::LeftButton)
            AnimateButton(press, 1);
    });
    connect(hit, &SkinImage::PointerReleased, this,
            [this, press, on_release = std::move(on_release), on_click = std::move(on_click)](
                Qt::MouseButton button, bool over_control) {
                if (button != Qt::LeftButton)
                    return;
                AnimateButton(press, 0);
                if (on_release)
                    on_release();
                if (over_control && on_click)
                    on_click();
            });
}

void TForm1::WireControls() {
    // Only presses on the background itself start a drag; the image controls above it receive
    // their own presses.
    connect(MAIN_FORM, &SkinImage::PointerPressed, this, [this](Qt::MouseButton button) {
        if (button == Qt::LeftButton)
            StartWindowDrag();
    });
    WireButton(START_GAME, START_ON, START_PRESS, {}, [this] { START_GAMEClick(); });
    WireButton(START_GAME_HF, START_ON_HF, START_PRESS_HF, {}, [this] { START_GAME_HFClick(); });
    WireButton(UPDATE_BUTTON, UPDATE_ON, UPDATE_PRESS, [this] { RequestPatchUpdate(); }, {});
    WireButton(UPDATE_BUTTON_CLIENT, UPDATE_ON_CLIENT, UPDATE_PRESS_CLIENT,
               [this] { RequestClientUpdate(); }, {});
    WireButton(CANCEL_BUTTON, CANCEL_ON, CANCEL_PRESS, {}, [this] { CANCEL_BUTTONClick(); });
    // Exit acts on release, even off the button, and goes through close() and so through
    // closeEvent.
    WireButton(EXIT_BUTTON, EXIT_ON, EXIT_PRESS, [this] { close(); }, {});
    WireButton(MIN_BUTTON, MIN_ON, MIN_PRESS, [this] { MinimizeWindow(); }, {});
    WireButton(SITE_BUTTON, SITE_ON, SITE_PRESS, [this] { shell::OpenButtonLink(State().g_URL); },
               {});
    WireButton(FORUM_BUTTON, FORUM_ON, FORUM_PRESS,
               [this] { shell::OpenButtonLink(State().g_F_URL); }, {});
    WireButton(REG_BUTTON, REG_ON, REG_PRESS, [this] { shell::OpenButtonLink(State().g_REG_URL); },
               {});
    // Both actions are empty, so this group only animates.
    WireButton(SETTINGS_BUTTON, SETTINGS_ON, SETTINGS_PRESS, {}, {});
    WireButton(AUTOLOGIN_BUTTON, AUTOLOGIN_ON, AUTOLOGIN_PRESS, {}, [this] { ShowAutoLogin(); });
    // A release anywhere opens the info link, and a release over the button also shows the change
    // log, so one click does both.
    WireButton(
        ABOUT_BUTTON, ABOUT_ON, ABOUT_PRESS, [this] { shell::OpenButtonLink(State().g_INFO_URL); },
        [this] { ShowChangeLog(); });
    // There are no hover or press pictures for this control, only a click action.
    WireButton(SITE_BUTT, nullptr, nullptr, {}, [this] { shell::OpenButtonLink(State().g_URL); });
    // A flag is its own hover picture; the flag of the language in use is disabled.
    WireButton(RUS, RUS, nullptr, {}, [this] { setLanguage(core::kLanguageRussian); });
    WireButton(ENG, ENG, nullptr, {}, [this] { setLanguage(core::kLanguageEnglish); });

    // activated is emitted only when the user picks an item, not when the index is set in code.
    connect(cbSelectPatch, &QComboBox::activated, this, [this] { cbSelectPatchChange(); });
    connect(btnStartBetaPatch, &QPushButton::clicked, this, [this] { btnStartBetaPatchClick(); });
}

}  // namespace kestrow::ui
