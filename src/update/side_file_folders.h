#pragma once
// Whether a folder holds anything an earlier run left beside a file (a
// resume side file, a chunk side file or a record), asked once per folder:
// one listing of it instead of four lookups for every up-to-date file in it,
// which on Windows cost far more than the listing.

#include <string>
#include <string_view>
#include <unordered_map>

namespace kestrow::update {

// A name an earlier run's side file or record may have.
bool IsSideFileName(std::string_view name);

class SideFileFolders {
  public:
    // False when the folder of host_path holds no side file of any file: then
    // none of this file's can be there either. One caller thread.
    bool MayHoldSideFilesOf(const std::string& host_path);

  private:
    std::unordered_map<std::string, bool> folders_;  // folder -> holds any
};

}  // namespace kestrow::update
