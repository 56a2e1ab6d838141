#include "platform/win32/windows_api.h"

#include "platform/error.h"
#include "platform/single_instance.h"
#include "platform/win32/wide.h"

namespace kestrow::platform {

// Windows has no lock file: the mutex lives in the session's namespace.
std::string SingleInstanceLockPath(const std::string& /*name*/) {
    return {};
}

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
    handle_ = mutex;
    // Ours when we created it; an abandoned one (its holder died) is ours too.
    const DWORD wait = ::WaitForSingleObject(mutex, 0);
    acquired_ = wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED;
}

SingleInstanceLock::~SingleInstanceLock() {
    if (handle_ == kNoFile)
        return;
    HANDLE mutex = handle_;
    if (acquired_) {
        // Taken twice when we created it as its owner.
        while (::ReleaseMutex(mutex)) {
        }
    }
    ::CloseHandle(mutex);
}

}  // namespace kestrow::platform
