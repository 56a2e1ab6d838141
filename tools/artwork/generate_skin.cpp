// Draws the launcher's skin and writes every picture as <name>.png into the
// directory given on the command line.
//   kestrow_artwork_generator OUTPUT_DIR
#include <QDir>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "skin_painter.h"

namespace {

using kestrow::artwork::Command;
using kestrow::artwork::CommandFace;
using kestrow::artwork::Language;
using kestrow::artwork::Link;
using kestrow::artwork::StartFace;
using kestrow::artwork::Tool;

// The family a font file is to be drawn with; empty when the file is missing
// or does not carry it (a condensed face's file also names the plain family).
QString LoadFont(const char* path, const char* family) {
    // addApplicationFont gives a negative id when the file cannot be loaded, and that becomes an
    // empty family.
    const int id = QFontDatabase::addApplicationFont(QString::fromLatin1(path));
    if (id < 0)
        return {};
    const QString wanted = QString::fromLatin1(family);
    // Returns the wanted family name itself only when the file registers it exactly. Any other
    // family in the file does not count.
    return QFontDatabase::applicationFontFamilies(id).contains(wanted) ? wanted : QString();
}

// name carries no extension. Drawing is deferred to the write loop in main, after SetFonts has
// run.
struct Picture {
    std::string name;
    std::function<QImage()> draw;
};

// Forty-four fixed pictures, followed by eighteen generated command buttons, sixty-two in all.
std::vector<Picture> Pictures() {
    namespace a = kestrow::artwork;
    const Language ru = Language::Russian, en = Language::English;
    // The lambdas capture ru and en by value. Tool buttons and the other language-free pictures
    // capture nothing.
    std::vector<Picture> list = {
        {"MainRu", [=] { return a::MainBackground(ru); }},
        {"MainEng", [=] { return a::MainBackground(en); }},
        {"StartGameOnRu", [=] { return a::StartButton(StartFace::Hover, ru, false); }},
        {"StartGameOnEng", [=] { return a::StartButton(StartFace::Hover, en, false); }},
        {"StartGamePressRu", [=] { return a::StartButton(StartFace::Resting, ru, false); }},
        {"StartGamePressEng", [=] { return a::StartButton(StartFace::Resting, en, false); }},
        {"StartGameBlockRu", [=] { return a::StartButton(StartFace::Blocked, ru, false); }},
        {"StartGameBlockEng", [=] { return a::StartButton(StartFace::Blocked, en, false); }},
        {"StartGameOnEngHF", [=] { return a::StartButton(StartFace::Hover, en, true); }},
        {"StartGamePressEngHF", [=] { return a::StartButton(StartFace::Resting, en, true); }},
        {"StartGameBlockEngHF", [=] { return a::StartButton(StartFace::Blocked, en, true); }},
        {"SiteOnRu", [=] { return a::LinkButton(Link::Site, false, ru); }},
        {"SiteOnEng", [=] { return a::LinkButton(Link::Site, false, en); }},
        {"SitePressRu", [=] { return a::LinkButton(Link::Site, true, ru); }},
        {"SitePressEng", [=] { return a::LinkButton(Link::Site, true, en); }},
        {"ForumOnRu", [=] { return a::LinkButton(Link::Forum, false, ru); }},
        {"ForumOnEng", [=] { return a::LinkButton(Link::Forum, false, en); }},
        {"ForumPressRu", [=] { return a::LinkButton(Link::Forum, true, ru); }},
        {"ForumPressEng", [=] { return a::LinkButton(Link::Forum, true, en); }},
        {"RegOnRu", [=] { return a::LinkButton(Link::Registration, false, ru); }},
        {"RegOnEN", [=] { return a::LinkButton(Link::Registration, false, en); }},
        {"RegPressRu", [=] { return a::LinkButton(Link::Registration, true, ru); }},
        {"RegPressEN", [=] { return a::LinkButton(Link::Registration, true, en); }},
        {"ExitOn", [] { return a::ToolButton(Tool::Exit, false); }},
        {"ExitPress", [] { return a::ToolButton(Tool::Exit, true); }},
        {"MinOn", [] { return a::ToolButton(Tool::Minimise, false); }},
        {"MinPress", [] { return a::ToolButton(Tool::Minimise, true); }},
        {"SettingsOn", [] { return a::ToolButton(Tool::Settings, false); }},
        {"SettingsPress", [] { return a::ToolButton(Tool::Settings, true); }},
        {"AutoLoginOn", [] { return a::ToolButton(Tool::AutoLogin, false); }},
        {"AutoLoginPress", [] { return a::ToolButton(Tool::AutoLogin, true); }},
        {"AboutOn", [] { return a::ToolButton(Tool::About, false); }},
        {"AboutPress", [] { return a::ToolButton(Tool::About, true); }},
        {"FlagRu", [=] { return a::Flag(ru); }},
        {"FlagEng", [=] { return a::Flag(en); }},
        {"ProgressTile", [] { return a::ProgressTile(); }},
        {"changelog_background", [] { return a::ChangeLogBackground(); }},
        {"ComboArrow", [] { return a::ComboArrow(); }},
        {"AppIcon", [] { return a::AppIcon(); }},
        {"Main_AutoLogin", [] { return a::AutoLoginBackground(false); }},
        {"Main_AutoLogin_2", [] { return a::AutoLoginBackground(true); }},
        {"AutoLoginAbout", [] { return a::AutoLoginAbout(); }},
        {"AutoLoginClose", [] { return a::AutoLoginClose(); }},
        {"CheckMark", [] { return a::CheckMark(); }},
    };
    // The command buttons: <Command><Face><Language>[_Client].
    struct CommandName {
        Command command;
        const char* prefix;
        const char* suffix;
    };
    // UpdatePatch and UpdateClient share the "Update" prefix. The "_Client" suffix keeps their
    // file names apart.
    const CommandName commands[] = {{Command::UpdatePatch, "Update", ""},
                                    {Command::UpdateClient, "Update", "_Client"},
                                    {Command::Cancel, "Cancel", ""}};
    const std::pair<CommandFace, const char*> faces[] = {{CommandFace::Hover, "On"},
                                                         {CommandFace::Pressed, "Press"},
                                                         {CommandFace::Blocked, "Block"}};
    for (const CommandName& c : commands) {
        for (const auto& [face, face_name] : faces) {
            // Three commands times three faces times two languages make eighteen names, such as
            // "UpdatePressEng_Client" or "CancelBlockRu".
            for (const auto& [language, language_name] :
                 {std::pair{ru, "Ru"}, std::pair{en, "Eng"}}) {
                // Copied into plain locals so each lambda holds its own values after the loops
                // end.
                const Command command = c.command;
                const CommandFace f = face;
                const Language l = language;
                list.push_back({std::string(c.prefix) + face_name + language_name + c.suffix,
                                [=] { return a::CommandButton(command, f, l); }});
            }
        }
    }
    return list;
}

}  // namespace

int main(int argc, char** argv) {
    // Created before the argument check because the font database calls below need a running
    // QGuiApplication.
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_DIR\n", argv[0]);
        // Exit code 2 means wrong usage. Every other failure exits with 1.
        return 2;
    }
    kestrow::artwork::SkinFonts fonts{
        LoadFont("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "DejaVu Sans"),
        LoadFont("/usr/share/fonts/truetype/dejavu/DejaVuSerif-Bold.ttf", "DejaVu Serif"),
        LoadFont("/usr/share/fonts/truetype/dejavu/DejaVuSansCondensed-Bold.ttf",
                 "DejaVu Sans Condensed"),
    };
    // These two faces are registered only under families already checked above. Their results are
    // ignored, so a missing file here does not stop the run.
    LoadFont("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf", "DejaVu Sans");
    LoadFont("/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf", "DejaVu Serif");
    // All three families are needed. Any empty one ends the run before anything is drawn.
    if (fonts.sans.isEmpty() || fonts.serif.isEmpty() || fonts.condensed.isEmpty()) {
        std::fprintf(stderr, "the DejaVu fonts (fonts-dejavu-core) are needed\n");
        return 1;
    }
    kestrow::artwork::SetFonts(fonts);

    const QDir out(QString::fromLocal8Bit(argv[1]));
    // mkpath also creates missing parent folders. An existing folder is used as it is.
    if (!out.exists() && !QDir().mkpath(out.path())) {
        std::fprintf(stderr, "cannot create %s\n", argv[1]);
        return 1;
    }
    int written = 0;
    // Stops at the first picture that cannot be saved, so pictures written before it stay on disk.
    for (const auto& picture : Pictures()) {
        const QString path = out.filePath(QString::fromStdString(picture.name) + ".png");
        if (!picture.draw().save(path, "PNG")) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
        ++written;
    }
    // On success this reports the full count of sixty-two.
    std::printf("%d pictures in %s\n", written, argv[1]);
    return 0;
}
