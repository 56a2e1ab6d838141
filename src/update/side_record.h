#pragma once
// The small text record beside a side file (an archive's, a chunk update's):
// a first line naming its kind and version, one "key=value" line per field in
// a fixed order, then "end", each line ended by a line feed. Anything else, a
// record cut short by a killed run included, reads as no record.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kestrow::update {

using SideRecordField = std::pair<std::string_view, std::string>;  // key, value

std::string FormatSideRecord(std::string_view magic, std::span<const SideRecordField> fields);

// The values of keys, in their order; nullopt unless text is exactly such a
// record (a value holding a carriage return included).
std::optional<std::vector<std::string>> ParseSideRecord(std::string_view text,
                                                        std::string_view magic,
                                                        std::span<const std::string_view> keys);

// The record file's text; nullopt when it is missing, unreadable or larger
// than cap.
std::optional<std::string> ReadSideRecordText(const std::string& path, std::size_t cap);

}  // namespace kestrow::update
