#pragma once
// The command script that swaps the launcher's executable once it has ended.

#include <string>

namespace kestrow::selfupdate {

// The six lines of Installer.cmd, each ended by CR LF, in code page 866
// (characters it lacks become "?"): wait 2 s, move source over target, wait
// 1 s, start target, delete script. The paths are written as given, in
// double quotes, each "%" doubled so that cmd reads it as itself.
std::string RenderInstallerCmd(const std::string& source, const std::string& target,
                               const std::string& script);

}  // namespace kestrow::selfupdate
