/*
 * Allows one running process per name by holding an exclusive flock on a per-name lock file. The
 * file lives in XDG_RUNTIME_DIR, or in the temp folder with the user id in its name. The
 * constructor tries the lock without waiting, and acquired_ records whether it was won. The lock
 * lasts until the destructor closes the descriptor. An empty name uses no file and counts as
 * acquired.
 */
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "platform/env.h"
#include "platform/error.h"
#include "platform/single_instance.h"

namespace kestrow::platform {
namespace {

// A mutex name may hold any character but '\'; a file name may not hold '/'.
std::string FileNamePart(const std::string& name) {
    std::string out;
    for (char c : name) {
        if (c == '/' || c == '%') {
            // Escaping '%' as well keeps names apart: a/b becomes a%2Fb, and a%2Fb becomes
            // a%252Fb.
            out += c == '/' ? "%2F" : "%25";
        } else {
            out.push_back(c);
        }
    }
    return out;
}

}  // namespace

std::string SingleInstanceLockPath(const std::string& name) {
    if (name.empty())
        return {};
    std::string runtime = GetEnv("XDG_RUNTIME_DIR");
    if (!runtime.empty() && runtime.front() == '/')  // a relative one is ignored
        return JoinPath(runtime, FileNamePart(name) + ".lock");
    // The user id gives each user a separate file in a shared temp folder.
    return TempPath() + FileNamePart(name) + "." + std::to_string(getuid()) + ".lock";
}

SingleInstanceLock::SingleInstanceLock(const std::string& name) {
    if (name.empty()) {
        acquired_ = true;
        return;
    }
    const std::string path = SingleInstanceLockPath(name);
    // Close-on-exec: a started game client must not keep the guard alive.
    handle_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    // Because of O_NOFOLLOW, a symlink at the path makes open fail, and this throws.
    if (handle_ < 0) {
        throw Error("Cannot open the instance lock \"" + path + "\": " + SystemErrorMessage(errno));
    }
    int rc;
    while ((rc = ::flock(handle_, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
    // Only EWOULDBLOCK, meaning another process holds the lock, leaves acquired_ unset with the
    // descriptor still open; any other error closes it and throws.
    if (rc == 0) {
        acquired_ = true;
    } else if (errno != EWOULDBLOCK) {
        int error = errno;
        ::close(handle_);
        handle_ = -1;
        throw Error("Cannot lock \"" + path + "\": " + SystemErrorMessage(error));
    }
}

SingleInstanceLock::~SingleInstanceLock() {
    // Closing the descriptor releases the flock.
    if (handle_ >= 0)
        ::close(handle_);
}

}  // namespace kestrow::platform
