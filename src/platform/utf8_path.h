#pragma once
// The launcher's strings are UTF-8; std::filesystem takes and gives narrow
// strings in the ANSI code page on Windows. Every path that crosses between
// the two goes through these.

#include <filesystem>
#include <string>
#include <string_view>

namespace kestrow::platform {

inline std::filesystem::path Utf8Path(std::string_view utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

inline std::string PathText(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

// With '/' between the parts, as the catalogues' relative names are kept.
inline std::string GenericPathText(const std::filesystem::path& path) {
    const std::u8string text = path.generic_u8string();
    return std::string(text.begin(), text.end());
}

}  // namespace kestrow::platform
