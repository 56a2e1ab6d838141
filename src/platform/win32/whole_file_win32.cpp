/*
 * Reads a whole regular file into a string. It opens the path for reading, refuses anything that
 * is not a disk file, and leaves the size cap and the read loop to whole_file::ReadCapped, which
 * gets the file size and a reader over ReadFile. The links argument is ignored.
 */
#include "platform/win32/windows_api.h"

#include <cstdint>

#include "platform/error.h"
#include "platform/whole_file.h"
#include "platform/whole_file_capped.h"
#include "platform/win32/wide.h"

namespace kestrow::platform {

std::string ReadWholeRegularFile(const std::string& path, std::size_t cap, Links /*links*/) {
    // A directory does not open without FILE_FLAG_BACKUP_SEMANTICS; a pipe or
    // a device opens and is refused by its type.
    win32::UniqueHandle file(::CreateFileW(win32::Wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ,
                                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.Valid()) {
        throw EFOpenError("Cannot open file \"" + path + "\". " +
                          win32::ErrorText(::GetLastError()));
    }
    LARGE_INTEGER size{};
    // A pipe, device or console reports another file type, and RefuseNotRegular rejects it, as it
    // does when the size cannot be read.
    if (::GetFileType(file.Get()) != FILE_TYPE_DISK || !::GetFileSizeEx(file.Get(), &size))
        whole_file::RefuseNotRegular(path);
    return whole_file::ReadCapped(
        path, cap, static_cast<std::uint64_t>(size.QuadPart),
        [&](char* buffer, std::size_t count) -> std::size_t {
            DWORD n = 0;
            // Returns the number of bytes read, 0 at end of file, and throws EReadError on
            // failure.
            if (!::ReadFile(file.Get(), buffer, static_cast<DWORD>(count), &n, nullptr)) {
                throw EReadError("Stream read error: " + win32::ErrorText(::GetLastError()));
            }
            return n;
        });
}

}  // namespace kestrow::platform
