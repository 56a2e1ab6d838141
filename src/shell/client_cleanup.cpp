/*
 * Deletes files from a game folder, either one file by path or every plain file in a folder whose
 * name matches a wildcard mask. DeleteMatching walks one directory listing and passes each
 * matching full path to a deletion callback. That lets CleanClientFiles take its deleter from the
 * options, while DeleteFilesByMask always uses DeleteFileIfExists. CleanClientFiles removes dumps
 * and logs from system_classic and three fixed files, and shows one error message if any step
 * throws.
 */
#include "shell/client_cleanup.h"

#include "core/window_port.h"
#include "platform/ascii_case.h"
#include "platform/directory_list.h"
#include "platform/env.h"
#include "platform/files.h"
#include "platform/text_rules.h"
#include "shell/game_launch.h"
#include "shell/shell_texts.h"

namespace kestrow::shell {
namespace {

void DeleteMatching(const std::string& directory, const std::string& mask,
                    const std::function<bool(const std::string&)>& delete_file) {
    const std::string dir = platform::TrimBlanks(directory);
    // A blank directory or mask, or a directory that does not exist, deletes nothing and calls the
    // callback no time.
    if (dir.empty() || platform::TrimBlanks(mask).empty() || !platform::DirectoryExists(dir))
        return;
    const std::string d = platform::WithTrailingSeparator(dir);
    for (const platform::DirectoryEntry& entry : platform::ListDirectory(dir)) {
        // Subdirectories are skipped and never descended into, so only plain files directly in
        // this folder reach the callback.
        if (entry.is_directory || !MatchesMask(entry.name, mask))
            continue;
        delete_file(d + entry.name);
    }
}

}  // namespace

bool DeleteFileIfExists(const std::string& path) {
    const std::string p = platform::TrimBlanks(path);
    // A blank path or a file that is not there gives false without trying to delete anything.
    if (p.empty() || !platform::FileExists(p))
        return false;
    // Windows does not delete a read-only file; keep it here as well.
    if (platform::IsReadOnly(p))
        return false;
    return platform::DeleteFile(p);
}

// Matches with backtracking on the last '*'. When a character fails after a star, the star takes
// one more name character and matching restarts just past it. Letters are compared in ASCII lower
// case. Example: name "a.log", mask "*.log". The '*' sets star=0 and resume=0. Then '.' against
// 'a' fails, so n becomes 1. ".log" then matches to the end, and m reaches 5, the mask's length.
bool MatchesMask(std::string_view name, std::string_view mask) {
    std::size_t n = 0, m = 0;
    std::size_t star = std::string_view::npos, resume = 0;
    while (n < name.size()) {
        if (m < mask.size() &&
            (mask[m] == '?' || platform::LowerAscii(mask[m]) == platform::LowerAscii(name[n]))) {
            ++n;
            ++m;
        } else if (m < mask.size() && mask[m] == '*') {
            star = m++;
            resume = n;
        } else if (star != std::string_view::npos) {
            m = star + 1;
            n = ++resume;
        } else {
            return false;
        }
    }
    // Trailing stars match an empty rest, so "abc" matches "abc*"; any other unmatched mask
    // character gives false.
    while (m < mask.size() && mask[m] == '*')
        ++m;
    return m == mask.size();
}

void DeleteFilesByMask(const std::string& directory, const std::string& mask) {
    DeleteMatching(directory, mask, DeleteFileIfExists);
}

void CleanClientFiles(const CleanOptions& options) {
    const std::function<bool(const std::string&)> delete_file =
        options.delete_file ? options.delete_file : DeleteFileIfExists;
    const std::string& game = options.game_directory;
    // A throw from any step skips the deletions after it and shows one message; the callbacks'
    // false results are not reported.
    try {
        DeleteMatching(ClientPath(kFolderClassic, game), "*.dmp", delete_file);
        DeleteMatching(ClientPath(kFolderClassic, game), "*.log", delete_file);
        delete_file(ClientPath("systextures\\Crest.utx", game));
        delete_file(ClientPath("resource\\cr\\Crest.utx", game));
        delete_file(ClientPath("system\\Upload.exe", game));
    } catch (...) {
        core::Window().ShowMessage(kCleanErrorMessage);
    }
}

}  // namespace kestrow::shell
