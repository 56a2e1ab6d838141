#pragma once
// Reading a small file whole: settings, account lists, documents a user
// points at. Only a regular file is read, and only up to a cap, so that a
// FIFO, a device or a huge (or sparse) file can neither block the caller nor
// exhaust its memory.

#include <cstddef>
#include <string>

namespace kestrow::platform {

// Far above what any of the launcher's own small files hold (twenty accounts
// take a few KiB).
inline constexpr std::size_t kSmallFileCap = 1024 * 1024;

enum class Links {
    kFollow,
    kRefuse,  // POSIX: a symbolic link at path is no regular file (O_NOFOLLOW)
};

// The bytes of the regular file at path. A file that cannot be opened raises
// EFOpenError with the system's text; a FIFO, a device or a directory, or a
// file of more than cap bytes, raises EFOpenError without anything having
// been read; a failed read raises EReadError.
std::string ReadWholeRegularFile(const std::string& path, std::size_t cap = kSmallFileCap,
                                 Links links = Links::kFollow);

}  // namespace kestrow::platform
