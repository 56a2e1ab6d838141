/*
 * On Linux the client is a two-byte file started through the Wine helper, so in the recorded argv
 * the client path is at index 3 and its arguments start at index 4.
 */
#include "client_stand_in.h"

#include "support/temp_dir.h"

namespace kestrow::ui::test {

void InstallClient(const std::string& path) {
    kestrow::test::WriteFile(path, "MZ");
}

std::string ClientProgram(const kestrow::test::ProcessRecord& record) {
    return record.argv.size() > 3 ? record.argv[3] : std::string();
}

std::vector<std::string> ClientArguments(const kestrow::test::ProcessRecord& record) {
    if (record.argv.size() < 4)
        return {};
    return {record.argv.begin() + 4, record.argv.end()};
}

}  // namespace kestrow::ui::test
