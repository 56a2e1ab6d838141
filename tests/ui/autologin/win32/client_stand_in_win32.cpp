/*
 * Installs the helper program as the game client at a given path, and reads back a record it
 * wrote: the program path in the host's form and the arguments after it.
 */
#include "client_stand_in.h"

#include <filesystem>

#include "support/temp_dir.h"

namespace kestrow::ui::test {

void InstallClient(const std::string& path) {
    const std::filesystem::path target = kestrow::test::Utf8Path(path);
    std::filesystem::create_directories(target.parent_path());
    // Overwriting lets a test install the client again at the same path.
    std::filesystem::copy_file(kestrow::test::Utf8Path(KESTROW_TEST_HELPER), target,
                               std::filesystem::copy_options::overwrite_existing);
}

std::string ClientProgram(const kestrow::test::ProcessRecord& record) {
    if (record.argv.empty())
        return {};
    // Normalised with preferred separators, so "a/./system/l2.exe" comes out as "a\system\l2.exe"
    // here.
    return kestrow::test::Utf8String(
        kestrow::test::Utf8Path(record.argv[0]).lexically_normal().make_preferred());
}

std::vector<std::string> ClientArguments(const kestrow::test::ProcessRecord& record) {
    if (record.argv.empty())
        return {};
    // argv[0] is the program, so only the later entries are arguments.
    return {record.argv.begin() + 1, record.argv.end()};
}

}  // namespace kestrow::ui::test
