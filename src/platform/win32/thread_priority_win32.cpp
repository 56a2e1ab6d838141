#include "platform/win32/windows_api.h"

#include "platform/thread_priority.h"

namespace kestrow::platform {

// The lowest of the thread priorities an application sets (tpLowest); the
// disk keeps its normal priority.
void LowerCurrentThreadPriority() noexcept {
    (void)::SetThreadPriority(::GetCurrentThread(), THREAD_PRIORITY_LOWEST);
}

}  // namespace kestrow::platform
