// Wine 8's cmd has no "timeout" command, which Installer.cmd uses to wait.
// scripts/test-windows puts this stand-in into the test prefix's system32:
//   timeout /t SECONDS [/nobreak]      waits, then exits 0
#include <windows.h>

#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
    long seconds = 0;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "/t") == 0 || std::strcmp(argv[i], "/T") == 0)
            seconds = std::strtol(argv[i + 1], nullptr, 10);
    }
    if (seconds > 0)
        Sleep(static_cast<DWORD>(seconds) * 1000);
    return 0;
}
