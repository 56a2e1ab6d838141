#pragma once
// Starting the game client: one rule for the main window's launch and the
// auto-login window's.

#include <string>
#include <string_view>

namespace kestrow::shell {

struct ClientStart {
    std::string commandLine;
    std::string workingDirectory;  // with a trailing separator; empty: the current one
};

// Command line "\"" + path + "\"" + arguments (which bring their own leading
// spaces); the working directory is the path's folder.
ClientStart ClientStartFor(const std::string& path, std::string_view arguments = {});

// Creates that process without waiting for it; true when it was created. A
// path that names no file is not started (under Wine it would still give a
// process), nor is one holding a double quote, which would end the quoted
// program name early and start another.
bool StartClient(const std::string& path, std::string_view arguments = {});

}  // namespace kestrow::shell
