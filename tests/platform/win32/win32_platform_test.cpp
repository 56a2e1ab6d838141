// The Win32 side of the platform layer against the real API (under Wine here):
// the registry, the instance mutex across processes, CreateProcessW and
// Toolhelp32, the version resource of our own executable, file attributes and
// share modes, private-profile files, code page 866 and thread priorities.
#include "platform/win32/windows_api.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/code_page.h"
#include "platform/directory_list.h"
#include "platform/env.h"
#include "platform/error.h"
#include "platform/exe_version.h"
#include "platform/file_stream.h"
#include "platform/files.h"
#include "platform/private_profile.h"
#include "platform/process.h"
#include "platform/replacement_script.h"
#include "platform/settings_store.h"
#include "platform/shell_open.h"
#include "platform/single_instance.h"
#include "platform/thread_priority.h"
#include "platform/win32/wide.h"
#include "support/child_process.h"
#include "support/scoped_env.h"
#include "support/settings_isolation.h"
#include "support/temp_dir.h"
#include "support/under_wine.h"

namespace kestrow::platform {
namespace {

namespace fs = std::filesystem;
using win32::Wide;

// Key below HKEY_CURRENT_USER that the registry tests create their keys under, relative to the
// isolated hive each RegistryTest gets.
constexpr char kTestKey[] = "Software\\KestrowWin32Test";

// The values of one registry value as the registry itself reports them.
struct RawRegistryValue {
    // Holds the type and the raw bytes exactly as RegQueryValueExW returns them; for REG_SZ the
    // bytes are UTF-16 including the terminating null.
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
};

// Reads a value with bare Win32 calls instead of SettingsKey, so the tests can see what was really
// stored. The first query only asks for the size, and the second fills a buffer of that size. It
// gives nullopt when the key cannot be opened or either query fails, as for a missing value.
std::optional<RawRegistryValue> QueryRaw(const std::string& key, const std::string& name) {
    HKEY h = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, Wide(key).c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS)
        return std::nullopt;
    RawRegistryValue v;
    DWORD size = 0;
    // With a null data pointer, RegQueryValueExW reports only the type and the size in bytes.
    LSTATUS rc = RegQueryValueExW(h, Wide(name).c_str(), nullptr, &v.type, nullptr, &size);
    v.data.resize(size);
    if (rc == ERROR_SUCCESS)
        rc = RegQueryValueExW(h, Wide(name).c_str(), nullptr, &v.type, v.data.data(), &size);
    // The key is closed on every path before the result is judged, so a failed query does not leak
    // the handle.
    RegCloseKey(h);
    if (rc != ERROR_SUCCESS)
        return std::nullopt;
    return v;
}

// HKEY_CURRENT_USER of each test is a fresh key of its own: test programs
// run side by side.
class RegistryTest : public ::testing::Test {
  protected:
    test::SettingsStoreIsolation isolation_;
};

TEST_F(RegistryTest, ValuesAreRegSzAndRegDwordAndReadsOfTheOtherTypeFail) {
    const SettingsKey key = SettingsKey::Create(std::string(kTestKey) + "\\Settings");
    // "Русский" is seven Cyrillic letters, each one UTF-16 unit, so REG_SZ must hold (7 + 1) * 2 =
    // 16 bytes with the terminator.
    key.WriteText("Language", "Русский");
    // 4000000000 is above 2147483647, so it comes back intact only if the DWORD is stored and read
    // as unsigned 32 bits.
    key.WriteDWord("Count", 4000000000u);

    const std::optional<RawRegistryValue> text = QueryRaw(key.Path(), "Language");
    ASSERT_TRUE(text);
    EXPECT_EQ(text->type, static_cast<DWORD>(REG_SZ));
    EXPECT_EQ(text->data.size(), (7u + 1u) * 2u) << "UTF-16 with its terminator";
    // Written as "Count" and queried as "count": registry value names match without regard to
    // case, as the "LANGUAGE" read below also relies on.
    const std::optional<RawRegistryValue> dword = QueryRaw(key.Path(), "count");
    ASSERT_TRUE(dword);
    EXPECT_EQ(dword->type, static_cast<DWORD>(REG_DWORD));

    EXPECT_EQ(key.ReadText("LANGUAGE"), "Русский");
    EXPECT_EQ(key.ReadDWord("Count"), 4000000000u);
    EXPECT_EQ(key.TypeOf("Language"), SettingType::Text);
    EXPECT_EQ(key.TypeOf("Count"), SettingType::DWord);
    EXPECT_EQ(key.TypeOf("Missing"), std::nullopt);

    // Each row names a value, the reader to call and the exact ESettingsError message. A value of
    // the wrong type and a missing value give different messages.
    struct Case {
        const char* name;
        bool as_text;
        const char* message;
    };
    const Case wrong[] = {
        {"Count", true, "Invalid data type for 'Count'"},
        {"Language", false, "Invalid data type for 'Language'"},
        {"Missing", true, "Settings value not found: Missing"},
    };
    for (const Case& c : wrong) {
        SCOPED_TRACE(c.name);
        try {
            // Both branches are cast to void so the conditional has one type; only the throw
            // matters.
            c.as_text ? (void)key.ReadText(c.name) : (void)key.ReadDWord(c.name);
            ADD_FAILURE() << "read did not fail";
        } catch (const ESettingsError& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }

    // A value of a type the launcher never writes reads as neither.
    HKEY h = nullptr;
    // The REG_BINARY value is planted through the raw API, outside SettingsKey.
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, Wide(key.Path()).c_str(), 0, KEY_SET_VALUE, &h),
              ERROR_SUCCESS);
    const BYTE bytes[] = {1, 2, 3};
    RegSetValueExW(h, L"Blob", 0, REG_BINARY, bytes, sizeof bytes);
    RegCloseKey(h);
    // A type other than REG_SZ or REG_DWORD gives no SettingType, and reading it as text throws
    // instead of returning the bytes.
    EXPECT_EQ(key.TypeOf("Blob"), std::nullopt);
    EXPECT_THROW(key.ReadText("Blob"), ESettingsError);

    // Writing the other type replaces the value.
    key.WriteText("Count", "12");
    // The raw type is now REG_SZ: writing text over a DWORD value replaces both the type and the
    // data.
    EXPECT_EQ(QueryRaw(key.Path(), "Count")->type, static_cast<DWORD>(REG_SZ));
}

TEST_F(RegistryTest, KeysOpenOnlyWhenTheyExistAndValueNamesMayHoldBackslashes) {
    // Open on a key that does not exist yet gives a false result. Only Create or CreateSubKey make
    // the key.
    EXPECT_FALSE(SettingsKey::Open(std::string(kTestKey) + "\\Information"));
    const SettingsKey root = SettingsKey::Create(kTestKey);
    const SettingsKey info = root.CreateSubKey("Information");
    // Key paths match without regard to case too: "INFORMATION" and "information" both find
    // "Information".
    ASSERT_TRUE(SettingsKey::Open(std::string(kTestKey) + "\\INFORMATION"));
    EXPECT_TRUE(root.OpenSubKey("information"));
    EXPECT_FALSE(root.OpenSubKey("Other"));

    // The compatibility-layer entry is named by the executable's full path.
    const SettingsKey layers = root.CreateSubKey("AppCompatFlags\\Layers");
    // The value name holds backslashes. In a key path they separate keys, but here the whole path
    // is one value name under Layers.
    const std::string exe = "C:\\Games\\Kestrow\\system\\l2.exe";
    layers.WriteText(exe, "~ RUNASADMIN");
    EXPECT_EQ(layers.ReadText(exe), "~ RUNASADMIN");
    // The raw query under Layers by the full path finds a single REG_SZ value, not a chain of
    // subkeys.
    EXPECT_EQ(QueryRaw(std::string(kTestKey) + "\\AppCompatFlags\\Layers", exe)->type,
              static_cast<DWORD>(REG_SZ));
    // The registry refuses a key name of 300 characters, and Create reports that as
    // ESettingsError.
    EXPECT_THROW(SettingsKey::Create(std::string(300, 'k')), ESettingsError);
}

// Path of the win32 test client, fixed at build time; the tests start it as a separate real
// process.
std::string Client() {
    return KESTROW_WIN32_TEST_CLIENT;
}

TEST(SingleInstanceMutex, OneHolderAcrossProcessesUntilItEnds) {
    // The process id in the name keeps test programs running side by side from sharing one mutex.
    const std::string name = "KestrowWin32TestMutex" + std::to_string(GetCurrentProcessId());
    {
        // The child takes the mutex first. ReadLine waits up to 30000 ms for its report, so the
        // lock is held before this process tries.
        test::ChildProcess holder(Client(), {"hold-mutex", name});
        std::string line;
        ASSERT_TRUE(holder.ReadLine(line, 30000));
        EXPECT_EQ(line, "acquired");
        {
            // A lock in this process is refused while the child holds the mutex, and it is
            // destroyed before the next step.
            SingleInstanceLock second(name);
            EXPECT_FALSE(second.Acquired());
        }
        // A third process is refused as well: the mutex is seen across processes, not only within
        // one.
        test::ChildProcess third(Client(), {"hold-mutex", name});
        ASSERT_TRUE(third.ReadLine(line, 30000));
        EXPECT_EQ(line, "busy");
    }
    // The holder was ended without letting go: the mutex is abandoned, and
    // the next launcher takes it.
    SingleInstanceLock next(name);
    // The test expects Acquired to be true even though the mutex was abandoned rather than
    // released.
    EXPECT_TRUE(next.Acquired());
    // This process now holds the mutex, so a fresh child reports busy.
    test::ChildProcess other(Client(), {"hold-mutex", name});
    std::string line;
    ASSERT_TRUE(other.ReadLine(line, 30000));
    EXPECT_EQ(line, "busy");
}

// Matches the five lines the client writes in record mode, in that order: command line, working
// directory, STARTUPINFO flags, show mode and priority class.
struct StartRecord {
    std::string command_line, cwd;
    unsigned long flags = 0, show = 0, priority = 0;
};

// Polls every 10 ms for up to 60 s. Once all five fields parse, it deletes the file and returns
// the record; after the deadline it gives nullopt.
std::optional<StartRecord> AwaitRecord(const std::string& path) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Under Wine the client that renamed the record into place may hold it a
    // moment longer: read again until the whole record is there.
    for (;;) {
        if (fs::exists(fs::u8path(path))) {
            std::ifstream in(fs::u8path(path), std::ios::binary);
            StartRecord r;
            // A partial file fails this parse and the loop tries again, so a half-written record
            // is never returned.
            if (std::getline(in, r.command_line) && std::getline(in, r.cwd) &&
                (in >> r.flags >> r.show >> r.priority)) {
                in.close();
                std::error_code ec;
                // Removing the file means the next AwaitRecord cannot return this same record. The
                // error_code overload keeps a failed removal from throwing.
                fs::remove(fs::u8path(path), ec);
                return r;
            }
        }
        if (std::chrono::steady_clock::now() > deadline)
            return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// Members initialise in declaration order: dir, then record inside it, then record_env pointing
// KESTROW_TEST_RECORD at it for the life of each test.
class CreateProcessTest : public ::testing::Test {
  protected:
    test::TempDir dir;
    std::string record = dir.File("record");
    test::ScopedEnv record_env{"KESTROW_TEST_RECORD", record.c_str()};
};

TEST_F(CreateProcessTest, ClientGetsItsCommandLineWorkingDirectoryAndShowMode) {
    // The Cyrillic folder name with a space exercises wide-character conversion of the working
    // directory.
    const std::string wd = dir.File("Игра 1\\system");
    fs::create_directories(fs::u8path(wd));
    const std::string line = "\"" + Client() + "\" record account=a password=\"b c\" enterworld=no";
    // The working directory is passed with a trailing backslash, and the record shows it arrives
    // unchanged.
    ASSERT_TRUE(StartProcess(line, wd + "\\"));
    const std::optional<StartRecord> r = AwaitRecord(record);
    ASSERT_TRUE(r);
    // The child sees the command line byte for byte, quotes included, so StartProcess passes it on
    // without re-quoting.
    EXPECT_EQ(r->command_line, line);
    EXPECT_EQ(r->cwd, wd + "\\");
    // Only these two flag bits are required; other start-up flags may be set as well.
    EXPECT_EQ(r->flags & (STARTF_USESHOWWINDOW | STARTF_FORCEONFEEDBACK),
              static_cast<unsigned long>(STARTF_USESHOWWINDOW | STARTF_FORCEONFEEDBACK));
    EXPECT_EQ(r->show, static_cast<unsigned long>(SW_SHOWNORMAL));
    EXPECT_EQ(r->priority, static_cast<unsigned long>(NORMAL_PRIORITY_CLASS));

    // No working directory: the launcher's own.
    ASSERT_TRUE(StartProcess("\"" + Client() + "\" record", ""));
    const std::optional<StartRecord> here = AwaitRecord(record);
    ASSERT_TRUE(here);
    EXPECT_EQ(here->cwd, CurrentDirectory());

    // A missing executable or a missing working directory makes StartProcess return false rather
    // than throw.
    EXPECT_FALSE(StartProcess("\"" + dir.File("missing.exe") + "\"", ""));
    EXPECT_FALSE(StartProcess("\"" + Client() + "\" record", dir.File("no such folder")));
    EXPECT_TRUE(WineCommand().empty());
}

TEST_F(CreateProcessTest, ReplacementScriptRunsHiddenAtIdlePriority) {
    // The command line as given, unquoted: here the client itself.
    ASSERT_TRUE(StartReplacementScript({Client() + " record", "", "", ""}));
    const std::optional<StartRecord> r = AwaitRecord(record);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->command_line, Client() + " record");
    EXPECT_EQ(r->cwd, CurrentDirectory());
    // Runs hidden: the show-window flag is set and the show mode is SW_HIDE.
    EXPECT_NE(r->flags & STARTF_USESHOWWINDOW, 0u);
    EXPECT_EQ(r->show, static_cast<unsigned long>(SW_HIDE));
    // Wine takes the creation flag but gives every process the normal class.
    if (!test::UnderWine()) {
        EXPECT_EQ(r->priority, static_cast<unsigned long>(IDLE_PRIORITY_CLASS));
    }

    // A .cmd file is run by cmd.
    const std::string script = dir.File("Installer.cmd");
    std::ofstream(fs::u8path(script), std::ios::binary)
        << "@echo off\r\n\"" << Client() << "\" record from-script\r\n";
    ASSERT_TRUE(StartReplacementScript({script, "", "", ""}));
    const std::optional<StartRecord> from_script = AwaitRecord(record);
    ASSERT_TRUE(from_script) << "the script did not run";
    // Only the marker is searched for, so how cmd passes on the quoted client path does not matter
    // here.
    EXPECT_NE(from_script->command_line.find("from-script"), std::string::npos);
}

// The script's path is the whole command line, and cmd reads it: unquoted it
// splits at & , ; = ( ) and drops a ^ (blanks alone are fine), so such a path
// goes in quotes; a "%" pair would be expanded, quoted or not, so that path is
// refused.
TEST_F(CreateProcessTest, ReplacementScriptsRunFromFoldersWithCmdsSpecialCharacters) {
    // The folder names cover blanks, a single %, & ^ ( ) , ; = and one name that mixes them; each
    // one must still run.
    const char* const runs[] = {"plain", "a b",  "100%",    "a&b",
                                "a^b",   "a(b)", "a,b;c=d", "P 100% & ^(1)"};
    for (const char* folder : runs) {
        SCOPED_TRACE(folder);
        const std::string path = dir.File(folder) + "\\Installer.cmd";
        // The folder is made before the script is written into it, since the ofstream does not
        // create folders.
        ASSERT_TRUE(CreateDirectoryChain(dir.File(folder)));
        std::ofstream(fs::u8path(path), std::ios::binary)
            << "@echo off\r\n\"" << Client() << "\" record from-script\r\n";
        ASSERT_TRUE(StartReplacementScript({path, "", "", ""}));
        const std::optional<StartRecord> r = AwaitRecord(record);
        ASSERT_TRUE(r) << "the script did not run";
        EXPECT_NE(r->command_line.find("from-script"), std::string::npos);
    }
    // A path with blanks only comes back as it is, while one with & is wrapped in quotes.
    EXPECT_EQ(ScriptCommandLine("C:\\Users\\a b\\Installer.cmd"), "C:\\Users\\a b\\Installer.cmd");
    EXPECT_EQ(ScriptCommandLine("C:\\Users\\a&b\\Installer.cmd"),
              "\"C:\\Users\\a&b\\Installer.cmd\"");
    // A % pair gives no command line at all, and StartReplacementScript then refuses rather than
    // starting anything.
    EXPECT_FALSE(ScriptCommandLine("C:\\Users\\a%PATH%b\\Installer.cmd"));
    EXPECT_FALSE(StartReplacementScript({dir.File("%PATH%") + "\\Installer.cmd", "", "", ""}));
}

TEST(KillProcessesByName, EndsEveryProcessOfThatNameAndNoOther) {
    test::TempDir dir;
    // The victim's name differs in case from "l2.BIN" below. Matching ignores case but compares
    // whole names, so "l2-other.exe" is spared.
    const std::string victim = dir.File("L2.bin");
    const std::string bystander = dir.File("l2-other.exe");
    fs::copy_file(fs::u8path(Client()), fs::u8path(victim));
    fs::copy_file(fs::u8path(Client()), fs::u8path(bystander));
    std::vector<std::unique_ptr<test::ChildProcess>> victims;
    // Two processes share the victim's name, so the count of 2 shows that every match is ended,
    // not just the first.
    for (int i = 0; i < 2; ++i)
        victims.push_back(
            std::make_unique<test::ChildProcess>(victim, std::vector<std::string>{"sleep"}));
    test::ChildProcess other(bystander, {"sleep"});
    std::string line;
    // Each child prints "ready" before the kill, so all three are running when processes are
    // enumerated.
    for (auto& v : victims)
        ASSERT_TRUE(v->ReadLine(line, 30000));
    ASSERT_TRUE(other.ReadLine(line, 30000));

    EXPECT_EQ(KillProcessesByName("l2.BIN"), 2);
    for (auto& v : victims)
        EXPECT_EQ(v->Wait(), 0) << "TerminateProcess with exit code 0";
    EXPECT_TRUE(other.Running());
    // A name that matches nothing gives 0, not an error.
    EXPECT_EQ(KillProcessesByName("nothing-of-that-name.exe"), 0);
}

TEST(VersionResource, OurOwnExecutableCarriesTheProjectVersion) {
    VsFixedFileInfo info{};
    ASSERT_TRUE(GetFileVersion(ExecutablePath(), info));
    // Both file and product versions are formatted from their high and low DWORDs and must equal
    // the project version set at build time.
    EXPECT_EQ(FormatVersion(info.dwFileVersionMS, info.dwFileVersionLS), KESTROW_PROJECT_VERSION);
    EXPECT_EQ(FormatVersion(info.dwProductVersionMS, info.dwProductVersionLS),
              KESTROW_PROJECT_VERSION);
    EXPECT_EQ(info.dwFileOS, static_cast<std::uint32_t>(VOS_NT_WINDOWS32));
    EXPECT_EQ(info.dwFileType, static_cast<std::uint32_t>(VFT_APP));

    test::TempDir dir;
    const std::string text = dir.File("plain.txt");
    std::ofstream(fs::u8path(text)) << "no resources";
    // Poisoned with 77 so the check below proves that a failed GetFileVersion clears the
    // structure.
    info.dwFileOS = 77;
    EXPECT_FALSE(GetFileVersion(text, info));
    EXPECT_EQ(info.dwFileOS, 0u);
}

TEST(FileAttributes, ReadOnlyIsTheRealAttribute) {
    test::TempDir dir;
    const std::string file = dir.File("Файл.dat");
    std::ofstream(fs::u8path(file)) << "12345";
    EXPECT_FALSE(IsReadOnly(file));
    ASSERT_TRUE(SetFileAttributesW(Wide(file).c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_TRUE(IsReadOnly(file));
    // A read-only file cannot be replaced, and the check throws EFCreateError before any write is
    // tried.
    EXPECT_THROW(CheckReplaceable(file), EFCreateError);
    // The raw GetFileAttributesW read confirms that SetNormalAttributes really cleared the
    // read-only bit.
    EXPECT_TRUE(SetNormalAttributes(file));
    EXPECT_EQ(GetFileAttributesW(Wide(file).c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
    EXPECT_FALSE(IsReadOnly(file));
    EXPECT_EQ(FileSize(file), 5);
    // A directory has no file size and gives -1.
    EXPECT_EQ(FileSize(dir.Path().string()), -1);
    EXPECT_TRUE(FileExists(file));
    EXPECT_FALSE(DirectoryExists(file));

    // A replacement takes over the attributes of the file it replaces.
    const std::string part = dir.File("new.part");
    std::ofstream(fs::u8path(part)) << "new";
    SetFileAttributesW(Wide(file).c_str(), FILE_ATTRIBUTE_HIDDEN);
    // The part file takes the old file's place and vanishes from its own name, and the old file's
    // hidden attribute carries over.
    ReplaceFile(part, file);
    EXPECT_NE(GetFileAttributesW(Wide(file).c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u);
    EXPECT_FALSE(FileExists(part));

    // Mixed separators are accepted, and every missing folder along the chain is created.
    EXPECT_TRUE(CreateDirectoryChain(dir.File("a\\b/c")));
    EXPECT_TRUE(DirectoryExists(dir.File("a\\b\\c")));
    EXPECT_GT(FreeDiskSpace(dir.Path().string()), 0);
    EXPECT_EQ(GameToHostPath("system\\l2.exe"), "system\\l2.exe");
    EXPECT_EQ(ParentDirectory("C:\\Games\\l2.exe"), "C:\\Games");
    // At a drive root the parent keeps its backslash, "C:\" and not "C:", which would mean the
    // drive's current directory.
    EXPECT_EQ(ParentDirectory("C:\\l2.exe"), "C:\\");
}

TEST(FileStreams, ShareModesDecideWhatOthersMayOpen) {
    test::TempDir dir;
    const std::string file = dir.File("shared.bin");
    std::ofstream(fs::u8path(file)) << "data";
    // Tries a second CreateFileW with the given access and share mode. Success means the stream's
    // sharing allows it, and the probe handle is closed at once.
    const auto others_may = [&](DWORD access, DWORD share) {
        HANDLE h =
            CreateFileW(Wide(file).c_str(), access, share, nullptr, OPEN_EXISTING, 0, nullptr);
        if (h == INVALID_HANDLE_VALUE)
            return false;
        CloseHandle(h);
        return true;
    };
    constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE;
    {
        // The log: others may read, but not write.
        FileStream log(file, OpenMode::OpenOrCreate, ShareMode::DenyWrite);
        EXPECT_FALSE(others_may(GENERIC_WRITE, kShareAll));
        EXPECT_TRUE(others_may(GENERIC_READ, kShareAll));
        // A reader that lets nobody write cannot join a writer.
        EXPECT_FALSE(others_may(GENERIC_READ, FILE_SHARE_READ));
    }
    {
        FileStream crc(file, OpenMode::Read, ShareMode::DenyNone);
        EXPECT_TRUE(others_may(GENERIC_READ | GENERIC_WRITE, kShareAll));
        char buffer[8] = {};
        // Read returns the bytes it got, 4 for "data", though the buffer holds 8.
        EXPECT_EQ(crc.Read(buffer, sizeof buffer), 4);
        // Seek returns the new position from the start.
        EXPECT_EQ(crc.Seek(1, SeekOrigin::Begin), 1);
        EXPECT_EQ(crc.Size(), 4);
    }
    {
        FileStream exclusive(file, OpenMode::Read, ShareMode::Exclusive);
        // Exclusive refuses even a reader that shares everything.
        EXPECT_FALSE(others_may(GENERIC_READ, kShareAll));
    }
    try {
        // The constructor throws for a missing file, so ADD_FAILURE runs only if it did not.
        FileStream missing(dir.File("missing"), OpenMode::Read, ShareMode::DenyNone);
        ADD_FAILURE();
    } catch (const EFOpenError& e) {
        EXPECT_NE(std::string(e.what()).find("Cannot open file \""), std::string::npos);
    }
}

TEST(Folders, TempProfileAppDataAndTheCurrentDirectory) {
    // The temp and current folders end in a backslash; the app-data folders below do not.
    EXPECT_TRUE(TempPath().ends_with("\\"));
    EXPECT_TRUE(DirectoryExists(TempPath()));
    EXPECT_TRUE(CurrentDirectory().ends_with("\\"));
    EXPECT_FALSE(RoamingAppDataFolder().empty());
    EXPECT_FALSE(RoamingAppDataFolder().ends_with("\\"));
    EXPECT_TRUE(DirectoryExists(RoamingAppDataFolder()));
    {
        test::ScopedEnv local("LOCALAPPDATA", "D:\\Local\\");
        // LocalAppDataFolder strips the trailing backslash, while GetEnv returns the variable
        // unchanged.
        EXPECT_EQ(LocalAppDataFolder(), "D:\\Local");
        EXPECT_EQ(GetEnv("LOCALAPPDATA"), "D:\\Local\\");
    }
    {
        test::ScopedEnv local("LOCALAPPDATA", nullptr);
        // With the variable unset, LocalAppDataFolder still yields a folder that exists.
        EXPECT_TRUE(DirectoryExists(LocalAppDataFolder())) << LocalAppDataFolder();
    }
    {
        test::ScopedEnv profile("USERPROFILE", "E:\\Профиль");
        EXPECT_EQ(UserProfileFolder(), "E:\\Профиль");
    }
    // JoinPath leaves one backslash at the join even when both sides bring one.
    EXPECT_EQ(JoinPath("C:\\a\\", "\\b"), "C:\\a\\b");
    EXPECT_EQ(kPathSeparator, '\\');
}

TEST(DirectoryList, FindFirstFileListsNamesAndFolders) {
    test::TempDir dir;
    std::ofstream(fs::u8path(dir.File("Файл.txt"))) << "x";
    fs::create_directories(fs::u8path(dir.File("Папка")));
    std::vector<DirectoryEntry> entries = ListDirectory(dir.Path().string());
    // Sorted because FindFirstFile gives no fixed order. By UTF-8 bytes, "Папка" comes before
    // "Файл.txt".
    std::sort(entries.begin(), entries.end(),
              [](const DirectoryEntry& a, const DirectoryEntry& b) { return a.name < b.name; });
    // Exactly two entries, so "." and ".." are left out.
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].name, "Папка");
    EXPECT_TRUE(entries[0].is_directory);
    EXPECT_EQ(entries[1].name, "Файл.txt");
    EXPECT_FALSE(entries[1].is_directory);
    // A missing folder gives an empty list instead of throwing.
    EXPECT_TRUE(ListDirectory(dir.File("missing")).empty());
}

TEST(PrivateProfile, ReadsThroughGetPrivateProfileStringWAndWritesInTheAnsiCodePage) {
    test::TempDir dir;
    const std::string ini = dir.File("AccountList.ini");
    // The file does not exist yet, so the default comes back.
    EXPECT_EQ(ReadProfileString("Account", "Login", "none", ini), "none");
    ASSERT_TRUE(WriteProfileStringAnsi("Account", "Login", "Игрок", ini));
    ASSERT_TRUE(WriteProfileStringAnsi("Account", "Password", "p w", ini));
    ASSERT_TRUE(WriteProfileStringAnsi("Other", "Key", "", ini));
    // Section and key match without regard to case. The expected text is "Игрок" after a round
    // trip through the ANSI code page, or "Игрок" itself when that page is UTF-8.
    EXPECT_EQ(ReadProfileString("account", "LOGIN", "", ini),
              Utf8ToAnsi("Игрок") == "Игрок" ? "Игрок" : AnsiToUtf8(Utf8ToAnsi("Игрок")));
    EXPECT_EQ(ReadProfileString("Account", "Password", "", ini), "p w");
    // An empty stored value reads as "", not as the default.
    EXPECT_EQ(ReadProfileString("Other", "Key", "default", ini), "");
    std::ifstream in(fs::u8path(ini), std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    // The file's bytes hold the ANSI encoding of the name, so the write did not store UTF-16.
    EXPECT_NE(bytes.str().find("Login=" + Utf8ToAnsi("Игрок")), std::string::npos) << bytes.str();

    // Written by hand with blanks around =, a quoted value and a 3000-character value.
    std::ofstream(fs::u8path(ini), std::ios::binary)
        << "[Account]\r\nLogin = \"quoted\" \r\nLong=" << std::string(3000, 'x') << "\r\n";
    // The profile reader strips the quotes and the surrounding blanks.
    EXPECT_EQ(ReadProfileString("Account", "Login", "", ini), "quoted");
    // An over-long value is cut to kProfileValueMax characters.
    EXPECT_EQ(ReadProfileString("Account", "Long", "", ini).size(), kProfileValueMax);
}

TEST(CodePages, Cp866ForTheInstallerScriptAndTheAnsiCodePage) {
    // € has no place in CP866 and becomes "?".
    EXPECT_EQ(Utf8ToCodePage("Игрок €", "CP866"), "\x88\xA3\xE0\xAE\xAA ?");
    EXPECT_EQ(CodePageToUtf8("\x88\xA3\xE0\xAE\xAA", "CP866"), "Игрок");
    EXPECT_TRUE(CodePageHolds("C:\\Игрок", "CP866"));
    EXPECT_FALSE(CodePageHolds("C:\\€", "CP866"));
    // A byte that is not valid UTF-8 is also replaced by "?".
    EXPECT_EQ(Utf8ToCodePage("a\xFF"
                             "b",
                             "CP1251"),
              "a?b");
    EXPECT_EQ(Utf8ToCodePage("Яя", "UTF-16LE"), std::string("\x2F\x04\x4F\x04", 4));
    EXPECT_EQ(CodePageToUtf8("\xCF\xF0\xE8", "windows-1251"), "При");
    EXPECT_EQ(CodePageToUtf8("\xF0\xD2", "KOI8-R"), "Пр");
    // An unknown code page name throws ECodePageError.
    EXPECT_THROW(Utf8ToCodePage("x", "no-such-page"), ECodePageError);
    EXPECT_EQ(AnsiCodePage(), "CP" + std::to_string(GetACP()));
}

// The cmd script is written in code page 866: a path it cannot hold is named
// by its short form, which must name the same file.
TEST(CodePages, TheInstallerScriptNamesAPathOutsideCp866ByItsShortForm) {
    test::TempDir dir;
    const std::string plain = dir.File("Профиль\\Launcher.exe");
    // A path that CP866 can hold comes back unchanged.
    EXPECT_EQ(CmdScriptPath(plain), plain);

    const std::string folder = dir.File("Профиль €");
    ASSERT_TRUE(CreateDirectoryChain(folder));
    // The Launcher file exists with € in both folder and name; Installer.cmd does not exist yet,
    // but its own name fits CP866.
    const std::string existing = folder + "\\Launcher €.exe";
    std::ofstream(fs::u8path(existing)) << "exe";
    const std::string later = folder + "\\Installer.cmd";
    for (const std::string& path : {existing, later}) {
        SCOPED_TRACE(path);
        const std::optional<std::string> named = CmdScriptPath(path);
        ASSERT_TRUE(named.has_value());
        EXPECT_TRUE(CodePageHolds(*named, "CP866")) << *named;
        // Both forms lead to the same place.
        std::ofstream(fs::u8path(*named), std::ios::app) << "";
        EXPECT_TRUE(FileExists(path));
        EXPECT_EQ(FileSize(*named), FileSize(path));
    }
    // A name outside the code page in a folder of it, for a file not there yet,
    // has no short form to take.
    EXPECT_FALSE(CmdScriptPath(dir.File("Новый €.exe")).has_value());
}

// Only the refusal: a document that opens would start a program of the desktop.
TEST(ShellOpen, AMissingDocumentIsRefused) {
    test::TempDir dir;
    // A missing document gives false, so no program is started.
    EXPECT_FALSE(ShellOpen(dir.File("missing.txt")));
}

TEST(ThreadPriority, TheLowestAThreadTakes) {
    int seen = 0;
    // Runs on a fresh thread so the test thread's priority is left alone; join comes before the
    // check so seen is already written.
    std::thread t([&] {
        LowerCurrentThreadPriority();
        seen = GetThreadPriority(GetCurrentThread());
    });
    t.join();
    EXPECT_EQ(seen, THREAD_PRIORITY_LOWEST);
}

}  // namespace
}  // namespace kestrow::platform
