#pragma once
// The game client a launch starts, as the tests put it in place, and what it
// received. Linux: a file named like the client, run through the Wine
// stand-in (argv: stand-in, "record", "--wine-stand-in", client, arguments).
// Windows: a copy of the recording test client itself (argv: client,
// arguments).

#include <string>
#include <vector>

#include "platform/process_record.h"

namespace kestrow::ui::test {

void InstallClient(const std::string& path);
// The program the launch named, its separators the host's own.
std::string ClientProgram(const kestrow::test::ProcessRecord& record);
// What the client receives after its name.
std::vector<std::string> ClientArguments(const kestrow::test::ProcessRecord& record);

}  // namespace kestrow::ui::test
