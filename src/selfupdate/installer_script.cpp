#include "selfupdate/installer_script.h"

#include "platform/code_page.h"
#include "platform/text_rules.h"
#include "selfupdate/selfupdate_texts.h"

namespace kestrow::selfupdate {
namespace {

using platform::Quoted;

}  // namespace

std::string RenderInstallerCmd(const std::string& source, const std::string& target,
                               const std::string& script) {
    const char* const kEnd = "\r\n";
    std::string text;
    text += "@echo off";
    text += kEnd;
    text += "Timeout /t 2 /nobreak >nul";
    text += kEnd;
    text += "move /Y " + Quoted(source) + " " + Quoted(target) + kEnd;
    text += "Timeout /t 1 /nobreak >nul";
    text += kEnd;
    text += "start \"\" " + Quoted(target) + kEnd;
    text += "del " + Quoted(script) + kEnd;
    return platform::Utf8ToCodePage(text, kInstallerCodePage);
}

}  // namespace kestrow::selfupdate
