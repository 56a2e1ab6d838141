/*
 * Converts between the launcher's UTF-8 strings and the UTF-16 the Windows API takes, by copying
 * through the portable char16_t conversions, and turns a Win32 error code into UTF-8 text.
 */
#include "platform/text_rules.h"
#include "platform/win32/wide.h"

namespace kestrow::platform::win32 {

// wchar_t is UTF-16 on Windows; the conversions are the portable ones.
std::wstring Wide(std::string_view utf8, wchar_t malformed) {
    const std::u16string utf16 = Utf8ToUtf16(utf8, static_cast<char16_t>(malformed));
    return std::wstring(utf16.begin(), utf16.end());
}

std::string Narrow(std::wstring_view utf16) {
    return Utf16ToUtf8(std::u16string(utf16.begin(), utf16.end()));
}

std::string ErrorText(DWORD code) {
    wchar_t* buffer = nullptr;
    const DWORD n = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::string text;
    // n counts the wchar_t written without the terminating null, so the view stops before it.
    if (n > 0 && buffer != nullptr)
        text = Narrow(std::wstring_view(buffer, n));
    if (buffer != nullptr)
        ::LocalFree(buffer);
    // Trimming removes the message's trailing line break; when the lookup yields nothing, the
    // fallback reads "System error 5" for code 5.
    text = std::string(TrimmedEnd(text, kLineBreaksAndSpace));
    return text.empty() ? "System error " + std::to_string(code) : text;
}

}  // namespace kestrow::platform::win32
