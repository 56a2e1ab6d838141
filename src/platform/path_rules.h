#pragma once
// Path rules every module shares: separators, the parts of a file name,
// joining, and trailing separators with the roots kept. Portable, no system
// calls; the style names whose rules apply, the host's by default.

#include <string>
#include <string_view>

namespace kestrow::platform {

// POSIX separates with '/'; Windows with '\' and '/' and has drive roots
// ("D:\").
enum class PathStyle { kPosix, kWindows };

#ifdef _WIN32
inline constexpr PathStyle kHostPathStyle = PathStyle::kWindows;
#else
inline constexpr PathStyle kHostPathStyle = PathStyle::kPosix;
#endif

// The host's directory separator ('/' on POSIX, '\' on Windows).
inline constexpr char kPathSeparator = kHostPathStyle == PathStyle::kWindows ? '\\' : '/';

constexpr std::string_view SeparatorsOf(PathStyle style) {
    return style == PathStyle::kWindows ? "\\/" : "/";
}

constexpr bool IsSeparatorOf(PathStyle style, char c) {
    return c == '/' || (style == PathStyle::kWindows && c == '\\');
}

// A character that separates directories on this host (Windows takes '/' too).
constexpr bool IsPathSeparator(char c) {
    return IsSeparatorOf(kHostPathStyle, c);
}

// The last part of a path (all of it when it has no separator).
std::string_view FileNameOf(std::string_view path, PathStyle style = kHostPathStyle);

// What follows the last '.' of the file name, without the dot; empty when
// the name has no dot.
std::string_view ExtensionOf(std::string_view path, PathStyle style = kHostPathStyle);

// The directory part (without trailing separator), or empty when the path has
// no separator. A root keeps its separator: "/x" gives "/", "D:\x" "D:\".
std::string ParentDirectory(std::string_view path, PathStyle style = kHostPathStyle);

// Without trailing separators; a root keeps its own ("/" stays "/", "D:\"
// stays "D:\").
std::string WithoutTrailingSeparator(std::string path, PathStyle style = kHostPathStyle);

// Appends the host's separator unless the text already ends with one.
std::string WithTrailingSeparator(std::string path);

// Joins two path parts with exactly one separator between them.
std::string JoinPath(const std::string& a, const std::string& b);

}  // namespace kestrow::platform
