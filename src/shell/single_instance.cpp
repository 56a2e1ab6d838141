#include "shell/single_instance.h"

#include <exception>
#include <map>
#include <memory>
#include <mutex>

#include "log/app_logger.h"
#include "platform/env.h"
#include "platform/single_instance.h"
#include "platform/text_rules.h"
#include "update/text_lower.h"

namespace kestrow::shell {
namespace {

// Every guard taken, by name, held until the process ends: a second name
// must not let go of the first, as a second mutex handle would not.
std::mutex g_guard_mutex;
std::map<std::string, std::unique_ptr<platform::SingleInstanceLock>> g_guards;

}  // namespace

std::string MutexNameFor(const std::string& executable_path) {
    std::string_view name = platform::FileNameOf(executable_path);
    name = name.substr(0, name.find('.'));
    if (name.empty())
        return {};
    // The first character keeps its case.
    const std::size_t first = platform::DecodeUtf8At(name, 0).length;
    return std::string(name.substr(0, first)) + update::LowerCaseUtf8(name.substr(first));
}

bool IsRunFirst(const std::string& mutex_name) {
    std::lock_guard lock(g_guard_mutex);
    // The owner asking again owns it already, as with a mutex it holds.
    if (g_guards.contains(mutex_name))
        return true;
    try {
        auto guard = std::make_unique<platform::SingleInstanceLock>(mutex_name);
        if (!guard->Acquired())
            return false;
        g_guards.emplace(mutex_name, std::move(guard));
    } catch (const std::exception& e) {
        // Better a second launcher than none at all.
        log::LogWarn(std::string("Single-instance guard unavailable: ") + e.what());
    }
    return true;
}

bool IsRunFirst() {
    return IsRunFirst(MutexNameFor(platform::ExecutablePath()));
}

}  // namespace kestrow::shell
