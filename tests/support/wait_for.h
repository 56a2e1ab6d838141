#pragma once
// Polling for a condition that another process brings about.

#include <chrono>
#include <functional>
#include <thread>

namespace kestrow::test {

// True as soon as done() is; false when limit passes first.
inline bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

}  // namespace kestrow::test
