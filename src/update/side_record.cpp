/*
 * Writes and reads the line record: FormatSideRecord builds text that ParseSideRecord accepts back
 * for the same magic and keys, and ReadSideRecordText loads it with a size cap.
 */
#include "update/side_record.h"

#include "platform/error.h"
#include "platform/files.h"
#include "platform/whole_file.h"

namespace kestrow::update {

namespace {

constexpr std::string_view kEnd = "end";

}  // namespace

std::string FormatSideRecord(std::string_view magic, std::span<const SideRecordField> fields) {
    std::string text(magic);
    text += '\n';
    // Magic M with fields a=1 and b= gives "M\na=1\nb=\nend\n".
    for (const auto& [key, value] : fields) {
        text.append(key).append("=").append(value).append("\n");
    }
    text.append(kEnd).append("\n");
    return text;
}

std::optional<std::vector<std::string>> ParseSideRecord(std::string_view text,
                                                        std::string_view magic,
                                                        std::span<const std::string_view> keys) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        // A last line without its line feed fails the whole record; empty text gives no lines and
        // fails the count check.
        if (end == std::string_view::npos)
            return std::nullopt;  // cut short
        lines.push_back(text.substr(0, end));
        text.remove_prefix(end + 1);
    }
    if (lines.size() != keys.size() + 2 || lines.front() != magic || lines.back() != kEnd)
        return std::nullopt;
    std::vector<std::string> values;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const std::string_view line = lines[i + 1];
        // The key must be followed directly by '=', so key a does not match the line ab=1; an
        // empty value after '=' is accepted.
        if (!line.starts_with(keys[i]) || line.size() == keys[i].size() ||
            line[keys[i].size()] != '=' || line.find('\r') != std::string_view::npos)
            return std::nullopt;
        values.emplace_back(line.substr(keys[i].size() + 1));
    }
    return values;
}

std::optional<std::string> ReadSideRecordText(const std::string& path, std::size_t cap) {
    if (!platform::FileExists(path))
        return std::nullopt;
    // Read failures thrown as platform::Error become nullopt like a missing file.
    try {
        return platform::ReadWholeRegularFile(path, cap);
    } catch (const platform::Error&) {
        return std::nullopt;
    }
}

}  // namespace kestrow::update
