/*
 * Builds a wake-up signal from a pair of connected loopback TCP sockets. Raise writes one byte to
 * the write end and Clear drains the read end, so the read socket has data to read while a raise
 * is unanswered. Both sockets are non-blocking, and the destructor closes both.
 */
#include "platform/win32/windows_api.h"

#include "platform/error.h"
#include "platform/wake_signal.h"
#include "platform/win32/wide.h"

namespace kestrow::platform {

// SocketHandle and kNoSocket must match SOCKET and INVALID_SOCKET so the stored members can hold
// sockets.
static_assert(sizeof(SocketHandle) == sizeof(SOCKET) && kNoSocket == INVALID_SOCKET);

namespace {

// Starts Winsock 2.2; WSACleanup is never called.
class WinsockUser {
  public:
    WinsockUser() {
        WSADATA data{};
        ok_ = ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }
    bool Ok() const { return ok_; }

  private:
    bool ok_ = false;
};

[[noreturn]] void Fail(const char* step) {
    throw Error(std::string("Cannot create the wake-up sockets (") + step +
                "): " + win32::ErrorText(static_cast<DWORD>(::WSAGetLastError())));
}

struct Socket {
    SOCKET s = INVALID_SOCKET;
    ~Socket() {
        if (s != INVALID_SOCKET)
            ::closesocket(s);
    }
};

}  // namespace

// A connected pair over 127.0.0.1.
WakeSignal::WakeSignal() {
    // A function-local static, so WSAStartup runs only for the first WakeSignal.
    static WinsockUser winsock;
    if (!winsock.Ok())
        Fail("WSAStartup");
    // The Socket guards close whatever is open if a later step throws.
    Socket listener, writer, reader;
    listener.s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (listener.s == INVALID_SOCKET)
        Fail("socket");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof address;
    // Binding to port 0 lets the system pick a free port, and getsockname reads it back into
    // address so connect can target it.
    if (::bind(listener.s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(listener.s, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
        ::listen(listener.s, 1) != 0) {
        Fail("listen");
    }
    writer.s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (writer.s == INVALID_SOCKET ||
        ::connect(writer.s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        Fail("connect");
    }
    reader.s = ::accept(listener.s, nullptr, nullptr);
    if (reader.s == INVALID_SOCKET)
        Fail("accept");
    // Non-blocking, so Raise never waits on a full buffer and Clear stops once no bytes remain.
    u_long non_blocking = 1;
    ::ioctlsocket(reader.s, FIONBIO, &non_blocking);
    ::ioctlsocket(writer.s, FIONBIO, &non_blocking);
    read_ = reader.s;
    write_ = writer.s;
    // Releasing both guards hands the sockets to the object; the listener still closes here.
    reader.s = writer.s = INVALID_SOCKET;
}

WakeSignal::~WakeSignal() {
    ::closesocket(read_);
    ::closesocket(write_);
}

void WakeSignal::Raise() {
    const char byte = 1;
    // A full buffer already holds a raise that has not been answered.
    (void)::send(write_, &byte, 1, 0);
}

void WakeSignal::Clear() {
    char bytes[64];
    // Reads until recv returns 0 or less, which is a closed peer or an error once the non-blocking
    // socket has no more bytes.
    while (::recv(read_, bytes, sizeof bytes, 0) > 0) {
    }
}

}  // namespace kestrow::platform
