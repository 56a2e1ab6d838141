// FIFOs, devices, sparse files and links as POSIX makes them.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "platform/error.h"
#include "platform/whole_file.h"
#include "support/temp_dir.h"

namespace kestrow::platform {
namespace {

// Each is refused at once, without a read: a FIFO without a writer would
// block, a sparse file would fill the memory.
TEST(ReadWholeRegularFile, RefusesFifosDevicesAndSparseGiantsWithoutReading) {
    test::TempDir dir;
    const std::string fifo = dir.File("accounts.txt");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string sparse = dir.File("option.ini");
    test::WriteFile(sparse, "");
    ASSERT_EQ(::truncate(sparse.c_str(), 2LL * 1024 * 1024 * 1024), 0);
    test::WriteFile(dir.File("real.ini"), "[Account]\r\n");
    ASSERT_EQ(::symlink(dir.File("real.ini").c_str(), dir.File("link.ini").c_str()), 0);

    for (const std::string& path : {fifo, sparse, std::string("/dev/zero")}) {
        SCOPED_TRACE(path);
        EXPECT_THROW(ReadWholeRegularFile(path), EFOpenError);
    }
    EXPECT_EQ(ReadWholeRegularFile(dir.File("link.ini")), "[Account]\r\n");
    EXPECT_THROW(ReadWholeRegularFile(dir.File("link.ini"), kSmallFileCap, Links::kRefuse),
                 EFOpenError);
    EXPECT_EQ(ReadWholeRegularFile(dir.File("real.ini"), kSmallFileCap, Links::kRefuse),
              "[Account]\r\n");
}

}  // namespace
}  // namespace kestrow::platform
