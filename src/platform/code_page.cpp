/*
 * Builds the fallback, round-trip and byte-order-mark conversions on top of Utf8ToCodePage and
 * CodePageToUtf8.
 */
#include "platform/code_page.h"

namespace kestrow::platform {

std::string Utf8ToAnsi(std::string_view utf8) {
    try {
        return Utf8ToCodePage(utf8, AnsiCodePage());
    } catch (const ECodePageError&) {
        return Utf8ToCodePage(utf8, "UTF-8");
    }
}

std::string AnsiToUtf8(std::string_view bytes) {
    try {
        return CodePageToUtf8(bytes, AnsiCodePage());
    } catch (const ECodePageError&) {
        return CodePageToUtf8(bytes, "UTF-8");
    }
}

bool CodePageHolds(std::string_view utf8, const std::string& code_page) {
    // Characters the code page cannot hold come back as "?", so the round trip differs from utf8
    // exactly when something was lost.
    return CodePageToUtf8(Utf8ToCodePage(utf8, code_page), code_page) == utf8;
}

// Byte-order marks are checked first and cut off before converting; text without one is read in
// the ANSI code page.
std::string TextFileToUtf8(std::string_view bytes) {
    if (bytes.starts_with("\xEF\xBB\xBF"))
        return CodePageToUtf8(bytes.substr(3), "UTF-8");
    if (bytes.starts_with("\xFF\xFE"))
        return CodePageToUtf8(bytes.substr(2), "UTF-16LE");
    if (bytes.starts_with("\xFE\xFF"))
        return CodePageToUtf8(bytes.substr(2), "UTF-16BE");
    return AnsiToUtf8(bytes);
}

}  // namespace kestrow::platform
