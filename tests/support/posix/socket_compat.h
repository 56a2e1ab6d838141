#pragma once
// The few socket calls the test servers make, under one spelling for POSIX
// and Winsock (this is the POSIX side).

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kestrow::test::sockets {

using Length = socklen_t;
inline constexpr int kSendFlags = MSG_NOSIGNAL;  // a gone client is an error, not a signal
inline constexpr int kCloseOnExec = SOCK_CLOEXEC;

inline void Start() {}
inline int Close(int fd) {
    return ::close(fd);
}
inline int Poll(pollfd* fds, unsigned n, int timeout_ms) {
    return ::poll(fds, n, timeout_ms);
}
inline int Accept(int fd) {
    return ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
}
inline bool Interrupted() {
    return errno == EINTR;
}
inline bool WouldBlock() {
    return errno == EAGAIN || errno == EWOULDBLOCK;
}
inline bool SetNonBlocking(int fd) {
    const int flags = ::fcntl(fd, F_GETFL);
    return flags >= 0 && ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

}  // namespace kestrow::test::sockets
