/*
 * Turns a caught exception into "Class: message" text, taking the class name from our own
 * ClassName, then a fixed name for bad_alloc, then the runtime type name.
 */
#include "platform/error.h"

// GCC and Clang mangle type names; MSVC's typeid names are readable already.
#if __has_include(<cxxabi.h>)
#include <cxxabi.h>
#define KESTROW_DEMANGLE 1
#endif

#include <cstdlib>
#include <memory>
#include <new>
#include <typeinfo>

namespace kestrow::platform {

std::string ExceptionClassName(const std::exception& e) {
    if (auto* ours = dynamic_cast<const Error*>(&e))
        return ours->ClassName();
    if (dynamic_cast<const std::bad_alloc*>(&e))
        return "EOutOfMemory";
    const char* mangled = typeid(e).name();
#ifndef KESTROW_DEMANGLE
    return mangled;
#else
    int status = 0;
    // __cxa_demangle returns a malloc'd buffer, hence free as the deleter; on a nonzero status or
    // a null result the mangled name is used.
    std::unique_ptr<char, decltype(&std::free)> name(
        abi::__cxa_demangle(mangled, nullptr, nullptr, &status), &std::free);
    return status == 0 && name ? std::string(name.get()) : std::string(mangled);
#endif
}

std::string ExceptionText(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return ExceptionClassName(e) + ": " + e.what();
    } catch (...) {
        // A thrown value not derived from std::exception carries no text to show.
        return "Exception: unknown exception";
    }
}

}  // namespace kestrow::platform
