/*
 * Lists a folder's entries on Windows, excluding "." and "..", each with a flag telling whether it
 * is a directory; a folder that cannot be searched gives an empty list.
 */
#include "platform/win32/windows_api.h"

#include <string_view>

#include "platform/directory_list.h"
#include "platform/env.h"
#include "platform/win32/wide.h"

namespace kestrow::platform {
namespace {

struct FindCloser {
    HANDLE h;
    ~FindCloser() { ::FindClose(h); }
};

}  // namespace

std::vector<DirectoryEntry> ListDirectory(const std::string& path) {
    std::vector<DirectoryEntry> entries;
    WIN32_FIND_DATAW data{};
    // A trailing separator followed by "*" matches every entry inside the folder itself.
    HANDLE h = ::FindFirstFileW(win32::Wide(WithTrailingSeparator(path) + "*").c_str(), &data);
    if (h == INVALID_HANDLE_VALUE)
        return entries;
    // Closes the search handle on every exit, including an exception.
    FindCloser closer{h};
    do {
        const std::string name = win32::Narrow(data.cFileName);
        if (name == "." || name == "..")
            continue;
        entries.push_back({name, (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0});
    } while (::FindNextFileW(h, &data));
    return entries;
}

}  // namespace kestrow::platform
