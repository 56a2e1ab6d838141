/*
 * Implements file-system queries and changes over Win32 calls. FileExists, DirectoryExists,
 * FileSize and IsReadOnly all read attributes through Attributes; CreateDirectoryChain builds each
 * missing folder of a path in turn; SameDirectory compares volume serial and file index;
 * ReplaceFile moves one file over another after CheckReplaceable; FreeDiskSpace reports the space
 * available to the caller. Failures to create or replace throw EFCreateError, while queries report
 * failure as false or -1.
 */
#include "platform/win32/windows_api.h"

#include <limits>
#include <optional>
#include <tuple>

#include "platform/env.h"
#include "platform/error.h"
#include "platform/files.h"
#include "platform/win32/wide.h"

namespace kestrow::platform {
namespace {

// Never returns: always throws EFCreateError naming the path and the system text for error_code.
[[noreturn]] void CannotCreate(const std::string& path, DWORD error_code) {
    throw EFCreateError("Cannot create file \"" + path + "\". " + win32::ErrorText(error_code));
}

// False when the path cannot be queried, for example when it does not exist; data is then not to
// be used.
bool Attributes(const std::string& path, WIN32_FILE_ATTRIBUTE_DATA& data) {
    return ::GetFileAttributesExW(win32::Wide(path).c_str(), GetFileExInfoStandard, &data) != 0;
}

// The volume and file index of an existing directory.
std::optional<std::tuple<DWORD, DWORD, DWORD>> DirectoryIdentity(const std::string& path) {
    // Access 0 with FILE_FLAG_BACKUP_SEMANTICS opens a directory handle only to read its identity,
    // and full sharing keeps it from conflicting with other openers.
    const HANDLE h = ::CreateFileW(win32::Wide(path).c_str(), 0,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return std::nullopt;
    BY_HANDLE_FILE_INFORMATION info{};
    const bool ok = ::GetFileInformationByHandle(h, &info) != 0 &&
                    (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    ::CloseHandle(h);
    if (!ok)
        return std::nullopt;
    // Two spellings of one directory yield the same triple, which SameDirectory relies on.
    return std::tuple{info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow};
}

}  // namespace

// Walks the path one character at a time; at each separator and at the end, the prefix gathered so
// far is created if missing. For "C:\a\b" it meets "C:" (a root, skipped), then "C:\a", then
// "C:\a\b". An empty path gives false.
bool CreateDirectoryChain(const std::string& path) {
    if (path.empty())
        return false;
    std::string partial;
    partial.reserve(path.size());
    // i runs one past the end so the whole path is handled as the last prefix.
    for (std::size_t i = 0; i <= path.size(); ++i) {
        if (i == path.size() || IsPathSeparator(path[i])) {
            // Drive roots ("C:") and the "\\server\share" prefix are not created.
            const bool root = partial.empty() || (partial.size() == 2 && partial[1] == ':') ||
                              partial.find_first_not_of("\\/") == std::string::npos;
            // A folder that appears in between and reports ERROR_ALREADY_EXISTS is not a failure.
            if (!root && !DirectoryExists(partial) &&
                !::CreateDirectoryW(win32::Wide(partial).c_str(), nullptr) &&
                ::GetLastError() != ERROR_ALREADY_EXISTS) {
                return false;
            }
        }
        if (i < path.size())
            partial.push_back(path[i]);
    }
    // The final check also catches a last component that exists as a file rather than a folder.
    return DirectoryExists(path);
}

bool FileExists(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    return Attributes(path, data) && (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool SameDirectory(const std::string& a, const std::string& b) {
    const auto ia = DirectoryIdentity(a);
    // A first path that cannot be opened gives false even when b fails too; otherwise both
    // identity triples must match.
    return ia && ia == DirectoryIdentity(b);
}

bool DirectoryExists(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    return Attributes(path, data) && (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

std::int64_t FileSize(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    // Missing paths and directories both give -1.
    if (!Attributes(path, data) || (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return -1;
    // The size comes in two 32-bit halves: high 1 and low 5 give 4294967301.
    return static_cast<std::int64_t>((static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) |
                                     data.nFileSizeLow);
}

bool IsReadOnly(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    return Attributes(path, data) && (data.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
}

bool SetNormalAttributes(const std::string& path) {
    return ::SetFileAttributesW(win32::Wide(path).c_str(), FILE_ATTRIBUTE_NORMAL) != 0;
}

bool DeleteFile(const std::string& path) {
    return ::DeleteFileW(win32::Wide(path).c_str()) != 0;
}

// A missing target passes; a directory or a read-only file at that path is refused as access
// denied.
void CheckReplaceable(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!Attributes(path, data))
        return;
    if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        CannotCreate(path, ERROR_ACCESS_DENIED);
    if ((data.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0)
        CannotCreate(path, ERROR_ACCESS_DENIED);
}

void ReplaceFile(const std::string& from, const std::string& to) {
    CheckReplaceable(to);
    WIN32_FILE_ATTRIBUTE_DATA data{};
    // The source takes the target's attributes before the move, so the replaced file keeps them.
    if (Attributes(to, data) &&
        !::SetFileAttributesW(win32::Wide(from).c_str(), data.dwFileAttributes)) {
        CannotCreate(to, ::GetLastError());
    }
    if (!::MoveFileExW(win32::Wide(from).c_str(), win32::Wide(to).c_str(),
                       MOVEFILE_REPLACE_EXISTING)) {
        CannotCreate(to, ::GetLastError());
    }
}

std::int64_t FreeDiskSpace(const std::string& path) {
    // GetDiskFreeSpaceExW takes a directory: a file stands for its folder.
    std::string directory = path;
    // A file stands for its parent folder; a bare file name with no parent uses the current
    // directory.
    if (FileExists(path)) {
        directory = ParentDirectory(path);
        if (directory.empty())
            directory = CurrentDirectory();
    } else if (!DirectoryExists(path)) {
        return -1;
    }
    ULARGE_INTEGER available{};
    // The directory gets a trailing separator, which a share root such as \\server\share needs.
    if (!::GetDiskFreeSpaceExW(win32::Wide(WithTrailingSeparator(directory)).c_str(), &available,
                               nullptr, nullptr))
        return -1;
    constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    // Clamped so a count above the int64 range cannot turn negative and read as the -1 failure
    // value.
    return static_cast<std::int64_t>(available.QuadPart > kMax ? kMax : available.QuadPart);
}

// Catalogue names are Windows paths already.
std::string GameToHostPath(std::string_view game_relative) {
    return std::string(game_relative);
}

}  // namespace kestrow::platform
