// Account files that are no small regular files: a FIFO, files past the cap.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "autologin/account_list.h"
#include "autologin/account_slots.h"
#include "autologin/autologin_fixture.h"
#include "platform/whole_file.h"
#include "support/temp_dir.h"

namespace kestrow::autologin {
namespace {

// An INI text with key Account0 = value, padded past the cap with comment lines.
std::string OversizedIni(const std::string& value) {
    std::string text = "[Account]\r\nAccount0=" + value + "\r\n";
    while (text.size() <= platform::kSmallFileCap)
        text += "; padding padding padding padding padding padding padding\r\n";
    return text;
}

class SpecialFilesTest : public test::AutoLoginTest {};

// A FIFO named *.txt is refused at once with the import's message, not waited
// on. A writer stands by, so that a reader that does wait for one is let go
// and gets a line to load.
TEST_F(SpecialFilesTest, AFifoNamedTxtIsUnreadableWithoutWaitingForAWriter) {
    ::signal(SIGPIPE, SIG_IGN);  // a reader may be gone before the writer writes
    const std::string fifo = user_.File("accounts.txt");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::jthread writer([&] {
        const int fd = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC);  // waits for a reader
        (void)!::write(fd, "a;1;x\n", 6);
        ::close(fd);
    });
    ImportedAccounts accounts;
    EXPECT_EQ(accounts.ImportChosenFile(fifo), ImportResult::Unreadable);
    EXPECT_TRUE(accounts.Items().empty());
    // A reader of our own until the writer is done, whenever it comes.
    const int hold = ::open(fifo.c_str(), O_RDWR | O_CLOEXEC);
    writer.join();
    ::close(hold);
}

TEST_F(SpecialFilesTest, AccountListIniPastTheCapGivesEmptySlots) {
    kestrow::test::WriteFile(Game() + "/AccountList.ini", OversizedIni("acc;pw"));
    AccountSlots slots(AccountSlots::Hooks{}, Game());
    EXPECT_EQ(slots.StoredSlot(1), SlotTexts{});
    kestrow::test::WriteFile(Game() + "/AccountList.ini", "[Account]\r\nAccount0=acc;pw\r\n");
    EXPECT_EQ(slots.StoredSlot(1), (SlotTexts{"acc", "pw", ""}));
}

TEST_F(SpecialFilesTest, OptionIniPastTheCapIsNeitherReadNorRewritten) {
    const std::string big = OversizedIni("old;pw");
    kestrow::test::WriteFile(OptionIniPath(), big);
    AccountSlots slots(AccountSlots::Hooks{}, Game());
    slots.SetField(1, SlotField::Account, "new");
    slots.SetField(1, SlotField::Password, "pw");
    EXPECT_EQ(kestrow::test::ReadFile(OptionIniPath()), big);
    EXPECT_EQ(Option(0), test::kAbsent);  // the reader refuses it as well
}

}  // namespace
}  // namespace kestrow::autologin
