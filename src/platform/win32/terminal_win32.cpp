/*
 * Reports whether stdout or stderr is a console and how wide its window is, and after
 * CatchInterrupt counts Ctrl+C and Ctrl+Break presses in the caller's atomic counter.
 */
#include "platform/win32/windows_api.h"

#include "platform/terminal.h"

namespace kestrow::platform {
namespace {

// Set by CatchInterrupt; the counter it points to must outlive the handler's registration.
std::atomic<int>* g_interrupt_count = nullptr;

BOOL WINAPI OnConsoleEvent(DWORD event) {
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) {
        if (g_interrupt_count != nullptr)
            g_interrupt_count->fetch_add(1);
        // Returning TRUE keeps the default handler from ending the process; other events pass on.
        return TRUE;
    }
    return FALSE;
}

HANDLE Handle(StdStream stream) {
    return ::GetStdHandle(stream == StdStream::Out ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
}

}  // namespace

bool IsTerminal(StdStream stream) {
    DWORD mode = 0;
    return ::GetConsoleMode(Handle(stream), &mode) != 0;
}

int TerminalColumns(StdStream stream) {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (::GetConsoleScreenBufferInfo(Handle(stream), &info)) {
        // The visible window's width, not the buffer's: Left 0 and Right 119 give 120.
        const int columns = info.srWindow.Right - info.srWindow.Left + 1;
        if (columns > 0)
            return columns;
    }
    // Used when the stream is no console or its width is not positive.
    return 80;
}

void CatchInterrupt(std::atomic<int>& count) {
    g_interrupt_count = &count;
    ::SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

}  // namespace kestrow::platform
