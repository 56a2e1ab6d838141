#pragma once
// A copy of one of our programs that reports another version: the fixed
// version record the build put into it is rewritten in place.

#include <string>

namespace kestrow::test {

// Copies program to copy (mode kept) with its file and product versions set to
// version ("a.b.c.d"). Throws std::runtime_error when program has no record.
void CopyWithVersion(const std::string& program, const std::string& copy,
                     const std::string& version);

}  // namespace kestrow::test
