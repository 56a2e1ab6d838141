#pragma once
// What both hosts' ReadWholeRegularFile share: the refusals, worded once, and
// the capped reading of an open file.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace kestrow::platform::whole_file {

[[noreturn]] void RefuseNotRegular(const std::string& path);

// The bytes of an open regular file whose size was size when it was opened:
// read(buffer, count) moves up to count bytes and returns 0 at the end. A
// file of more than cap bytes, then or after growing, is refused.
std::string ReadCapped(const std::string& path, std::size_t cap, std::uint64_t size,
                       const std::function<std::size_t(char*, std::size_t)>& read);

}  // namespace kestrow::platform::whole_file
