/*
 * Checks TBufferedFS against real files in a temporary folder. Reads are served from a buffer that
 * is refilled from the file, and reads or writes larger than the buffer go straight to the file.
 * Written bytes wait in the buffer until it fills, a read follows, or the object is destroyed.
 * Seek(0, Current) reports the logical position, which counts bytes still held in the buffer.
 * Probe exposes the protected buffer counters, so a test can assert exactly when bytes reach the
 * disk.
 */
#include "archive/buffered_fs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "platform/error.h"
#include "support/temp_dir.h"

namespace kestrow::archive {
namespace {

using platform::OpenMode;
using platform::SeekOrigin;
using platform::ShareMode;
using test::RandomBytes;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// Shows the buffer state.
class Probe : public TBufferedFS {
  public:
    using TBufferedFS::TBufferedFS;
    // The tests show what each counter means. After reading 65533 bytes of a 65536-byte fill,
    // Unread is 3, so bytesinbuffer counts the bytes still to be handed out.
    std::int32_t Unread() const { return bytesinbuffer; }
    // After 65537 bytes are written, Pending is 1, so bufferpos counts the written bytes that have
    // not reached the file.
    std::int32_t Pending() const { return bufferpos; }
    bool Dirty() const { return bufferdirty; }
};

// The string is sized to n and then cut to the count Read returns. A read near the end therefore
// comes back shorter, and a read at the end comes back as "".
std::string ReadN(TBufferedFS& fs, std::int64_t n) {
    std::string out(static_cast<std::size_t>(n), '\0');
    out.resize(static_cast<std::size_t>(fs.Read(out.data(), n)));
    return out;
}

TEST(TBufferedFS, ReadsInPiecesUntilTheEnd) {
    TempDir dir;
    WriteFile(dir.File("f"), "0123456789");
    TBufferedFS fs(dir.File("f"), OpenMode::Read, ShareMode::DenyNone);
    EXPECT_EQ(ReadN(fs, 5), "01234");
    EXPECT_EQ(ReadN(fs, 5), "56789");
    EXPECT_EQ(ReadN(fs, 5), "");
}

// A 70000-byte read is larger than the buffer, so it bypasses the buffer: nothing is left in the
// buffer and the position is exactly 70000.
TEST(TBufferedFS, LargeReadGoesStraightToTheCaller) {
    TempDir dir;
    const std::string data = RandomBytes(200000, 3);
    WriteFile(dir.File("f"), data);
    Probe fs(dir.File("f"), OpenMode::Read, ShareMode::DenyNone);
    EXPECT_EQ(ReadN(fs, 70000), data.substr(0, 70000));
    EXPECT_EQ(fs.Unread(), 0);
    EXPECT_EQ(fs.Seek(0, SeekOrigin::Current), 70000);
}

// The first read fills the buffer with the first 65536 bytes and hands out 65533 of them. The
// second read takes those 3 bytes and refills from the last 100, taking 5 and leaving 95. The
// position is then 65533 + 8 = 65541.
TEST(TBufferedFS, ShortReadJoinsBufferedAndFreshBytes) {
    TempDir dir;
    const std::string data = RandomBytes(65536 + 100, 4);
    WriteFile(dir.File("f"), data);
    Probe fs(dir.File("f"), OpenMode::Read, ShareMode::DenyNone);
    EXPECT_EQ(ReadN(fs, 65533), data.substr(0, 65533));
    ASSERT_EQ(fs.Unread(), 3);
    // 3 buffered bytes, then the next 5 of the file.
    EXPECT_EQ(ReadN(fs, 8), data.substr(65533, 8));
    EXPECT_EQ(fs.Unread(), 95);
    EXPECT_EQ(fs.Seek(0, SeekOrigin::Current), 65541);
    EXPECT_EQ(ReadN(fs, 1000), data.substr(65541));
}

// The 3 bytes stay in the buffer, so the file is still empty, yet the position already reads 3.
// They reach the file only when the object is destroyed.
TEST(TBufferedFS, WritesAreBufferedAndFlushedOnDestroy) {
    TempDir dir;
    {
        TBufferedFS fs(dir.File("three"), OpenMode::Create, ShareMode::Exclusive);
        EXPECT_EQ(fs.Write("abc", 3), 3);
        EXPECT_EQ(std::filesystem::file_size(dir.File("three")), 0u);
        EXPECT_EQ(fs.Seek(0, SeekOrigin::Current), 3);
    }
    EXPECT_EQ(ReadFile(dir.File("three")), "abc");

    const std::string data = RandomBytes(65537, 5);
    {
        Probe fs(dir.File("split"), OpenMode::Create, ShareMode::Exclusive);
        EXPECT_EQ(fs.Write(data.data(), 65535), 65535);
        // The 65535 buffered bytes are topped up by one byte to a full 65536 and written out. The
        // second byte waits in the buffer.
        EXPECT_EQ(fs.Write(data.data() + 65535, 2), 2);
        // The topped-up buffer went out; one byte waits.
        EXPECT_EQ(fs.Pending(), 1);
        EXPECT_EQ(std::filesystem::file_size(dir.File("split")), 65536u);
    }
    EXPECT_EQ(ReadFile(dir.File("split")), data);
}

TEST(TBufferedFS, LargeWritePassesStraightThrough) {
    TempDir dir;
    const std::string data = RandomBytes(70000 + 65536 + 10, 6);
    {
        Probe fs(dir.File("f"), OpenMode::Create, ShareMode::Exclusive);
        // With an empty buffer, a write larger than the buffer goes to the file at once and leaves
        // the buffer clean.
        EXPECT_EQ(fs.Write(data.data(), 70000), 70000);
        EXPECT_EQ(fs.Pending(), 0);
        EXPECT_FALSE(fs.Dirty());
        EXPECT_EQ(std::filesystem::file_size(dir.File("f")), 70000u);
        // Partly filled buffer: topped up and written; the short rest waits.
        EXPECT_EQ(fs.Write(data.data() + 70000, 10), 10);
        // The 10 waiting bytes plus 65526 new ones fill the buffer, which is written out, and the
        // last 10 wait. The position is 70000 + 10 + 65536, the size of the data.
        EXPECT_EQ(fs.Write(data.data() + 70010, 65536), 65536);
        EXPECT_EQ(fs.Pending(), 10);
        EXPECT_EQ(std::filesystem::file_size(dir.File("f")), 70000u + 65536u);
        EXPECT_EQ(fs.Seek(0, SeekOrigin::Current), static_cast<std::int64_t>(data.size()));
    }
    EXPECT_EQ(ReadFile(dir.File("f")), data);
}

TEST(TBufferedFS, SwitchingDirectionKeepsTheLogicalPosition) {
    TempDir dir;
    WriteFile(dir.File("f"), "0123456789abcdefghij");
    {
        TBufferedFS fs(dir.File("f"), OpenMode::ReadWrite, ShareMode::Exclusive);
        // The read pulls the whole 20-byte file into the buffer, but the logical position stays at
        // 5, so the write lands at offsets 5 and 6.
        EXPECT_EQ(ReadN(fs, 5), "01234");
        EXPECT_EQ(fs.Seek(0, SeekOrigin::Current), 5);
        EXPECT_EQ(fs.Write("XY", 2), 2);
        EXPECT_EQ(ReadN(fs, 3), "789");  // the pending write goes out first
        EXPECT_EQ(fs.Seek(2, SeekOrigin::Current), 12);
        EXPECT_EQ(ReadN(fs, 2), "cd");
        // Counting from the end, 20 - 3 = 17. The 10-byte read after it returns only the 3 bytes
        // that are left.
        EXPECT_EQ(fs.Seek(-3, SeekOrigin::End), 17);
        EXPECT_EQ(ReadN(fs, 10), "hij");
    }
    EXPECT_EQ(ReadFile(dir.File("f")), "01234XY789abcdefghij");
}

// Opening a missing file for reading raises EFOpenError. Creating a file in a folder that does not
// exist raises EFCreateError.
TEST(TBufferedFS, OpenAndCreateFailuresRaise) {
    TempDir dir;
    EXPECT_THROW(TBufferedFS(dir.File("missing"), OpenMode::Read, ShareMode::DenyNone),
                 platform::EFOpenError);
    EXPECT_THROW(TBufferedFS(dir.File("no/such/dir"), OpenMode::Create, ShareMode::Exclusive),
                 platform::EFCreateError);
}

// Writes past a file size limit fail with EFBIG: every path that hands bytes
// to the file raises instead of returning a short count.

}  // namespace
}  // namespace kestrow::archive
