/*
 * Converts between UTF-8 and named code pages on Windows. A name resolves to a Windows code page
 * number through a table of iconv names or a CP, WINDOWS- or IBM prefix with digits. UTF-8 and
 * both UTF-16 byte orders are converted here by hand; every other page goes through the system
 * conversion functions with UTF-16 between, and an unknown name throws ECodePageError.
 */
#include "platform/win32/windows_api.h"

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/ascii_case.h"
#include "platform/code_page.h"
#include "platform/text_rules.h"
#include "platform/win32/wide.h"

namespace kestrow::platform {
namespace {

// The Windows numbers of UTF-16 little- and big-endian; they are converted by hand below and never
// passed to the system conversion functions.
constexpr UINT kUtf16Le = 1200;
constexpr UINT kUtf16Be = 1201;

struct NamedPage {
    std::string_view name;
    UINT number;
};

// The iconv names the launcher meets, with their Windows numbers; "CPnnnn",
// "WINDOWS-nnnn" and "IBMnnn" carry their number in the name.
constexpr NamedPage kNamedPages[] = {
    {"UTF-8", CP_UTF8},     {"UTF8", CP_UTF8},
    {"UTF-16LE", kUtf16Le}, {"UTF-16BE", kUtf16Be},
    {"UTF-16", kUtf16Le},   {"KOI8-R", 20866},
    {"KOI8-U", 21866},      {"US-ASCII", 20127},
    {"ASCII", 20127},       {"ANSI_X3.4-1968", 20127},
    {"SHIFT_JIS", 932},     {"SJIS", 932},
    {"GBK", 936},           {"GB2312", 936},
    {"BIG5", 950},          {"EUC-KR", 51949},
    {"EUC-JP", 20932},      {"MACINTOSH", 10000},
    {"ISO-8859-1", 28591},  {"ISO-8859-2", 28592},
    {"ISO-8859-5", 28595},  {"ISO-8859-15", 28605},
    {"LATIN1", 28591},      {"CP65001", CP_UTF8},
};

// Zero means no match: at least one character must follow the prefix and every one of them must be
// a digit; the 100000 guard stops before the next digit could overflow. "CP1251" gives 1251, while
// "CP" and "CP12a" give 0.
UINT NumberAfter(std::string_view name, std::string_view prefix) {
    if (name.size() <= prefix.size() ||
        !EqualsIgnoringAsciiCase(name.substr(0, prefix.size()), prefix))
        return 0;
    UINT number = 0;
    for (char c : name.substr(prefix.size())) {
        if (c < '0' || c > '9' || number > 100000)
            return 0;
        number = number * 10 + static_cast<UINT>(c - '0');
    }
    return number;
}

UINT CodePageNumber(const std::string& name) {
    for (const NamedPage& page : kNamedPages) {
        if (EqualsIgnoringAsciiCase(name, page.name))
            return page.number;
    }
    UINT number = 0;
    for (std::string_view prefix : {"CP", "WINDOWS-", "IBM"}) {
        if ((number = NumberAfter(name, prefix)) != 0)
            break;
    }
    // These three skip IsValidCodePage because the conversions below handle them without the
    // system's code page functions.
    if (number == CP_UTF8 || number == kUtf16Le || number == kUtf16Be)
        return number;
    if (number == 0 || !::IsValidCodePage(number))
        throw ECodePageError("Unknown code page \"" + name + "\"");
    return number;
}

// Writes one UTF-16 unit as two bytes in the requested order: 0x0416 becomes 16 04 little-endian
// and 04 16 big-endian.
void PutUtf16(std::string& out, std::uint16_t unit, bool big_endian) {
    const char low = static_cast<char>(unit & 0xFF), high = static_cast<char>(unit >> 8);
    out.push_back(big_endian ? high : low);
    out.push_back(big_endian ? low : high);
}

// Text of one code page from UTF-16; characters it cannot hold become its
// default character, without best-fit look-alikes.
std::string FromWide(std::wstring_view text, UINT page) {
    if (text.empty())
        return {};
    DWORD flags = WC_NO_BEST_FIT_CHARS;
    int n = ::WideCharToMultiByte(page, flags, text.data(), static_cast<int>(text.size()), nullptr,
                                  0, nullptr, nullptr);
    // Some code pages reject WC_NO_BEST_FIT_CHARS with ERROR_INVALID_FLAGS; the size query is then
    // repeated without it, and the same flags are used for the real conversion.
    if (n == 0 && ::GetLastError() == ERROR_INVALID_FLAGS) {
        flags = 0;
        n = ::WideCharToMultiByte(page, flags, text.data(), static_cast<int>(text.size()), nullptr,
                                  0, nullptr, nullptr);
    }
    // A failed size query leaves n at 0, so the result is empty.
    std::string out(static_cast<std::size_t>(n), '\0');
    if (n > 0) {
        ::WideCharToMultiByte(page, flags, text.data(), static_cast<int>(text.size()), out.data(),
                              n, nullptr, nullptr);
    }
    return out;
}

}  // namespace

std::string AnsiCodePage() {
    const UINT page = ::GetACP();
    // A system page of 65001 is named "UTF-8", any other "CPnnnn", both forms that CodePageNumber
    // reads back.
    return page == CP_UTF8 ? std::string("UTF-8") : "CP" + std::to_string(page);
}

std::string Utf8ToCodePage(std::string_view utf8, const std::string& code_page) {
    const UINT page = CodePageNumber(code_page);
    // Malformed UTF-8 is one "?" per byte that begins no character.
    const std::wstring text = win32::Wide(utf8, L'?');
    if (page == CP_UTF8)
        return win32::Narrow(text);
    if (page == kUtf16Le || page == kUtf16Be) {
        std::string out;
        for (wchar_t unit : text)
            PutUtf16(out, static_cast<std::uint16_t>(unit), page == kUtf16Be);
        return out;
    }
    return FromWide(text, page);
}

std::string CodePageToUtf8(std::string_view bytes, const std::string& code_page) {
    const UINT page = CodePageNumber(code_page);
    if (page == CP_UTF8)
        return win32::Narrow(win32::Wide(bytes));
    if (page == kUtf16Le || page == kUtf16Be) {
        std::wstring text;
        // Bytes are taken in pairs; an odd last byte belongs to no unit and is marked with U+FFFD
        // after conversion.
        for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
            const auto a = static_cast<unsigned char>(bytes[i]);
            const auto b = static_cast<unsigned char>(bytes[i + 1]);
            text.push_back(static_cast<wchar_t>(page == kUtf16Be ? (a << 8) | b : (b << 8) | a));
        }
        std::string out = win32::Narrow(text);
        if (bytes.size() % 2 != 0)
            out += kReplacementUtf8;  // a cut-off code unit
        return out;
    }
    if (bytes.empty())
        return {};
    // Without MB_ERR_INVALID_CHARS, an invalid byte does not make the conversion fail.
    const int n =
        ::MultiByteToWideChar(page, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    std::wstring text(static_cast<std::size_t>(n), L'\0');
    if (n > 0) {
        ::MultiByteToWideChar(page, 0, bytes.data(), static_cast<int>(bytes.size()), text.data(),
                              n);
    }
    return win32::Narrow(text);
}

}  // namespace kestrow::platform
