#pragma once
// The few socket calls the test servers make, under one spelling for POSIX
// and Winsock (this is the Winsock side). Socket handles fit in an int.

#include <winsock2.h>
#include <ws2tcpip.h>

namespace kestrow::test::sockets {

using Length = int;
inline constexpr int kSendFlags = 0;
inline constexpr int kCloseOnExec = 0;

inline void Start() {
    static const bool started = [] {
        WSADATA data{};
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    (void)started;
}
inline int Close(int fd) {
    return ::closesocket(static_cast<SOCKET>(fd));
}
inline int Poll(pollfd* fds, unsigned n, int timeout_ms) {
    return ::WSAPoll(fds, n, timeout_ms);
}
inline int Accept(int fd) {
    const SOCKET s = ::accept(static_cast<SOCKET>(fd), nullptr, nullptr);
    return s == INVALID_SOCKET ? -1 : static_cast<int>(s);
}
inline bool Interrupted() {
    return false;
}
inline bool WouldBlock() {
    return ::WSAGetLastError() == WSAEWOULDBLOCK;
}
inline bool SetNonBlocking(int fd) {
    u_long on = 1;
    return ::ioctlsocket(static_cast<SOCKET>(fd), FIONBIO, &on) == 0;
}

}  // namespace kestrow::test::sockets
