/*
 * Tests how account lists are imported. A "login;password;comment" line is split by
 * ParseAccountLine and turned into a selector item and credentials. File bytes are decoded by byte
 * order mark or code page and split into lines. The .txt extension is checked. ImportedAccounts
 * then loads, imports and reloads lists in the AutoLoginTest fixture, which provides the user_
 * folder, state_ and the Info reader. Items() and ValidAccounts() stay parallel: index i of each
 * describes the same entry, and a failed read leaves both unchanged.
 */
#include "autologin/account_list.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "autologin/autologin_fixture.h"
#include "platform/code_page.h"
#include "platform/env.h"
#include "platform/error.h"
#include "platform/whole_file.h"
#include "support/temp_dir.h"

namespace kestrow::autologin {
namespace {

using test::kAbsent;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using Lines = std::vector<std::string>;

// UTF-16 bytes of a UTF-16 text.
std::string Utf16Bytes(std::u16string_view text, bool big_endian) {
    // Each code unit becomes two bytes in the chosen order, with no byte order mark; callers add
    // one. For example, u'Ж' (0x0416) gives 04 16 big-endian and 16 04 little-endian.
    std::string bytes;
    for (char16_t unit : text) {
        const char high = static_cast<char>(unit >> 8), low = static_cast<char>(unit & 0xFF);
        bytes += big_endian ? high : low;
        bytes += big_endian ? low : high;
    }
    return bytes;
}

// From the cases, a line needs exactly three ';' pieces and must not contain \x06. Spaces, but not
// tabs, are removed from the login and password. The login must remain non-empty. An originally
// empty password is rejected, but one made only of spaces becomes "". The comment is kept
// untouched but may not be empty. The item is the login, "; ", then the comment, so " a l ice ; se
// cret ;  my main  " gives "alice;   my main  ".
TEST(ImportedLine, ThreeNonEmptyPiecesWithSpacesRemovedFromLoginAndPassword) {
    struct Case {
        std::string line;
        std::optional<Lines> entry;  // login, password, comment
        std::string item;
    };
    const Case cases[] = {
        {"alice;secret;main", Lines{"alice", "secret", "main"}, "alice; main"},
        {" a l ice ; se cret ;  my main  ", Lines{"alice", "secret", "  my main  "},
         "alice;   my main  "},
        {"a\tb;p\tw;c", Lines{"a\tb", "p\tw", "c"}, "a\tb; c"},
        {"alice;   ;c", Lines{"alice", "", "c"}, "alice; c"},  // launched without credentials
        {"Жора;пароль;основной", Lines{"Жора", "пароль", "основной"}, "Жора; основной"},
        {"alice;pw;  ", Lines{"alice", "pw", "  "}, "alice;   "},
        {"   ;pw;c", std::nullopt, ""},  // a login of spaces cannot be launched
        {"alice;pw", std::nullopt, ""},
        {"alice;pw;c;d", std::nullopt, ""},
        {"alice;p\x06w;c", std::nullopt, ""},  // the separator of the parallel entry
        {"al\x06ice;pw;c", std::nullopt, ""},
        {"alice;;c", std::nullopt, ""},
        {";pw;c", std::nullopt, ""},
        {"alice;pw;", std::nullopt, ""},
        {"", std::nullopt, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const std::optional<ImportedEntry> entry = ParseAccountLine(c.line);
        ASSERT_EQ(entry.has_value(), c.entry.has_value());
        if (!entry)
            continue;
        EXPECT_EQ((Lines{entry->login, entry->password, entry->comment}), *c.entry);
        EXPECT_EQ(SelectorItem(*entry), c.item);
        // The credentials go through the valid-account form and back, and must come out as the
        // same login and password.
        const Credentials credentials = EntryCredentials(ValidAccountEntry(*entry));
        EXPECT_EQ(credentials.login, entry->login);
        EXPECT_EQ(credentials.password, entry->password);
    }
}

// Each byte order mark (UTF-8, UTF-16 LE and UTF-16 BE) selects its encoding. Without a mark,
// C.UTF-8 reads the bytes as UTF-8, while C turns the lone byte 0xC6 into U+FFFD off Windows. \n,
// \r and \r\n each end a line, and an empty line between breaks is kept. A trailing break adds no
// extra line, and empty input gives no lines.
TEST(ImportedFile, ByteOrderMarkElseTheAnsiCodePageAndAnyLineBreak) {
    constexpr bool kWindows = platform::kPathSeparator == '\\';
    struct Case {
        std::string bytes;
        const char* locale;
        Lines lines;
    };
    const std::u16string text = u"Жора;p;c\r\nb;p;c";
    const Case cases[] = {
        {"\xEF\xBB\xBFЖора;p;c\r\nb;p;c", "C", {"Жора;p;c", "b;p;c"}},
        {"\xFF\xFE" + Utf16Bytes(text, false), "C", {"Жора;p;c", "b;p;c"}},
        {"\xFE\xFF" + Utf16Bytes(text, true), "C", {"Жора;p;c", "b;p;c"}},
        {"Жора;p;c\r\nb;p;c", "C.UTF-8", {"Жора;p;c", "b;p;c"}},
        // Windows: the system's ANSI code page (1251 gives "Ж").
        {"\xC6;p;c", "C", {(kWindows ? platform::AnsiToUtf8("\xC6") : "\uFFFD") + ";p;c"}},
        {"a\nb\rc\r\n\r\nd\n", "C", {"a", "b", "c", "", "d"}},
        {"", "C", {}},
    };
    for (const Case& c : cases) {
        // Windows takes its ANSI code page from the system, not from a variable.
        if (kWindows && std::string_view(c.locale) != "C")
            continue;
        // LC_ALL is set to the case's locale while the case runs, because it decides how bytes
        // without a mark are read.
        kestrow::test::ScopedEnvVar locale("LC_ALL", c.locale);
        EXPECT_THAT(SplitAccountLines(platform::TextFileToUtf8(c.bytes)), ElementsAreArray(c.lines))
            << c.locale;
    }
}

// Only a final ".txt" counts, in any letter case. ".txt" alone passes, but "txt" with no dot and
// ".tx" fail.
TEST(ImportedFile, TheTxtExtensionIgnoresLetterCase) {
    for (const char* path : {"/a/list.txt", "/a/LIST.TXT", "x.Txt", ".txt"})
        EXPECT_TRUE(HasTxtExtension(path)) << path;
    for (const char* path : {"/a/list.txt.bak", "/a/list", "/a/list.tx", "txt", "C:\\"})
        EXPECT_FALSE(HasTxtExtension(path)) << path;
}

class ImportedAccountsTest : public test::AutoLoginTest {
  protected:
    // Writes the bytes under the user folder's lists directory and returns the path, so each case
    // gets a real file.
    std::string List(const std::string& name, const std::string& bytes) {
        const std::string path = user_.File("lists/" + name);
        kestrow::test::WriteFile(path, bytes);
        return path;
    }
    ImportedAccounts accounts_;
};

// Six lines give four entries. The line without separators and the empty line are rejected, the
// duplicate alice is kept, and carol's password of spaces becomes empty. CredentialsOf gives an
// empty login for the out-of-range indexes 4 and -1.
TEST_F(ImportedAccountsTest, SelectorItemsAndValidAccountsStayParallel) {
    const std::string path = List("accounts.txt",
                                  "alice;pw1;main\n"
                                  "broken line\n"
                                  "\n"
                                  "bob ; p w ; alt\r\n"
                                  "alice;pw1;main\n"
                                  "carol;  ;no password\n");
    EXPECT_EQ(accounts_.LoadAccountList(path), 4u);
    EXPECT_THAT(accounts_.Items(),
                ElementsAre("alice; main", "bob;  alt", "alice; main", "carol; no password"));
    EXPECT_THAT(accounts_.ValidAccounts(),
                ElementsAre("alice\x06pw1", "bob\x06pw", "alice\x06pw1", "carol\x06"));
    EXPECT_EQ(accounts_.CredentialsOf(1).login, "bob");
    EXPECT_EQ(accounts_.CredentialsOf(1).password, "pw");
    EXPECT_EQ(accounts_.CredentialsOf(3).password, "");
    EXPECT_EQ(accounts_.CredentialsOf(4).login, "");
    EXPECT_EQ(accounts_.CredentialsOf(-1).login, "");

    // Both a missing file and a directory raise platform::Error.
    EXPECT_THROW(accounts_.LoadAccountList(user_.File("lists/missing.txt")), platform::Error);
    EXPECT_THROW(accounts_.LoadAccountList(user_.File("lists")), platform::Error);
    EXPECT_EQ(accounts_.Items().size(), 4u);  // a failed read changes nothing
}

TEST_F(ImportedAccountsTest, ImportStoresThePathFirstThenChecksReadsAndSelects) {
    struct Case {
        std::string name;
        std::optional<std::string> bytes;  // nullopt: no such file
        ImportResult result;
        Lines items, valid;
        int index;  // g_nDirSelectIndex afterwards
    };
    const Lines old_items{"old; one"}, old_valid{"old\x06pw"};
    const Case cases[] = {
        {"new.TXT",
         "a;1;x\nb;2;y\n",
         ImportResult::Loaded,
         {"a; x", "b; y"},
         {"a\x06"
          "1",
          "b\x06"
          "2"},
         0},
        {"new.txt.bak", "a;1;x\n", ImportResult::NotTxt, {}, old_valid, 5},
        {"noext", "a;1;x\n", ImportResult::NotTxt, {}, old_valid, 5},
        {"missing.txt", std::nullopt, ImportResult::Unreadable, old_items, old_valid, 5},
        {"rejected.txt", "a;1\n;b;c\n", ImportResult::Empty, {}, {}, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = c.bytes ? List(c.name, *c.bytes) : user_.File("lists/" + c.name);
        // Every case starts from the same loaded old list and stored index 5, so any change comes
        // from the import alone.
        accounts_.LoadAccountList(List("old.txt", "old;pw;one\n"));
        state_->g_nDirSelectIndex = 5;
        // The path is stored in g_chosenDirectoryInfo and under "folder" even when the import is
        // refused. Loaded selects index 0. NotTxt empties Items but keeps ValidAccounts.
        // Unreadable keeps both lists. Empty, where every line was rejected, clears both lists.
        // The index stays 5 except when the list loads.
        EXPECT_EQ(accounts_.ImportChosenFile(path), c.result);
        EXPECT_EQ(accounts_.Items(), c.items);
        EXPECT_EQ(accounts_.ValidAccounts(), c.valid);
        EXPECT_EQ(state_->g_nDirSelectIndex, c.index);
        EXPECT_EQ(state_->g_chosenDirectoryInfo, path);
        EXPECT_EQ(Info("folder"), path);
    }
    EXPECT_EQ(ImportMessage(ImportResult::NotTxt), "Укажите txt файл.");
    EXPECT_EQ(ImportMessage(ImportResult::Unreadable), "Не удалось прочитать txt файл.");
    // An Empty result has no message text.
    EXPECT_EQ(ImportMessage(ImportResult::Empty), "");
}

// A file past the cap is refused before anything is read: a huge one would
// end the process for want of memory.
TEST_F(ImportedAccountsTest, AFileOverTheCapIsUnreadableAndChangesNothing) {
    // Adds 24-byte lines until the text is past kSmallFileCap, so the file is just over the cap.
    std::string big;
    while (big.size() <= platform::kSmallFileCap)
        big += "login;password;comment\r\n";
    const std::string path = List("huge.txt", big);
    accounts_.LoadAccountList(List("old.txt", "old;pw;one\n"));
    EXPECT_EQ(accounts_.ImportChosenFile(path), ImportResult::Unreadable);
    EXPECT_EQ(accounts_.Items(), Lines{"old; one"});
    // The refused import still stored the huge path, so a reload reads it again, fails, returns -1
    // and ends with no items.
    EXPECT_EQ(accounts_.ReloadChosenFile(), -1);
    EXPECT_TRUE(accounts_.Items().empty());
}

// The reload selects the stored index only when it is below the number of loaded entries;
// otherwise it returns -1. A path that cannot be read, or a folder, leaves both lists empty.
TEST_F(ImportedAccountsTest, SilentReloadSelectsTheStoredEntryWhenItExists) {
    struct Case {
        std::string path;
        int stored_index, selection;
        std::size_t entries;
    };
    const std::string three = List("three.txt", "a;1;x\nb;2;y\nc;3;z\n");
    const Case cases[] = {
        {"C:\\", 0, -1, 0},  // the fresh profile's folder
        {three, 2, 2, 3},
        {three, 3, -1, 3},
        {three, -1, -1, 3},
        {List("accounts.dat", "a;1;x\n"), 0, 0, 1},  // no extension check here
        {user_.File("lists"), 0, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        accounts_.LoadAccountList(three);
        state_->g_chosenDirectoryInfo = c.path;
        state_->g_nDirSelectIndex = c.stored_index;
        EXPECT_EQ(accounts_.ReloadChosenFile(), c.selection);
        EXPECT_EQ(accounts_.Items().size(), c.entries);
        EXPECT_EQ(accounts_.ValidAccounts().size(), c.entries);
    }
    EXPECT_EQ(Info("folder"), kAbsent);  // a reload stores nothing
}

// -1 returns false and stores nothing. A real index is kept in g_nDirSelectIndex and written as
// text under "DirBox".
TEST_F(ImportedAccountsTest, ChoosingAnEntryStoresItsIndexAndNoneChangesNothing) {
    state_->g_nDirSelectIndex = 4;
    EXPECT_FALSE(SelectImportedEntry(-1));
    EXPECT_EQ(state_->g_nDirSelectIndex, 4);
    EXPECT_EQ(Info("DirBox"), kAbsent);
    EXPECT_TRUE(SelectImportedEntry(2));
    EXPECT_EQ(state_->g_nDirSelectIndex, 2);
    EXPECT_EQ(Info("DirBox"), "2");
}

}  // namespace
}  // namespace kestrow::autologin
