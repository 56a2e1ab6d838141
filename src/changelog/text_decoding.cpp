/*
 * Picks the charset parameter out of a Content-Type value and decodes a body with it through ICU
 * converters. CharsetOf walks the parameters after the media type. DecodeText passes a checked
 * charset name to ucnv_open and converts in fixed-size chunks. A rejected name, an unknown charset
 * or a failed conversion falls back to mapping each byte to the code point of the same value.
 */
#include "changelog/text_decoding.h"

#include <unicode/ucnv.h>

#include <array>
#include <memory>

#include "platform/ascii_case.h"
#include "platform/text_rules.h"

namespace kestrow::changelog {
namespace {

constexpr std::size_t kMaxCharsetName = 40;

bool IsSpace(char ch) {
    return ch == ' ' || ch == '\t';
}

std::string_view Trim(std::string_view s) {
    return platform::Trimmed(s, platform::kSpaceAndTab);
}

// The name comes from the server. The converter library also takes file
// paths and option suffixes in a name, so only a plain token goes to it.
bool IsCharsetToken(std::string_view name) {
    // The length cap and the allowed characters keep any name holding a slash, comma or space away
    // from ucnv_open.
    if (name.empty() || name.size() > kMaxCharsetName)
        return false;
    for (char ch : name) {
        const bool ok = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') ||
                        (ch >= '0' && ch <= '9') || ch == '-' || ch == '_' || ch == '.' ||
                        ch == ':' || ch == '+';
        if (!ok)
            return false;
    }
    return true;
}

// Latin-1 decoding: byte 0xE9 becomes U+00E9, and the result always has one unit per byte.
std::u16string Latin1(std::string_view bytes) {
    std::u16string out(bytes.size(), u'\0');
    for (std::size_t i = 0; i < bytes.size(); ++i)
        out[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[i]));
    return out;
}

struct ConverterCloser {
    void operator()(UConverter* c) const { ucnv_close(c); }
};
using Converter = std::unique_ptr<UConverter, ConverterCloser>;

// Reads a quoted-string starting after its opening quote; rest is advanced past it.
std::string QuotedValue(std::string_view& rest) {
    std::string value;
    std::size_t i = 0;
    while (i < rest.size() && rest[i] != '"') {
        // A backslash makes the next character literal; a backslash as the very last character is
        // kept as it is.
        if (rest[i] == '\\' && i + 1 < rest.size())
            ++i;
        value.push_back(rest[i]);
        ++i;
    }
    // Steps over the closing quote when there is one; an unterminated quote consumes all of rest.
    rest.remove_prefix(i < rest.size() ? i + 1 : i);
    return value;
}

}  // namespace

std::string CharsetOf(std::string_view content_type) {
    const std::size_t first = content_type.find(';');
    if (first == std::string_view::npos)
        return {};
    std::string_view rest = content_type.substr(first + 1);
    const auto skip_to_next = [&rest] {
        const std::size_t semicolon = rest.find(';');
        rest =
            semicolon == std::string_view::npos ? std::string_view{} : rest.substr(semicolon + 1);
    };
    while (!rest.empty()) {
        // For "text/html; q; charset=\"utf-8\"" the parameter q has no '=' and is skipped, so
        // charset yields utf-8. A trailing name with neither '=' nor ';' ends the search empty.
        const std::size_t stop = rest.find_first_of("=;");
        if (stop == std::string_view::npos)
            return {};
        const std::string_view name = Trim(rest.substr(0, stop));
        const bool has_value = rest[stop] == '=';
        rest.remove_prefix(stop + 1);
        if (!has_value)
            continue;
        while (!rest.empty() && IsSpace(rest.front()))
            rest.remove_prefix(1);
        std::string value;
        if (!rest.empty() && rest.front() == '"') {
            rest.remove_prefix(1);
            value = QuotedValue(rest);
            skip_to_next();
        } else {
            value = std::string(Trim(rest.substr(0, rest.find(';'))));
            skip_to_next();
        }
        // The name is matched without regard to ASCII case, and the first charset parameter wins;
        // later ones are never reached.
        if (platform::EqualsIgnoringAsciiCase(name, "charset"))
            return value;
    }
    return {};
}

std::u16string DecodeText(std::string_view bytes, std::string_view charset) {
    if (!IsCharsetToken(charset))
        return Latin1(bytes);
    UErrorCode status = U_ZERO_ERROR;
    Converter converter(ucnv_open(std::string(charset).c_str(), &status));
    if (U_FAILURE(status) || !converter)
        return Latin1(bytes);

    std::u16string out;
    out.reserve(bytes.size());
    std::array<UChar, 4096> buffer;
    const char* source = bytes.data();
    const char* const end = bytes.data() + bytes.size();
    for (;;) {
        UChar* target = buffer.data();
        status = U_ZERO_ERROR;
        // flush is true because the whole input is given in one go. When the buffer fills, the
        // call reports U_BUFFER_OVERFLOW_ERROR, and the loop keeps what was written and goes on
        // from where source stopped.
        ucnv_toUnicode(converter.get(), &target, buffer.data() + buffer.size(), &source, end,
                       nullptr, true, &status);
        out.append(buffer.data(), static_cast<std::size_t>(target - buffer.data()));
        if (status != U_BUFFER_OVERFLOW_ERROR)
            break;
    }
    // A failure throws away what was converted so far and decodes the whole body as Latin-1
    // instead.
    if (U_FAILURE(status))
        return Latin1(bytes);
    return out;
}

std::u16string DecodeBody(std::string_view body, std::string_view content_type) {
    return DecodeText(body, CharsetOf(content_type));
}

}  // namespace kestrow::changelog
