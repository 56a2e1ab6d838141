#pragma once
// The Windows API for the win32/ sources, the only place that includes it.
// windows.h makes DeleteFile and ReplaceFile macros of its own API, which
// would rename the platform's functions of those names: they are taken out.
// winsock2.h comes first, before windows.h pulls in the old winsock.h.

#include <winsock2.h>
// After winsock2.h.
#include <windows.h>

#undef DeleteFile
#undef ReplaceFile
