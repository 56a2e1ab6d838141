#pragma once
// The kernel objects platform classes keep, in the host's own types, without
// the host's headers: a Windows HANDLE is a pointer and a SOCKET a UINT_PTR,
// neither of which fits an int.

#include <cstdint>

namespace kestrow::platform {

#ifdef _WIN32
using FileHandle = void*;             // HANDLE
using SocketHandle = std::uintptr_t;  // SOCKET
inline constexpr FileHandle kNoFile = nullptr;
inline constexpr SocketHandle kNoSocket = ~SocketHandle{0};  // INVALID_SOCKET
#else
using FileHandle = int;    // a descriptor
using SocketHandle = int;  // a descriptor (a pipe's, for the wake signal)
inline constexpr FileHandle kNoFile = -1;
inline constexpr SocketHandle kNoSocket = -1;
#endif

}  // namespace kestrow::platform
