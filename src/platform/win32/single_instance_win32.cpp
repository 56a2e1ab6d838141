#include <windows.h>

#include "platform/error.h"
#include "platform/single_instance.h"
#include "platform/win32/wide.h"

namespace kestrow::platform {

// Windows has no lock file: the mutex lives in the session's namespace.
std::string SingleInstanceLockPath(const std::string& /*name*/) {
    return {};
}

// The mutex handle is kept in the int the header declares (kernel handles
// fit in 32 bits).
SingleInstanceLock::SingleInstanceLock(const std::string& name) {
    if (name.empty()) {
        acquired_ = true;
        return;
    }
    HANDLE mutex = ::CreateMutexW(nullptr, TRUE, win32::Wide(name).c_str());
    if (mutex == nullptr) {
        throw Error("Cannot create the instance mutex \"" + name +
                    "\": " + win32::ErrorText(::GetLastError()));
    }
    fd_ = ::HandleToLong(mutex);
    // Ours when we created it; an abandoned one (its holder died) is ours too.
    const DWORD wait = ::WaitForSingleObject(mutex, 0);
    acquired_ = wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED;
}

SingleInstanceLock::~SingleInstanceLock() {
    if (fd_ == -1)
        return;
    HANDLE mutex = ::LongToHandle(fd_);
    if (acquired_) {
        // Taken twice when we created it as its owner.
        while (::ReleaseMutex(mutex)) {
        }
    }
    ::CloseHandle(mutex);
}

}  // namespace kestrow::platform
