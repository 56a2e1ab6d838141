#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kestrow::platform {

// "a\\\\b\\" and "\\a\\b" name the same key "a\\b": empty pieces are dropped.
// Throws ESettingsError for an empty path or one longer than max_length.
std::string NormalizeSettingsKeyPath(std::string_view path, std::size_t max_length);

}  // namespace kestrow::platform
