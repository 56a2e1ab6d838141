#pragma once
// The launcher's window caption, also the title of its message boxes.

namespace kestrow::ui {

inline constexpr char kWindowCaption[] = "Updater Brenholt";

}  // namespace kestrow::ui
