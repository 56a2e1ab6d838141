/*
 * Gives the process's arguments by converting its own UTF-16 command line to UTF-8 and splitting
 * it with SplitWindowsCommandLine.
 */
#include "platform/win32/windows_api.h"

#include "platform/command_line.h"
#include "platform/win32/wide.h"

namespace kestrow::platform {

std::vector<std::string> ProcessArguments() {
    return SplitWindowsCommandLine(win32::Narrow(::GetCommandLineW()));
}

}  // namespace kestrow::platform
