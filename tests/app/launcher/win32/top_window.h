#pragma once
// The visible top-level windows of another process.

#include <windows.h>

#include <chrono>
#include <vector>

namespace kestrow::test {

std::vector<HWND> VisibleWindowsOf(int pid);
// The first of them to show within limit; nullptr when none does.
HWND AwaitVisibleWindow(int pid, std::chrono::milliseconds limit);

}  // namespace kestrow::test
