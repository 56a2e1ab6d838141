/*
 * A Qt style sheet, kept as one string, for the auto-login window. Its rules pick widgets in three
 * ways: by type, by object name (MainFormText, DirSelect01, DirSelect02), or by the value of a
 * dynamic "role" property ("caption", "start", "tool", "corner"). A widget therefore needs that
 * name or property before the sheet is polished onto it, or it keeps only the type rules.
 * Pseudo-states such as :hover, :focus, :pressed, :disabled and :checked change borders and fills
 * for each state. The check mark and the combo arrow are pictures from the :/skin/ resource paths.
 */
#pragma once
// The auto-login window's controls dressed in the main window's skin: dark
// panels, light text, gold for what starts the game and for the focus.

namespace kestrow::ui {

// A raw string literal, so the quotes, braces and semicolons of the sheet are kept as written.
// Because it is inline constexpr, each file that includes this header shares the one array and no
// copy is made per translation unit.
inline constexpr char kAutoLoginStyle[] = R"(
QLabel#MainFormText {
  color: #e9edf4; font-family: "DejaVu Serif"; font-size: 20px; font-weight: 700;
  letter-spacing: 2px;
}
QLabel[role="caption"] { color: #8d99ab; font-size: 11px; }
QLabel#DirSelect01 { color: #d9a441; font-size: 10px; font-weight: 600; }
QLabel#DirSelect02 { color: #8d99ab; font-size: 10px; }

QLineEdit {
  color: #e9edf4; background: #0b0f15; border: 1px solid #2e3746; border-radius: 4px;
  padding: 0 5px; font-size: 12px;
  selection-background-color: #9b6f1f; selection-color: #ffffff;
  lineedit-password-character: 8226;
}
QLineEdit:hover { border-color: #4a5870; }
QLineEdit:focus { border-color: #d9a441; }

QPushButton[role="start"] {
  color: #1a1205; font-size: 11px; font-weight: 700; padding: 0;
  background: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1, stop: 0 #f6cf74, stop: 1 #c48f33);
  border: 1px solid #8f6018; border-radius: 5px;
}
QPushButton[role="start"]:hover {
  background: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1, stop: 0 #fbe0a0, stop: 1 #d9a441);
}
QPushButton[role="start"]:pressed {
  background: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1, stop: 0 #b8802a, stop: 1 #8f6018);
}
QPushButton[role="start"]:disabled {
  color: #5c6572; background: #1a1f27; border-color: #2a313c;
}

QPushButton[role="tool"] {
  color: #dfe6f0; font-size: 11px; font-weight: 600; padding: 0;
  background: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1, stop: 0 #2b3544, stop: 1 #1a212c);
  border: 1px solid #3a4658; border-radius: 4px;
}
QPushButton[role="tool"]:hover { color: #f6cf74; border-color: #d9a441; }
QPushButton[role="tool"]:pressed { color: #d9a441; background: #0b0e13; border-color: #8f6018; }

QPushButton[role="corner"] {
  color: #d9a441; background: transparent; border: none; padding: 0; font-size: 10px;
}
QPushButton[role="corner"]:hover { color: #fbe0a0; }

QCheckBox { color: #dfe6f0; font-size: 11px; spacing: 5px; }
QCheckBox:disabled { color: #5c6572; }
QCheckBox::indicator {
  width: 11px; height: 11px; border: 1px solid #4a5870; border-radius: 3px; background: #0b0f15;
}
QCheckBox::indicator:hover { border-color: #d9a441; }
QCheckBox::indicator:checked {
  background: #d9a441; border-color: #f6cf74; image: url(:/skin/CheckMark.png);
}
QCheckBox::indicator:disabled { background: #141922; border-color: #2e3746; }
QCheckBox::indicator:checked:disabled { background: #4a3c22; border-color: #5a4a2a; }

QComboBox {
  color: #dfe6f0; background: #1a212c; border: 1px solid #3a4658; border-radius: 4px;
  padding: 1px 0 1px 5px; font-size: 11px;
}
QComboBox:hover { border-color: #d9a441; }
QComboBox:disabled { color: #5c6572; }
QComboBox::drop-down {
  subcontrol-origin: padding; subcontrol-position: center right; border: none; width: 16px;
}
QComboBox::down-arrow { image: url(:/skin/ComboArrow.png); width: 10px; height: 6px; }
QComboBox::down-arrow:on { top: 1px; }
QComboBox QAbstractItemView {
  color: #dfe6f0; background: #1a212c; selection-background-color: #9b6f1f;
  border: 1px solid #3a4658;
}
)";

}  // namespace kestrow::ui
