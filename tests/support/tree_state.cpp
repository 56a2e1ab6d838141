/*
 * Describes directory trees for before-and-after comparisons. ArchivesAndPartsBelow lists leftover
 * archive and side-file names by suffix. TreeSnapshot maps each entry's path relative to root to
 * one text made of type, permissions, modification time and, when readable, content. Two snapshots
 * are equal only when nothing listed changed.
 */
#include "support/tree_state.h"

#include <filesystem>

#include "support/temp_dir.h"

namespace kestrow::test {

namespace fs = std::filesystem;

std::vector<std::string> ArchivesAndPartsBelow(const std::string& dir) {
    std::vector<std::string> out;
    // The throwing iterator is used, so a missing dir raises an exception; only the base name is
    // kept, so the same name from two folders appears twice.
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
        const std::string name = e.path().filename().string();
        if (name.ends_with(".lzma") || name.ends_with(".kestrow-part") ||
            name.ends_with(".kestrow-resume") || name.ends_with(".kestrow-resume-record") ||
            name.ends_with(".kestrow-chunks") || name.ends_with(".kestrow-chunks-record"))
            out.push_back(name);
    }
    return out;
}

std::map<std::string, std::string> TreeSnapshot(const std::string& root) {
    std::map<std::string, std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        std::error_code ec;
        // symlink_status describes a link itself rather than its target; errors here and in
        // last_write_time are ignored.
        const fs::file_status st = fs::symlink_status(e.path(), ec);
        const auto mtime = fs::last_write_time(e.path(), ec).time_since_epoch().count();
        std::string state = std::to_string(static_cast<int>(st.type())) + " " +
                            std::to_string(static_cast<unsigned>(st.permissions())) + " " +
                            std::to_string(mtime);
        // Content is read only for regular files whose owner may read them; other entries are
        // compared by type, mode and time alone.
        if (e.is_regular_file() && (st.permissions() & fs::perms::owner_read) != fs::perms::none)
            state += " " + ReadFile(e.path().string());
        // generic_string gives forward slashes, so a file a.txt in sub has the key "sub/a.txt" on
        // every platform.
        out[fs::relative(e.path(), root).generic_string()] = state;
    }
    return out;
}

}  // namespace kestrow::test
