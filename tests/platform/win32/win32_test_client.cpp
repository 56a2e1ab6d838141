// A small Windows program the Win32 platform tests start as a real process:
//   record ...        writes its raw command line, its working directory, its
//                     start-up flags, show mode and priority class to the
//                     file named by KESTROW_TEST_RECORD (whole, by renaming)
//   hold-mutex NAME   takes the single-instance mutex NAME, prints
//                     "acquired" or "busy", then waits until it is ended
//   sleep             prints "ready" and waits until it is ended
#include <windows.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "platform/env.h"
#include "platform/single_instance.h"
#include "platform/win32/wide.h"

namespace {

[[noreturn]] void WaitToBeEnded() {
    for (;;)
        ::Sleep(INFINITE);
}

int Record() {
    const std::string out = kestrow::platform::GetEnv("KESTROW_TEST_RECORD");
    if (out.empty())
        return 2;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    ::GetStartupInfoW(&startup);
    const std::string temp = out + ".part";
    {
        std::ofstream file(std::filesystem::path(kestrow::platform::win32::Wide(temp)),
                           std::ios::binary);
        file << kestrow::platform::win32::Narrow(::GetCommandLineW()) << '\n'
             << kestrow::platform::CurrentDirectory() << '\n'
             << startup.dwFlags << '\n'
             << startup.wShowWindow << '\n'
             << ::GetPriorityClass(::GetCurrentProcess()) << '\n';
        if (!file.flush())
            return 3;
    }
    return ::MoveFileExW(kestrow::platform::win32::Wide(temp).c_str(),
                         kestrow::platform::win32::Wide(out).c_str(), MOVEFILE_REPLACE_EXISTING)
               ? 0
               : 4;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string_view mode = argc > 1 ? argv[1] : "";
    if (mode == "record")
        return Record();
    if (mode == "hold-mutex" && argc > 2) {
        kestrow::platform::SingleInstanceLock lock(argv[2]);
        std::printf("%s\n", lock.Acquired() ? "acquired" : "busy");
        std::fflush(stdout);
        WaitToBeEnded();
    }
    if (mode == "sleep") {
        std::printf("ready\n");
        std::fflush(stdout);
        WaitToBeEnded();
    }
    return 2;
}
