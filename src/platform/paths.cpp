/*
 * Appends the host separator when one is missing, and joins two path parts with exactly one
 * separator; an empty first part returns the second unchanged.
 */
#include "platform/env.h"

namespace kestrow::platform {

std::string WithTrailingSeparator(std::string path) {
    if (path.empty() || !IsPathSeparator(path.back()))
        path.push_back(kPathSeparator);
    return path;
}

std::string JoinPath(const std::string& a, const std::string& b) {
    if (a.empty())
        return b;
    std::string rest = b;
    while (!rest.empty() && IsPathSeparator(rest.front()))
        rest.erase(rest.begin());
    return WithTrailingSeparator(a) + rest;
}

}  // namespace kestrow::platform
