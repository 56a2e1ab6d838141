#pragma once
// Handing the launcher's executable over to a script that replaces it once
// the launcher has ended.

#include <optional>
#include <string>

namespace kestrow::platform {

struct ReplacementScript {
    std::string cmd_path;           // the Installer.cmd already written
    std::string source;             // the new executable
    std::string target;             // where it goes, and what is started afterwards
    std::string working_directory;  // where the new executable starts
};

// Starts the replacement without waiting for it. True when its process was
// created.
//
// Windows: the cmd script itself runs: CreateProcessW with
// ScriptCommandLine(cmd_path) as the command line (false when there is
// none), no handles inherited, IDLE_PRIORITY_CLASS, SW_HIDE; both handles
// closed at once.
//
// POSIX: the cmd script is only a record. The same six steps run as a shell
// script "Installer.sh" beside it (mode 0700): wait 2 s, move source over
// target, wait 1 s, start target in working_directory detached with no
// terminal, delete both scripts. The waits and the move run at the lowest
// priority; the new launcher starts at the normal one, since a lowered
// process could never raise it again (and every game client it starts would
// inherit it). The source is made executable first. The script runs in a
// session of its own with no terminal.
bool StartReplacementScript(const ReplacementScript& script);

// The command line that has cmd run the script at path. Windows: the path
// itself, unquoted; in double quotes when it holds a character at which cmd
// splits the line or that it takes as an escape (& ^ ( ) , ; = %), which
// quotes keep literal; nullopt when it holds two "%", since cmd puts a
// variable's value in place of the name between them, quoted or not, and
// nothing escapes that on a command line. POSIX: the path itself.
std::optional<std::string> ScriptCommandLine(const std::string& path);

// How a cmd script written in code page 866 can name path: the path itself
// when the code page holds every character of it; else (Windows) its short
// 8.3 form, or the short form of its folder joined with its name, when that
// exists and the code page holds it; else nullopt. POSIX runs the shell
// script, not the cmd script, and returns the path itself.
std::optional<std::string> CmdScriptPath(const std::string& path);

}  // namespace kestrow::platform
