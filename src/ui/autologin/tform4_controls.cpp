// The auto-login window's controls: where each lies at creation, how it looks,
// and which handler each event reaches.
#include <QCheckBox>
#include <QFont>

#include "ui/autologin/tform4.h"
#include "ui/autologin/tform4_style.h"
#include "ui/autologin/title_label.h"

namespace kestrow::ui {
namespace {

// Makes a pointer-only button: the object name identifies it, and "role" is a dynamic property,
// which style sheet attribute selectors can match, so corner, tool and start buttons can be styled
// apart.
QPushButton* Button(QWidget* parent, const char* name, const char* text, const char* role,
                    QRect place) {
    auto* button = new QPushButton(QString::fromUtf8(text), parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setProperty("role", QString::fromLatin1(role));
    button->setGeometry(place);
    // Keys stay with the edit fields; the buttons are for the pointer.
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

// The caption is a StatusLabel returned as a plain QLabel; its name is passed as Latin-1 bytes, so
// names built by Numbered must stay ASCII.
QLabel* Caption(QWidget* parent, const QString& name, const char* text, QRect place) {
    auto* label = new StatusLabel(parent, name.toLatin1().constData());
    label->SetText(QString::fromLatin1(text));
    label->setProperty("role", QStringLiteral("caption"));
    label->setGeometry(place);
    return label;
}

QLineEdit* Edit(QWidget* parent, const QString& name, QRect place) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setGeometry(place);
    return edit;
}

QCheckBox* CheckBox(QWidget* parent, const char* name, const char* text, QRect place) {
    auto* box = new QCheckBox(QString::fromLatin1(text), parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setGeometry(place);
    box->setFocusPolicy(Qt::NoFocus);
    return box;
}

// Appends the slot number padded to two digits: Numbered("E_Account", 3) gives "E_Account03" and
// 12 gives "E_Account12", matching the names Button_Start01 to Button_Start20.
QString Numbered(const char* name, int n) {
    return QString::fromLatin1(name) + QString::number(n).rightJustified(2, QLatin1Char('0'));
}

}  // namespace

// Sibling widgets stack in creation order, so Main_FORM, made first, lies beneath every other
// control, and presses that pass through the captions reach it.
void TForm4::CreateControls() {
    setStyleSheet(QString::fromLatin1(kAutoLoginStyle));

    Main_FORM = new SkinImage(this, "Main_FORM");
    Main_FORM->setGeometry(0, 0, kAutoLoginWidth, kNormalHeight);

    AboutImg = new SkinImage(this, "AboutImg");
    AboutImg->setGeometry(622, 7, 14, 14);
    // The about and close images start fully transparent; WireControls animates them to 1 on
    // pointer enter and back to 0 on leave.
    AboutImg->SetOpacity(0.0);
    CloseIMG = new SkinImage(this, "CloseIMG");
    CloseIMG->setGeometry(634, 7, 14, 14);
    CloseIMG->SetOpacity(0.0);
    LoadImageResource(AboutImg, QStringLiteral("AutoLoginAbout"));
    LoadImageResource(CloseIMG, QStringLiteral("AutoLoginClose"));

    MainFormText = new TitleLabel(QString::fromLatin1(kAutoLoginTitle), this);
    MainFormText->setObjectName(QStringLiteral("MainFormText"));
    MainFormText->setGeometry(194, 4, 266, 36);

    // "♦" in the window's corners: the layout switches.
    ShowForm01 = Button(this, "ShowForm01", "♦", "corner", {0, 0, 11, 13});
    // At y 372 = 385 - 13 this button sits in the bottom-left corner of the normal layout, while
    // ShowForm01 keeps the top-left one.
    ShowForm02 = Button(this, "ShowForm02", "♦", "corner", {0, 372, 11, 13});

    cbSelectAutoLogin = new PatchSelector(this, "cbSelectAutoLogin");
    cbSelectAutoLogin->setGeometry(16, 16, 113, 22);
    cbSelectAutoLogin->setFocusPolicy(Qt::NoFocus);

    cbLobby = CheckBox(this, "cbLobby", "Lobby", {592, 112, 60, 18});
    cbLobby->setChecked(true);
    cbWorld = CheckBox(this, "cbWorld", "World", {592, 132, 60, 18});
    cbWorld->setChecked(true);
    // The new-patch box is created and wired like the other two but stays hidden in every layout.
    cbNewPatch = CheckBox(this, "cbNewPatch", "Start New Patch", {592, 152, 60, 18});
    cbNewPatch->hide();

    // All twenty slots exist from the start; the layout functions only show, hide and move them,
    // so SlotControls(n) is valid for any n from 1 to kSlotCount.
    for (int n = 1; n <= autologin::kSlotCount; ++n)
        CreateSlot(n);

    Button_Password = Button(this, "Button_Password", "UnHIDE", "tool", {598, 49, 50, 23});
    Button_Close = Button(this, "Button_Close", "Close", "tool", {600, 320, 48, 23});

    // The import row.
    DirSelect = Button(this, "DirSelect", "[...]", "tool", {20, 354, 41, 21});
    DirSelect01 = new StatusLabel(this, "DirSelect01");
    DirSelect01->setGeometry(70, 350, 280, 15);
    DirSelect02 = new StatusLabel(this, "DirSelect02");
    DirSelect02->setGeometry(76, 365, 274, 15);
    DirSelectBox01 = new PatchSelector(this, "DirSelectBox01");
    DirSelectBox01->setGeometry(360, 352, 233, 22);
    DirSelectBox01->setMaxVisibleItems(10);
    DirSelectBox01->setFocusPolicy(Qt::NoFocus);
    Button_DirSelect = Button(this, "Button_DirSelect", "Start", "start", {607, 350, 41, 25});

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    // The timer is only configured here; StartButtonTimer starts it after a launch, and
    // Timer1Timer stops it on its first tick, so each start yields one 2000 ms wait.
    Timer1->setInterval(kTimer1Interval);
}

// Slot rows are 30 apart, with the button 4 above the captions and 1 above the edits: for n = 3,
// row is 60, the button at y 108, the edits at 109 and the captions at 112; slot 10 ends at button
// y 318.
void TForm4::CreateSlot(int n) {
    Slot& slot = SlotControls(n);
    // Slots 11 to 20 wait, hidden and unplaced, for the extended layout.
    const bool placed = n <= 10;
    const int row = placed ? 30 * (n - 1) : 0;
    const int button_y = placed ? 48 + row : 0, label_y = placed ? 52 + row : 0,
              edit_y = placed ? 49 + row : 0;
    // For slots 11 to 20 every x collapses to 0 as well, so ShowExtendedForm must move each
    // control before showing it.
    const auto at = [placed](int x) { return placed ? x : 0; };
    slot.Button_Start = Button(this, Numbered("Button_Start", n).toLatin1().constData(), "Start",
                               "start", {at(16), button_y, 41, 25});
    slot.Account = Caption(this, Numbered("Account", n), "Acc:", {at(70), label_y, 32, 17});
    slot.Password = Caption(this, Numbered("Password", n), "Pass:", {at(205), label_y, 33, 17});
    slot.Comment = Caption(this, Numbered("Comment", n), "Comment:", {at(347), label_y, 63, 17});
    slot.E_Account = Edit(this, Numbered("E_Account", n), {at(102), edit_y, 94, 23});
    slot.E_Password = Edit(this, Numbered("E_Password", n), {at(238), edit_y, 94, 23});
    slot.E_Comment = Edit(this, Numbered("E_Comment", n), {at(410), edit_y, 171, 23});
    if (!placed) {
        for (QWidget* control : slot.Controls())
            control->hide();
    }
}

void TForm4::PrepareControls() {
    // These controls react to the pointer: they get the hand cursor and explicitly receive mouse
    // events, while the captions below are made transparent.
    std::vector<QWidget*> pointer = {
        AboutImg,         CloseIMG,          Button_Close,  Button_Password, DirSelect,
        Button_DirSelect, ShowForm01,        ShowForm02,    cbLobby,         cbWorld,
        cbNewPatch,       cbSelectAutoLogin, DirSelectBox01};
    std::vector<QLabel*> captions = {MainFormText, DirSelect01, DirSelect02};
    // Hidden slots 11 to 20 are prepared too, so they behave the same once the extended layout
    // shows them.
    for (Slot& slot : slots_) {
        pointer.push_back(slot.Button_Start);
        captions.insert(captions.end(), {slot.Account, slot.Password, slot.Comment});
    }
    for (QWidget* control : pointer) {
        control->setAttribute(Qt::WA_TransparentForMouseEvents, false);
        control->setCursor(Qt::PointingHandCursor);
    }
    // Presses on the captions reach the background and drag the window; a
    // text too long is cut by character, never wrapped.
    for (QLabel* label : captions) {
        label->setAttribute(Qt::WA_TransparentForMouseEvents, true);
        label->setWordWrap(false);
        // A fixed size policy keeps each caption at the geometry set in CreateSlot, whatever its
        // text.
        label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
}

void TForm4::WireControls() {
    // Every connection uses this window as its context object, so Qt drops it when the window is
    // destroyed.
    connect(Main_FORM, &SkinImage::PointerPressed, this, [this] { Main_FORMMouseDown(); });
    for (SkinImage* image : {AboutImg, CloseIMG}) {
        connect(image, &SkinImage::PointerEntered, this,
                [this, image] { AnimateButton(image, 1); });
        connect(image, &SkinImage::PointerLeft, this, [this, image] { AnimateButton(image, 0); });
    }
    // A click counts only when the left button is released while the pointer is still over the
    // image, so pressing and dragging off cancels it.
    connect(AboutImg, &SkinImage::PointerReleased, this, [this](Qt::MouseButton button, bool over) {
        if (button == Qt::LeftButton && over)
            AboutImgClick();
    });
    connect(CloseIMG, &SkinImage::PointerReleased, this, [this](Qt::MouseButton button, bool over) {
        if (button == Qt::LeftButton && over)
            CloseIMGClick();
    });
    connect(ShowForm01, &QPushButton::clicked, this, [this] { ShowForm01Click(); });
    connect(ShowForm02, &QPushButton::clicked, this, [this] { ShowForm02Click(); });
    connect(Button_Password, &QPushButton::clicked, this, [this] { Button_PasswordClick(); });
    connect(Button_Close, &QPushButton::clicked, this, [this] { Button_CloseClick(); });
    connect(DirSelect, &QPushButton::clicked, this, [this] { DirSelectClick(); });
    connect(Button_DirSelect, &QPushButton::clicked, this, [this] { Button_DirSelectClick(); });
    // currentIndexChanged also fires on programmatic changes; FillSelector blocks signals while it
    // refills the list, so only the index it sets afterwards reaches DirSelectBox01Change.
    connect(DirSelectBox01, &QComboBox::currentIndexChanged, this,
            [this] { DirSelectBox01Change(); });
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
    // Setting a check box runs its change handling too, as a click does.
    connect(cbLobby, &QCheckBox::toggled, this, [this] { cbLobbyChange(); });
    connect(cbWorld, &QCheckBox::toggled, this, [this] { cbWorldChange(); });
    connect(cbNewPatch, &QCheckBox::toggled, this, [this] { cbNewPatchChange(); });

    for (int n = 1; n <= autologin::kSlotCount; ++n) {
        Slot& slot = SlotControls(n);
        // n is captured by value, so each of the twenty buttons reports its own slot to
        // Button_StartClick.
        connect(slot.Button_Start, &QPushButton::clicked, this,
                [this, n] { Button_StartClick(n); });
        // Every change of a text, typed or assigned, runs the field's handling.
        const std::pair<QLineEdit*, autologin::SlotField> fields[] = {
            {slot.E_Account, autologin::SlotField::Account},
            {slot.E_Password, autologin::SlotField::Password},
            {slot.E_Comment, autologin::SlotField::Comment},
        };
        for (const auto& [edit, field] : fields) {
            // The text goes to the slot store as UTF-8 through toStdString, keyed by slot number
            // and field, so the store follows every edit without a separate save step.
            connect(edit, &QLineEdit::textChanged, this, [this, n, field](const QString& text) {
                account_slots_.SetField(n, field, text.toStdString());
            });
        }
    }
}

}  // namespace kestrow::ui
