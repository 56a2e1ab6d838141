#include <cstring>

#include "platform/error.h"

namespace kestrow::platform {

std::string SystemErrorMessage(int error_code) {
    char buf[256];
    // GNU strerror_r may return a static string instead of filling buf.
    const char* text = strerror_r(error_code, buf, sizeof buf);
    return text ? std::string(text) : std::string("Unknown error");
}

}  // namespace kestrow::platform
