#include "update/side_file_folders.h"

#include <array>

#include "platform/ascii_case.h"
#include "platform/directory_list.h"
#include "platform/path_rules.h"
#include "update/chunk_resume.h"
#include "update/resume_record.h"

namespace kestrow::update {

namespace {

// The endings the side files' own naming gives, so the two cannot drift.
std::array<std::string, 4> SideFileEndings() {
    const ResumeFiles resume = ResumeFilesFor("");
    const ChunkSideFiles chunks = ChunkSideFilesFor("");
    return {resume.side, resume.record, chunks.side, chunks.record};
}

}  // namespace

bool IsSideFileName(std::string_view name) {
    static const std::array<std::string, 4> endings = SideFileEndings();
    for (const std::string& ending : endings) {
        // Windows keeps a name's case but finds it in any.
        if (name.size() > ending.size() &&
            platform::EqualsIgnoringAsciiCase(name.substr(name.size() - ending.size()), ending))
            return true;
    }
    return false;
}

bool SideFileFolders::MayHoldSideFilesOf(const std::string& host_path) {
    std::string folder = platform::ParentDirectory(host_path);
    if (folder.empty())
        return true;  // nothing to list: look the files up
    const auto found = folders_.find(folder);
    if (found != folders_.end())
        return found->second;
    bool any = false;
    for (const platform::DirectoryEntry& entry : platform::ListDirectory(folder)) {
        if (!entry.is_directory && IsSideFileName(entry.name)) {
            any = true;
            break;
        }
    }
    folders_.emplace(std::move(folder), any);
    return any;
}

}  // namespace kestrow::update
