/*
 * Splits and joins path text by string search alone, with no system calls: the file name,
 * extension and parent come from the last separator of the given style. The trailing-separator
 * helpers use IsDriveRoot so that a root such as "/" or "D:\" keeps its separator.
 */
#include "platform/path_rules.h"

namespace kestrow::platform {
namespace {

// True only for three characters with a colon second and a separator third, as in "D:\" or "D:/",
// and only under the Windows style.
bool IsDriveRoot(std::string_view path, PathStyle style) {
    return style == PathStyle::kWindows && path.size() == 3 && path[1] == ':' &&
           IsSeparatorOf(style, path[2]);
}

}  // namespace

std::string_view FileNameOf(std::string_view path, PathStyle style) {
    const std::size_t pos = path.find_last_of(SeparatorsOf(style));
    return pos == std::string_view::npos ? path : path.substr(pos + 1);
}

std::string_view ExtensionOf(std::string_view path, PathStyle style) {
    const std::string_view name = FileNameOf(path, style);
    // Searching only the file name keeps a dot in a directory from counting: "a.b/c" yields empty,
    // and "x/y.tar.gz" yields "gz".
    const std::size_t dot = name.rfind('.');
    return dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
}

std::string ParentDirectory(std::string_view path, PathStyle style) {
    const std::size_t pos = path.find_last_of(SeparatorsOf(style));
    if (pos == std::string_view::npos)
        return {};
    // pos + 1 keeps the separator that makes a root; otherwise the separator is cut, so "a/b/c"
    // gives "a/b" and "abc/" gives "abc".
    if (pos == 0 || IsDriveRoot(path.substr(0, pos + 1), style))
        return std::string(path.substr(0, pos + 1));
    return std::string(path.substr(0, pos));
}

std::string WithoutTrailingSeparator(std::string path, PathStyle style) {
    // size() > 1 stops at a lone "/", and IsDriveRoot stops at "D:\": "D:\\" trims to "D:\", "a//"
    // to "a" and "//" to "/".
    while (path.size() > 1 && IsSeparatorOf(style, path.back()) && !IsDriveRoot(path, style))
        path.pop_back();
    return path;
}

std::string WithTrailingSeparator(std::string path) {
    if (path.empty() || !IsPathSeparator(path.back()))
        path.push_back(kPathSeparator);
    return path;
}

std::string JoinPath(const std::string& a, const std::string& b) {
    if (a.empty())
        return b;
    std::string rest = b;
    // Dropping b's leading separators keeps "a/" plus "/b" from doubling to "a//b"; the result is
    // "a/b". An empty a returns b untouched, leading separators included.
    while (!rest.empty() && IsPathSeparator(rest.front()))
        rest.erase(rest.begin());
    return WithTrailingSeparator(a) + rest;
}

}  // namespace kestrow::platform
