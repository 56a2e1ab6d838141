#include "platform/pointer.h"

namespace kestrow::platform {

// The window manager ends a move whose button is up.
bool DragButtonHeld() noexcept {
    return true;
}

}  // namespace kestrow::platform
