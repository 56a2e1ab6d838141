#pragma once
// What the window tours share: their options, making the launcher's window as
// kestrow-launcher makes it (with nothing leaving it), clicking, and saving
// pictures from the X screen.

#include <QImage>
#include <QWidget>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/tform1.h"

namespace kestrow::tour {

// "--name value" pairs, exactly the names given; nullopt (usage printed) when
// one is missing, unknown or doubled.
std::optional<std::map<std::string, std::string>> ParseOptions(
    int argc, char** argv, const std::vector<std::string>& names);

// The main window made and created as the launcher does, in the working
// directory, with no browser opened and no game client ended; centred on the
// screen (moved by offset_y) and shown. Null, with the reason on stderr, when
// there is no X display or another launcher runs.
std::unique_ptr<ui::TForm1> OpenLauncherWindow(int offset_y = 0);

// Writes image as a PNG and prints its path.
bool Write(const QImage& image, const std::string& path);
// One window as it is painted (transparent parts transparent), after waiting
// wait_ms for it to settle on screen.
bool Save(QWidget& window, const std::string& path, int wait_ms = 400);

// A left click on control as the pointer gives it.
void Click(QWidget& window, QWidget* control);

}  // namespace kestrow::tour
