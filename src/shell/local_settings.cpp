/*
 * Reads and writes launcher settings in one process-wide settings key, opened by OpenSettingsStore
 * and closed by CloseSettingsStore. Each access takes a copy of the optional key under a mutex and
 * works on that copy. Every value is stored as text. Integers and booleans are parsed on read, and
 * a missing, non-text or unparsable value gives the caller's default. LoadLocalSettings also
 * copies three of the values it reads into the shared launcher state.
 */
#include "shell/local_settings.h"

#include <charconv>
#include <exception>
#include <mutex>
#include <optional>

#include "core/launcher_state.h"
#include "platform/settings_store.h"
#include "platform/text_rules.h"
#include "shell/game_launch.h"

namespace kestrow::shell {
namespace {

// RegistreU: opened once at start-up, used by both windows.
std::mutex g_store_mutex;
// Empty before opening, after a failed open and after closing; while empty, every read gives its
// default and every write is dropped.
std::optional<platform::SettingsKey> g_RegistreU;

std::optional<platform::SettingsKey> Store() {
    std::lock_guard lock(g_store_mutex);
    return g_RegistreU;
}

std::optional<std::string> ReadText(const std::string& section, const std::string& value) {
    std::optional<platform::SettingsKey> store = Store();
    if (!store)
        return std::nullopt;
    try {
        std::optional<platform::SettingsKey> key = store->OpenSubKey(section);
        // A value of any other type counts as missing, so the caller's default applies.
        if (!key || key->TypeOf(value) != platform::SettingType::Text)
            return std::nullopt;
        return key->ReadText(value);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace

void OpenSettingsStore() {
    std::lock_guard lock(g_store_mutex);
    // The old key is dropped first, so a failed Create leaves the store closed rather than still
    // holding the earlier key.
    g_RegistreU.reset();
    try {
        g_RegistreU = platform::SettingsKey::Create(kStoreKey);
    } catch (const std::exception&) {
        // Every read gives its default, every write is lost.
    }
}

void CloseSettingsStore() {
    std::lock_guard lock(g_store_mutex);
    g_RegistreU.reset();
}

bool SettingsStoreOpen() {
    return Store().has_value();
}

bool ParseSettingInt(const std::string& text, int& number) {
    std::string t = platform::TrimBlanks(text);
    const char* first = t.data();
    const char* last = t.data() + t.size();
    // One leading '+' is skipped because from_chars does not accept it, and "+-5" is refused so
    // that a second sign cannot follow it. "-7" still parses as -7.
    if (first != last && *first == '+') {
        ++first;
        if (first != last && *first == '-')
            return false;
    }
    if (first == last)
        return false;
    int parsed = 0;
    auto [end, ec] = std::from_chars(first, last, parsed);
    // A value that does not fit in an int fails through ec, and trailing text fails through end: "
    // 12 " gives 12 after trimming, "12a" fails.
    if (ec != std::errc() || end != last)
        return false;
    // On failure number is left untouched.
    number = parsed;
    return true;
}

int ReadSettingInt(const std::string& section, const std::string& value, int default_value) {
    std::optional<std::string> text = ReadText(section, value);
    int number = 0;
    return text && ParseSettingInt(*text, number) ? number : default_value;
}

std::string ReadSettingText(const std::string& section, const std::string& value,
                            const std::string& default_value) {
    return ReadText(section, value).value_or(default_value);
}

bool ReadSettingBool(const std::string& section, const std::string& value, bool default_value) {
    // Any nonzero integer counts as true: "2" gives true, "0" gives false, and "yes" gives the
    // default.
    return ReadSettingInt(section, value, default_value ? 1 : 0) != 0;
}

void WriteSettingText(const std::string& section, const std::string& value,
                      const std::string& text) {
    std::optional<platform::SettingsKey> store = Store();
    if (!store)
        return;
    try {
        // CreateSubKey makes the section when it is missing, so the first write of a section also
        // creates it.
        store->CreateSubKey(section).WriteText(value, text);
    } catch (const std::exception&) {
        // Lost, as the store's writes are when it cannot be changed.
    }
}

void WriteSettingInt(const std::string& section, const std::string& value, int number) {
    WriteSettingText(section, value, std::to_string(number));
}

void WriteSettingBool(const std::string& section, const std::string& value, bool flag) {
    WriteSettingInt(section, value, flag ? 1 : 0);
}

LocalSettings LoadLocalSettings() {
    LocalSettings s;
    s.language = ReadSettingInt(kSectionSettings, kValueLanguage, 0);
    s.g_nDirSelectIndex = ReadSettingInt(kSectionInformation, kValueDirBox, 0);
    s.g_nShowType = ReadSettingInt(kSectionInformation, kValueShowType, 0);
    s.g_chosenDirectoryInfo = ReadSettingText(kSectionInformation, kValueFolder, kDefaultFolder);
    core::LauncherState& state = core::Launcher();
    // The language value is returned but not copied into the launcher state; only these three
    // values are.
    state.g_nDirSelectIndex = s.g_nDirSelectIndex;
    state.g_nShowType = s.g_nShowType;
    state.g_chosenDirectoryInfo = s.g_chosenDirectoryInfo;
    return s;
}

int StoredPatchIndex() {
    // An out-of-range stored index, such as 5, reads as 0.
    return SelectedPatchIndex(ReadSettingInt(kSectionSettings, kValueSelectPatch, 0));
}

void SaveSelectedPatch(int list_index) {
    WriteSettingInt(kSectionSettings, kValueSelectPatch, SelectedPatchIndex(list_index));
}

}  // namespace kestrow::shell
