/*
 * Starts the game client as a new process. ClientStartFor builds the quoted command line and the
 * working directory from the executable path, and StartClient checks the path before passing both
 * to the platform process starter.
 */
#include "shell/client_start.h"

#include "platform/env.h"
#include "platform/files.h"
#include "platform/process.h"

namespace kestrow::shell {

ClientStart ClientStartFor(const std::string& path, std::string_view arguments) {
    ClientStart start;
    start.commandLine = "\"" + path + "\"";
    start.commandLine += arguments;
    const std::string folder = platform::ParentDirectory(path);
    // An empty parent stays empty so the current directory is used; otherwise the folder gets its
    // trailing separator.
    start.workingDirectory = folder.empty() ? folder : platform::WithTrailingSeparator(folder);
    return start;
}

bool StartClient(const std::string& path, std::string_view arguments) {
    if (path.find('"') != std::string::npos || !platform::FileExists(path))
        return false;
    const ClientStart start = ClientStartFor(path, arguments);
    return platform::StartProcess(start.commandLine, start.workingDirectory);
}

}  // namespace kestrow::shell
