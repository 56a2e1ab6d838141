/*
 * Builds validation, UTF-8 to UTF-16 conversion and UTF-16 length counting on one decoder, so all
 * three agree on which bytes are malformed; the reverse direction pairs surrogates and encodes
 * through AppendUtf8. Trimmed and TrimmedEnd return views into the caller's text, TrimBlanks a
 * copy, and Quoted adds quotes without escaping.
 */
#include "platform/text_rules.h"

#include <cstdint>

namespace kestrow::platform {

Utf8Step DecodeUtf8At(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[at + k]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80)
        return {lead, 1, true};
    std::size_t n;
    char32_t cp, min;
    // The lead's high bits give the length and its low bits the first payload; min is the smallest
    // code point that length may carry, so C0 80 (value 0 in two bytes) fails the check below.
    if ((lead & 0xE0) == 0xC0) {
        n = 2, cp = lead & 0x1F, min = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        n = 3, cp = lead & 0x0F, min = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        n = 4, cp = lead & 0x07, min = 0x10000;
    } else {
        return {};
    }
    // A sequence cut off by the end of the text is one malformed byte, and its continuation bytes
    // are never read past the end.
    if (text.size() - at < n)
        return {};
    for (std::size_t k = 1; k < n; ++k) {
        if ((byte(k) & 0xC0) != 0x80)
            return {};
        cp = (cp << 6) | (byte(k) & 0x3F);
    }
    // Rejects overlong forms, values above U+10FFFF (such as those from F5 to F7 leads) and
    // surrogates.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return {};
    return {cp, n, true};
}

bool IsValidUtf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const Utf8Step step = DecodeUtf8At(text, i);
        if (!step.valid)
            return false;
        i += step.length;
    }
    return true;
}

std::u16string Utf8ToUtf16(std::string_view utf8, char16_t malformed) {
    std::u16string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        const Utf8Step step = DecodeUtf8At(utf8, i);
        // Advancing before the validity check means each malformed byte gives exactly one output
        // unit.
        i += step.length;
        if (!step.valid) {
            out.push_back(malformed);
        } else if (step.code_point >= 0x10000) {
            // A code point of U+10000 or above becomes a surrogate pair: U+1F600 less 0x10000 is
            // 0xF600, giving D800 + 0x3D = D83D and DC00 + 0x200 = DE00.
            out.push_back(static_cast<char16_t>(0xD800 + ((step.code_point - 0x10000) >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + ((step.code_point - 0x10000) & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(step.code_point));
        }
    }
    return out;
}

std::size_t Utf16Length(std::string_view utf8) {
    std::size_t units = 0;
    for (std::size_t i = 0; i < utf8.size();) {
        const Utf8Step step = DecodeUtf8At(utf8, i);
        i += step.length;
        // Counts the way Utf8ToUtf16 emits units: two for a code point from U+10000 up, one for
        // every other step, malformed ones included.
        units += step.valid && step.code_point >= 0x10000 ? 2 : 1;
    }
    return units;
}

void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

std::string Utf16ToUtf8(std::u16string_view utf16) {
    const auto high = [](char32_t u) { return u >= 0xD800 && u <= 0xDBFF; };
    const auto low = [](char32_t u) { return u >= 0xDC00 && u <= 0xDFFF; };
    std::string out;
    out.reserve(utf16.size());
    for (std::size_t i = 0; i < utf16.size(); ++i) {
        char32_t cp = utf16[i];
        // Only a high surrogate directly followed by a low one combines, and both units are
        // consumed; any other surrogate is lone and becomes U+FFFD.
        if (high(cp) && i + 1 < utf16.size() && low(utf16[i + 1])) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (utf16[++i] - 0xDC00);
        } else if (high(cp) || low(cp)) {
            cp = kReplacementCodePoint;
        }
        AppendUtf8(out, cp);
    }
    return out;
}

std::string_view Trimmed(std::string_view text, std::string_view blanks) {
    const std::size_t first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos)
        return {};
    // first is not npos here, so find_last_not_of also finds a character and the length is at
    // least one.
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

std::string_view TrimmedEnd(std::string_view text, std::string_view blanks) {
    const std::size_t last = text.find_last_not_of(blanks);
    return last == std::string_view::npos ? std::string_view() : text.substr(0, last + 1);
}

std::string TrimBlanks(std::string_view text) {
    // Every byte up to 0x20 is blank; the bytes of non-ASCII UTF-8 are all above 0x7F and are
    // never trimmed.
    const auto blank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
    std::size_t begin = 0, end = text.size();
    while (begin < end && blank(text[begin]))
        ++begin;
    while (end > begin && blank(text[end - 1]))
        --end;
    return std::string(text.substr(begin, end - begin));
}

std::string Quoted(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    out.push_back('"');
    out.append(text);
    out.push_back('"');
    return out;
}

}  // namespace kestrow::platform
