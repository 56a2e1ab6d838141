#pragma once
// Text rules every module shares: UTF-8 and UTF-16 with one validity rule,
// trimming, and how a value is quoted in a log line. Portable, no system calls.
//
// Valid UTF-8 is the shortest form of a code point up to U+10FFFF that is no
// surrogate (D800–DFFF). Everything else — overlong forms, C0/C1 and F5–FF
// leads, stray continuation bytes, surrogates, a sequence cut off by the end
// of the text — is malformed, and every byte that starts no valid sequence is
// one malformed unit. Valid UTF-16 pairs every high surrogate with a low one.
// Callers that hand text on (the Windows API, a code page, a log) replace a
// malformed unit with U+FFFD (or '?'); the publisher refuses a name that holds
// one.

#include <cstddef>
#include <string>
#include <string_view>

namespace kestrow::platform {

inline constexpr char32_t kReplacementCodePoint = U'\xFFFD';
inline constexpr std::string_view kReplacementUtf8 = "\xEF\xBF\xBD";  // U+FFFD

// One step of the decoder at text[at]: the code point and the bytes it takes,
// or valid == false with length 1 for a byte that starts no valid sequence.
struct Utf8Step {
    char32_t code_point = 0;
    std::size_t length = 1;
    bool valid = false;
};
Utf8Step DecodeUtf8At(std::string_view text, std::size_t at);

bool IsValidUtf8(std::string_view text);

// Each malformed unit becomes malformed.
std::u16string Utf8ToUtf16(std::string_view utf8, char16_t malformed = u'\xFFFD');

// The UTF-16 code units Utf8ToUtf16 gives for the text (what a name takes up
// at the Windows API).
std::size_t Utf16Length(std::string_view utf8);

// A lone surrogate becomes U+FFFD.
std::string Utf16ToUtf8(std::u16string_view utf16);

// Appends the UTF-8 form of a code point (one that is no surrogate).
void AppendUtf8(std::string& out, char32_t code_point);

// Blank sets for Trimmed: each reader keeps the one its format has.
inline constexpr std::string_view kSpaceAndTab = " \t";
inline constexpr std::string_view kAsciiWhiteSpace = " \t\r\n\v\f";
inline constexpr std::string_view kLineBreaksAndSpace = "\r\n ";

// Without the blanks at both ends.
std::string_view Trimmed(std::string_view text, std::string_view blanks);
// Without the blanks at the end.
std::string_view TrimmedEnd(std::string_view text, std::string_view blanks);
// Without the control characters and spaces (bytes up to ' ') at both ends:
// how the launcher trims names, paths and version texts.
std::string TrimBlanks(std::string_view text);

// The text between double quotes, as log lines show names and paths.
std::string Quoted(std::string_view text);

}  // namespace kestrow::platform
