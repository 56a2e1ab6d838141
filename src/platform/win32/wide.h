#pragma once
// UTF-16 at the Windows API, UTF-8 in the launcher's strings; handle ownership.

#include "platform/win32/windows_api.h"

#include <string>
#include <string_view>

namespace kestrow::platform::win32 {

// Malformed UTF-8 becomes malformed (U+FFFD), one per byte that starts no
// valid sequence.
std::wstring Wide(std::string_view utf8, wchar_t malformed = L'\xFFFD');
// A lone surrogate becomes U+FFFD.
std::string Narrow(std::wstring_view utf16);

// FormatMessageW's text for a Win32 error code, without the line break.
std::string ErrorText(DWORD code);

// Closes a kernel handle; INVALID_HANDLE_VALUE and null both mean none.
class UniqueHandle {
  public:
    UniqueHandle() = default;
    explicit UniqueHandle(HANDLE h) : h_(h) {}
    ~UniqueHandle() { Reset(); }
    UniqueHandle(UniqueHandle&& other) noexcept : h_(other.Release()) {}
    UniqueHandle& operator=(UniqueHandle&& other) noexcept {
        if (this != &other) {
            Reset();
            h_ = other.Release();
        }
        return *this;
    }
    UniqueHandle(const UniqueHandle&) = delete;
    UniqueHandle& operator=(const UniqueHandle&) = delete;

    HANDLE Get() const { return h_; }
    bool Valid() const { return h_ != nullptr && h_ != INVALID_HANDLE_VALUE; }
    HANDLE Release() {
        HANDLE h = h_;
        h_ = nullptr;
        return h;
    }
    void Reset() {
        if (Valid())
            ::CloseHandle(h_);
        h_ = nullptr;
    }

  private:
    HANDLE h_ = nullptr;
};

}  // namespace kestrow::platform::win32
