/*
 * Answers file-system questions with stat and statvfs, and creates directories, deletes files and
 * replaces files on POSIX. Predicates and sizes report failure as false or -1. The replace path
 * throws EFCreateError through CannotCreate. ReplaceFile calls CheckReplaceable first, then gives
 * the source the target's permission bits before renaming it over the target.
 */
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <limits>

#include "platform/env.h"
#include "platform/error.h"
#include "platform/files.h"

namespace kestrow::platform {
namespace {

[[noreturn]] void CannotCreate(const std::string& path, int error_code) {
    throw EFCreateError("Cannot create file \"" + path + "\". " + SystemErrorMessage(error_code));
}

}  // namespace

bool CreateDirectoryChain(const std::string& path) {
    if (path.empty())
        return false;
    std::string partial;
    partial.reserve(path.size());
    // Running i up to size() treats the end as one more separator, so each prefix is created in
    // turn: "a/b/c" makes "a", then "a/b", then "a/b/c". The empty prefix and "/" of an absolute
    // path are skipped, and EEXIST is not a failure.
    for (size_t i = 0; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == kPathSeparator) {
            if (!partial.empty() && partial != "/") {
                if (mkdir(partial.c_str(), 0755) != 0 && errno != EEXIST)
                    return false;
            }
        }
        if (i < path.size())
            partial.push_back(path[i]);
    }
    // The final check fails when EEXIST came from a non-directory already at the full path.
    return DirectoryExists(path);
}

bool FileExists(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool DirectoryExists(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool SameDirectory(const std::string& a, const std::string& b) {
    struct stat sa {};
    struct stat sb {};
    return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && S_ISDIR(sa.st_mode) &&
           S_ISDIR(sb.st_mode) && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

std::int64_t FileSize(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode))
        return -1;
    return static_cast<std::int64_t>(st.st_size);
}

bool IsReadOnly(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && (st.st_mode & S_IWUSR) == 0;
}

bool SetNormalAttributes(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0)
        return false;
    // Only the permission bits (07777) are written back, with the owner's write bit added.
    return chmod(path.c_str(), (st.st_mode & 07777) | S_IWUSR) == 0;
}

bool DeleteFile(const std::string& path) {
    return unlink(path.c_str()) == 0;
}

void CheckReplaceable(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0)
        return;
    if (S_ISDIR(st.st_mode))
        CannotCreate(path, EISDIR);
    // rename() ignores the target's own bits; Windows refuses a read-only
    // target, and so do we (even for root).
    if ((st.st_mode & S_IWUSR) == 0)
        CannotCreate(path, EACCES);
}

void ReplaceFile(const std::string& from, const std::string& to) {
    CheckReplaceable(to);
    struct stat st {};
    // The target's rwx bits go to the source before the rename, so the new file keeps the old
    // file's permissions. When there is no existing target, the source keeps its own mode.
    if (stat(to.c_str(), &st) == 0 && chmod(from.c_str(), st.st_mode & 0777) != 0)
        CannotCreate(to, errno);
    if (std::rename(from.c_str(), to.c_str()) != 0)
        CannotCreate(to, errno);
}

std::int64_t FreeDiskSpace(const std::string& path) {
    struct statvfs fs {};
    if (statvfs(path.c_str(), &fs) != 0)
        return -1;
    constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    const std::uint64_t block = fs.f_frsize;
    const std::uint64_t blocks = fs.f_bavail;
    // Comparing blocks with kMax / block before multiplying clamps the result to the int64 maximum
    // instead of overflowing. A zero block size yields 0.
    if (block != 0 && blocks > kMax / block)
        return static_cast<std::int64_t>(kMax);
    return static_cast<std::int64_t>(blocks * block);
}

std::string GameToHostPath(std::string_view game_relative) {
    std::string out(game_relative);
    for (char& c : out) {
        if (c == '\\')
            c = kPathSeparator;
    }
    return out;
}

}  // namespace kestrow::platform
