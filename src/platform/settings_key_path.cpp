/*
 * Normalizes a backslash-separated settings key path by dropping its empty pieces, then checks the
 * length of the result.
 */
#include "platform/settings_key_path.h"

#include "platform/settings_store.h"

namespace kestrow::platform {

std::string NormalizeSettingsKeyPath(std::string_view path, std::size_t max_length) {
    std::string out;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('\\', start);
        if (end == std::string_view::npos)
            end = path.size();
        if (end > start) {
            if (!out.empty())
                out.push_back('\\');
            out.append(path.substr(start, end - start));
        }
        start = end + 1;
    }
    if (out.empty())
        throw ESettingsError("Empty settings key path");
    if (out.size() > max_length)
        throw ESettingsError("Settings key path too long: " + out);
    return out;
}

}  // namespace kestrow::platform
