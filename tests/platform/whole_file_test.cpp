// Portable: the same cases on both hosts.
#include "platform/whole_file.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/error.h"
#include "support/temp_dir.h"

namespace kestrow::platform {
namespace {

// Checks the edges of the size cap. A file of exactly kSmallFileCap bytes reads whole, and one
// byte more throws. An empty file reads as an empty string rather than failing.
TEST(ReadWholeRegularFile, ReadsUpToTheCapAndRefusesMoreOrNoFile) {
    test::TempDir dir;
    const std::string at_cap = test::RandomBytes(kSmallFileCap, 7);
    test::WriteFile(dir.File("at_cap"), at_cap);
    test::WriteFile(dir.File("over_cap"), at_cap + "x");
    test::WriteFile(dir.File("empty"), "");
    test::WriteFile(dir.File("sub/small"), "a;b;c\r\n");

    EXPECT_EQ(ReadWholeRegularFile(dir.File("at_cap")), at_cap);
    EXPECT_EQ(ReadWholeRegularFile(dir.File("empty")), "");
    // "a;b;c\r\n" is seven bytes, so an explicit cap of 7 admits it and a cap of 6 refuses it: a
    // file as large as the cap still passes.
    EXPECT_EQ(ReadWholeRegularFile(dir.File("sub/small"), 7), "a;b;c\r\n");
    EXPECT_THROW(ReadWholeRegularFile(dir.File("sub/small"), 6), EFOpenError);
    EXPECT_THROW(ReadWholeRegularFile(dir.File("over_cap")), EFOpenError);
    EXPECT_THROW(ReadWholeRegularFile(dir.File("sub")), EFOpenError);  // a directory
    EXPECT_THROW(ReadWholeRegularFile(dir.File("missing")), EFOpenError);
    // The message quotes the path and names the cap in bytes, here for a file one byte over the
    // default cap.
    try {
        ReadWholeRegularFile(dir.File("over_cap"));
    } catch (const EFOpenError& e) {
        EXPECT_EQ(std::string(e.what()), "Cannot open file \"" + dir.File("over_cap") +
                                             "\". It is larger than 1048576 bytes.");
    }
}

}  // namespace
}  // namespace kestrow::platform
