/*
 * Turns a C runtime error number into its message text through strerror_s, with a fixed fallback.
 */
#include <cstring>

#include "platform/error.h"

namespace kestrow::platform {

std::string SystemErrorMessage(int error_code) {
    char buf[256] = {};
    if (strerror_s(buf, sizeof buf, error_code) != 0)
        return "Unknown error";
    return buf;
}

}  // namespace kestrow::platform
