/*
 * Shared helpers for the window tours. ParseOptions checks the command line, OpenLauncherWindow
 * builds and shows the launcher with its outward actions stubbed, and Click drives controls with
 * pointer events. Save grabs a window from the screen, falling back to the screen area under it
 * when the window's own grab comes back a single colour, then hands the picture to Write.
 */
#include "tour.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <QWindow>
#include <algorithm>
#include <cstdio>

#include "app/launcher/startup.h"
#include "ui/skin_resources.h"

namespace kestrow::tour {

// Every name must appear exactly once: with {"--out", "--suffix"}, argc must be 5. An unknown
// name, or a repeated one (emplace reports false), ends the loop.
std::optional<std::map<std::string, std::string>> ParseOptions(
    int argc, char** argv, const std::vector<std::string>& names) {
    std::map<std::string, std::string> values;
    bool ok = argc == 1 + 2 * static_cast<int>(names.size());
    for (int i = 1; ok && i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        ok = std::find(names.begin(), names.end(), name) != names.end() &&
             values.emplace(name, argv[i + 1]).second;
    }
    if (ok)
        return values;
    std::string usage;
    for (const std::string& name : names)
        usage += " " + name + " " + name.substr(2);
    std::fprintf(stderr, "usage: %s%s\n", argv[0], usage.c_str());
    return std::nullopt;
}

std::unique_ptr<ui::TForm1> OpenLauncherWindow(int offset_y) {
    // A real desktop (X, or Windows under Wine): the pictures come from the screen.
    const QString platform = QGuiApplication::platformName();
    if (platform != QLatin1String("xcb") && platform != QLatin1String("windows")) {
        std::fprintf(stderr, "a display is needed (DISPLAY)\n");
        return nullptr;
    }
    QGuiApplication::setWindowIcon(ui::AppIcon());
    ui::WindowActions actions = ui::ShellWindowActions();
    // The link and process-ending actions become no-ops, so a tour opens no browser and ends no
    // game client.
    actions.open_link = [](const std::string&) {};
    actions.kill_game_processes = [] {};
    auto form = std::make_unique<ui::TForm1>(actions);
    if (!app::FormCreate(*form)) {
        std::fprintf(stderr, "another launcher holds the instance lock\n");
        return nullptr;
    }
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        form->move(screen->geometry().center() - form->rect().center() + QPoint(0, offset_y));
    form->show();
    if (!QTest::qWaitForWindowExposed(form.get())) {
        std::fprintf(stderr, "the window did not show\n");
        return nullptr;
    }
    return form;
}

bool Write(const QImage& image, const std::string& path) {
    if (image.isNull() || !image.save(QString::fromStdString(path), "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return false;
    }
    std::printf("%s\n", path.c_str());
    return true;
}

namespace {

// A picture counts as blank when it is null or every pixel equals the top-left one.
bool Blank(const QImage& image) {
    if (image.isNull())
        return true;
    const QRgb first = image.pixel(0, 0);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != first)
                return false;
    return true;
}

}  // namespace

bool Save(QWidget& window, const std::string& path, int wait_ms) {
    QTest::qWait(wait_ms);
    QImage image = window.screen()->grabWindow(window.winId()).toImage();
    if (Blank(image)) {
        // A translucent window on Windows is a layered one, whose own device
        // context holds nothing to copy: the screen's part under it instead,
        // cut to the window's shape.
        const QPixmap screen =
            window.screen()->grabWindow(0, window.x(), window.y(), window.width(), window.height());
        image = QImage(window.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        // An empty mask leaves the whole rectangle unclipped.
        if (!window.mask().isEmpty())
            painter.setClipRegion(window.mask());
        painter.drawPixmap(0, 0, screen);
    }
    return Write(image, path);
}

void Click(QWidget& window, QWidget* control) {
    // The control's centre is mapped into window coordinates. The pointer moves there before
    // clicking, so the hover state comes before the press, as with a real pointer.
    const QPoint at = control->mapTo(&window, control->rect().center());
    QTest::mouseMove(window.windowHandle(), at);
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, at);
}

}  // namespace kestrow::tour
