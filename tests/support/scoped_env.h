/*
 * Sets one environment variable, or clears it when value is null, and restores the earlier state
 * on destruction. had_ tells an unset variable from one set to an empty text, so either is
 * restored. name_ is held as a pointer, not copied, so the name must outlive the object.
 */
#pragma once
// Sets or clears one environment variable for the life of the object.

#include <cstdlib>
#include <optional>
#include <string>

#include "platform/env.h"

namespace kestrow::test {

class ScopedEnv {
  public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        // The old value is copied at once; getenv's pointer may be invalidated by the Set that
        // follows.
        if (const char* old = std::getenv(name))
            old_ = old, had_ = true;
        Set(name, value);
    }
    // Restores the saved value, or removes the variable when it did not exist before.
    ~ScopedEnv() { Set(name_, had_ ? old_.c_str() : nullptr); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

  private:
    static void Set(const char* name, const char* value) {
        platform::SetEnv(name, value ? std::optional<std::string>(value) : std::nullopt);
    }
    const char* name_;
    std::string old_;
    bool had_ = false;
};

}  // namespace kestrow::test
