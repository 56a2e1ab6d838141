/*
 * Backs FileStream with a Win32 file handle. The constructor maps OpenMode and ShareMode to
 * CreateFileW's access, disposition and sharing flags and throws EFCreateError or EFOpenError on
 * failure. RawRead and RawWrite loop over ReadFile and WriteFile in bounded chunks, RawSeek and
 * Size wrap SetFilePointerEx and GetFileSizeEx, and the destructor closes the handle.
 */
#include "platform/win32/windows_api.h"

#include <limits>

#include "platform/error.h"
#include "platform/file_stream.h"
#include "platform/win32/wide.h"

namespace kestrow::platform {
namespace {

// Read and ReadWrite need the file to exist; OpenOrCreate keeps an existing file, while Create
// truncates one.
DWORD Disposition(OpenMode mode) {
    switch (mode) {
        case OpenMode::Read:
        case OpenMode::ReadWrite:
            return OPEN_EXISTING;
        case OpenMode::OpenOrCreate:
            return OPEN_ALWAYS;
        case OpenMode::Create:
            return CREATE_ALWAYS;
    }
    return OPEN_EXISTING;
}

// DenyWrite lets other openers read only; DenyNone also lets them write, delete or rename.
DWORD Share(ShareMode share) {
    switch (share) {
        case ShareMode::Exclusive:
            return 0;
        case ShareMode::DenyWrite:
            return FILE_SHARE_READ;
        case ShareMode::DenyNone:
            return FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    }
    return 0;
}

}  // namespace

FileStream::FileStream(const std::string& path, OpenMode mode, ShareMode share) : path_(path) {
    // Only Read opens read-only; every other mode opens for both reading and writing.
    const DWORD access = mode == OpenMode::Read ? GENERIC_READ : GENERIC_READ | GENERIC_WRITE;
    HANDLE h = ::CreateFileW(win32::Wide(path).c_str(), access, Share(share), nullptr,
                             Disposition(mode), FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const std::string reason = win32::ErrorText(::GetLastError());
        // A Create failure raises EFCreateError and every other mode EFOpenError, each carrying
        // the system's reason text.
        if (mode == OpenMode::Create)
            throw EFCreateError("Cannot create file \"" + path + "\". " + reason);
        throw EFOpenError("Cannot open file \"" + path + "\". " + reason);
    }
    handle_ = h;
}

FileStream::~FileStream() {
    if (handle_ != kNoFile)
        ::CloseHandle(handle_);
}

std::int64_t FileStream::RawRead(void* buffer, std::int64_t count) {
    auto* out = static_cast<char*>(buffer);
    std::int64_t done = 0;
    while (done < count) {
        // Each call asks for at most half the DWORD range, so a 5 GiB request is split across
        // three ReadFile calls.
        const DWORD want = static_cast<DWORD>(
            std::min<std::int64_t>(count - done, std::numeric_limits<DWORD>::max() / 2));
        DWORD got = 0;
        if (!::ReadFile(handle_, out + done, want, &got, nullptr))
            throw EReadError("Stream read error: " + win32::ErrorText(::GetLastError()));
        // Zero bytes means end of file: the loop stops and returns the shorter count read so far.
        if (got == 0)
            break;
        done += got;
    }
    return done;
}

std::int64_t FileStream::RawWrite(const void* buffer, std::int64_t count) {
    auto* in = static_cast<const char*>(buffer);
    std::int64_t done = 0;
    while (done < count) {
        const DWORD want = static_cast<DWORD>(
            std::min<std::int64_t>(count - done, std::numeric_limits<DWORD>::max() / 2));
        DWORD put = 0;
        if (!::WriteFile(handle_, in + done, want, &put, nullptr))
            throw EWriteError("Stream write error: " + win32::ErrorText(::GetLastError()));
        // A write that succeeds but takes nothing would loop forever, so it is raised as an error.
        if (put == 0)
            throw EWriteError("Stream write error: the file system took no bytes");
        done += put;
    }
    return done;
}

std::int64_t FileStream::RawSeek(std::int64_t offset, SeekOrigin origin) {
    const DWORD method = origin == SeekOrigin::Begin     ? FILE_BEGIN
                         : origin == SeekOrigin::Current ? FILE_CURRENT
                                                         : FILE_END;
    LARGE_INTEGER distance{};
    distance.QuadPart = offset;
    LARGE_INTEGER position{};
    // position receives the new absolute offset, which is what the method returns.
    if (!::SetFilePointerEx(handle_, distance, &position, method))
        throw EStreamError("Seek error: " + win32::ErrorText(::GetLastError()));
    return position.QuadPart;
}

std::int64_t FileStream::Size() const {
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(handle_, &size))
        throw EStreamError("Stream size error: " + win32::ErrorText(::GetLastError()));
    return size.QuadPart;
}

void FileStream::Advise(AccessHint /*hint: Windows takes it only when the file is opened*/) {}

}  // namespace kestrow::platform
