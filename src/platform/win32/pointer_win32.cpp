#include "platform/win32/windows_api.h"

#include "platform/pointer.h"

namespace kestrow::platform {

// The physical state (GetAsyncKeyState), not the one of the thread's queue.
bool DragButtonHeld() noexcept {
    const int button = ::GetSystemMetrics(SM_SWAPBUTTON) ? VK_RBUTTON : VK_LBUTTON;
    return (::GetAsyncKeyState(button) & 0x8000) != 0;
}

}  // namespace kestrow::platform
