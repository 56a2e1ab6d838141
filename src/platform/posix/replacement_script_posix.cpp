/*
 * Swaps in a downloaded program file after the launcher exits, using a small sh script written
 * next to cmd_path and started detached. StartReplacementScript gets the script text from
 * ShellScript, which quotes every path with ShellQuoted, gives the source file execute bits and
 * spawns /bin/sh on the script. The script moves source over target, starts target from
 * working_directory and deletes itself and cmd_path. The two path helpers return their argument
 * unchanged.
 */
#include <sys/stat.h>

#include <string>

#include "platform/env.h"
#include "platform/error.h"
#include "platform/file_stream.h"
#include "platform/files.h"
#include "platform/posix/spawn.h"
#include "platform/replacement_script.h"

namespace kestrow::platform {
namespace {

constexpr char kShellScriptName[] = "Installer.sh";

// One word for sh, whatever the path holds: inside single quotes only the
// quote itself needs care.
std::string ShellQuoted(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) {
        // Each quote ends the quoted run, adds an escaped quote and reopens it, so it's becomes
        // 'it'\''s'.
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    quoted += '\'';
    return quoted;
}

std::string ShellScript(const ReplacementScript& s, const std::string& sh_path) {
    const std::string target = ShellQuoted(s.target);
    std::string text = "#!/bin/sh\n";
    text += "nice -n 19 sleep 2\n";
    // The target is quoted once and used both as the destination here and as the command started
    // below.
    text += "nice -n 19 mv -f -- " + ShellQuoted(s.source) + " " + target + "\n";
    text += "nice -n 19 sleep 1\n";
    text += "cd " + ShellQuoted(s.working_directory) + " && " + target +
            " </dev/null >/dev/null 2>&1 &\n";
    // The script deletes its own file while sh is running it; on POSIX the open file stays
    // readable until sh is done.
    text += "rm -f -- " + ShellQuoted(sh_path) + " " + ShellQuoted(s.cmd_path) + "\n";
    return text;
}

// The downloaded file arrives without execute bits; it gets those of the
// running launcher (a fresh 0755 when they cannot be read).
void MakeExecutable(const std::string& path) {
    mode_t mode = 0755;
    struct stat st {};
    // Only the permission bits are copied, and the owner always gets read, write and execute on
    // top, so a launcher at 0555 gives 0755.
    if (::stat(ExecutablePath().c_str(), &st) == 0)
        mode = st.st_mode & 0777;
    ::chmod(path.c_str(), mode | S_IRWXU);
}

}  // namespace

bool StartReplacementScript(const ReplacementScript& script) {
    const std::string folder = ParentDirectory(script.cmd_path);
    // With no folder the name is relative and resolves against the current directory.
    const std::string sh_path =
        folder.empty() ? kShellScriptName : JoinPath(folder, kShellScriptName);
    try {
        DeleteFile(sh_path);
        const std::string text = ShellScript(script, sh_path);
        FileStream out(sh_path, OpenMode::Create, ShareMode::DenyWrite);
        ::fchmod(out.NativeHandle(), 0700);
        out.Write(text.data(), static_cast<std::int64_t>(text.size()));
    } catch (const Error&) {
        return false;
    }
    MakeExecutable(script.source);
    posix::SpawnRequest request;
    request.argv = {"/bin/sh", sh_path};
    request.working_directory = script.working_directory;
    request.quiet = true;
    return posix::SpawnDetached(request);
}

// Never returns nullopt.
std::optional<std::string> ScriptCommandLine(const std::string& path) {
    return path;
}

std::optional<std::string> CmdScriptPath(const std::string& path) {
    return path;
}

}  // namespace kestrow::platform
