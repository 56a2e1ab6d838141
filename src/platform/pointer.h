#pragma once
// The pointer's buttons as the desktop sees them.

namespace kestrow::platform {

// Whether the button that drags windows (the left one, or the right one for a
// left-handed pointer) is held down right now. A window moved by the system
// follows the pointer until that button comes up: asked to move while it is
// already up (a press the window saw only after it ended, a press made by a
// program), it would follow the pointer until the next click. True where the
// desktop itself ends such a move (POSIX window managers).
bool DragButtonHeld() noexcept;

}  // namespace kestrow::platform
