#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/error.h"
#include "platform/wake_signal.h"

namespace kestrow::platform {

WakeSignal::WakeSignal() {
    int fds[2];
    if (::pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0)
        throw Error("Cannot create the wake-up pipe: " + SystemErrorMessage(errno));
    read_ = fds[0];
    write_ = fds[1];
}

WakeSignal::~WakeSignal() {
    ::close(read_);
    ::close(write_);
}

void WakeSignal::Raise() {
    const char byte = 1;
    // A full pipe already holds a raise that has not been answered.
    while (::write(write_, &byte, 1) < 0 && errno == EINTR) {
    }
}

void WakeSignal::Clear() {
    char bytes[64];
    while (::read(read_, bytes, sizeof bytes) > 0) {
    }
}

}  // namespace kestrow::platform
