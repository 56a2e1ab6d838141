// The game client of the Windows window tests: writes its working directory
// and its arguments, as Windows splits its command line, to the file named by
// KESTROW_TEST_RECORD (fields ended by NUL, the second empty: no descriptors
// are inherited here), whole by renaming, then exits.
#include <windows.h>
// After windows.h.
#include <shellapi.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/env.h"
#include "platform/win32/wide.h"

int main() {
    using namespace kestrow::platform;
    const std::string out = GetEnv("KESTROW_TEST_RECORD");
    if (out.empty())
        return 2;
    int argc = 0;
    wchar_t** argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
    const std::string temp = out + ".part";
    {
        std::ofstream file(std::filesystem::path(win32::Wide(temp)), std::ios::binary);
        file << WithTrailingSeparator(CurrentDirectory()) << '\0' << '\0';
        for (int i = 0; i < argc; ++i)
            file << win32::Narrow(argv[i]) << '\0';
        if (!file.flush())
            return 3;
    }
    ::LocalFree(argv);
    return ::MoveFileExW(win32::Wide(temp).c_str(), win32::Wide(out).c_str(),
                         MOVEFILE_REPLACE_EXISTING)
               ? 0
               : 4;
}
