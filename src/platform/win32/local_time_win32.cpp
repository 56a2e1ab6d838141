/*
 * Gives the local wall-clock time from GetLocalTime, plus the user locale's time and decimal
 * separators, each falling back to ":" or "." when the locale call gives nothing.
 */
#include "platform/win32/windows_api.h"

#include "platform/local_time.h"
#include "platform/win32/wide.h"

namespace kestrow::platform {
namespace {

std::string LocaleText(LCTYPE type, const char* fallback) {
    wchar_t buffer[16] = {};
    const int n = ::GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, type, buffer, 16);
    // n counts the terminator, so 1 or less means an empty or failed read, and n - 1 drops the
    // terminator.
    if (n <= 1)
        return fallback;
    return win32::Narrow(std::wstring_view(buffer, static_cast<std::size_t>(n - 1)));
}

}  // namespace

LocalDateTime LocalNow() {
    SYSTEMTIME now{};
    ::GetLocalTime(&now);
    LocalDateTime out;
    out.year = now.wYear;
    out.month = now.wMonth;
    out.day = now.wDay;
    out.hour = now.wHour;
    out.minute = now.wMinute;
    out.second = now.wSecond;
    out.millisecond = now.wMilliseconds;
    return out;
}

std::string LocalTimeSeparator() {
    return LocaleText(LOCALE_STIME, ":");
}

std::string LocalDecimalSeparator() {
    return LocaleText(LOCALE_SDECIMAL, ".");
}

}  // namespace kestrow::platform
