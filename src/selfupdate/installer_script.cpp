#include "selfupdate/installer_script.h"

#include "platform/code_page.h"
#include "platform/text_rules.h"
#include "selfupdate/selfupdate_texts.h"

namespace kestrow::selfupdate {
namespace {

// A path in double quotes as a line of the script: cmd expands %...% even
// inside quotes, so a "%" in a folder name is written "%%". The other
// characters cmd treats specially (& ^ ( ) < > |) are literal inside quotes.
std::string QuotedPath(const std::string& path) {
    std::string text = "\"";
    for (char c : path) {
        if (c == '%')
            text += '%';
        text += c;
    }
    return text + "\"";
}

}  // namespace

std::string RenderInstallerCmd(const std::string& source, const std::string& target,
                               const std::string& script) {
    const char* const kEnd = "\r\n";
    std::string text;
    text += "@echo off";
    text += kEnd;
    text += "Timeout /t 2 /nobreak >nul";
    text += kEnd;
    text += "move /Y " + QuotedPath(source) + " " + QuotedPath(target) + kEnd;
    text += "Timeout /t 1 /nobreak >nul";
    text += kEnd;
    text += "start \"\" " + QuotedPath(target) + kEnd;
    text += "del " + QuotedPath(script) + kEnd;
    return platform::Utf8ToCodePage(text, kInstallerCodePage);
}

}  // namespace kestrow::selfupdate
