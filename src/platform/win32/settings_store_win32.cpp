/*
 * Keeps settings in the registry under HKEY_CURRENT_USER. SettingsKey holds only a normalized key
 * path, and each read or write opens or creates that key anew through the RAII Key wrapper, so no
 * handle outlives a call. Text is stored as REG_SZ in UTF-16 and numbers as REG_DWORD. Reads check
 * the stored type and throw ESettingsError on a missing key, a missing value or a wrong type,
 * while Open, OpenSubKey and TypeOf report absence as nullopt.
 */
#include "platform/win32/windows_api.h"

#include <cstring>
#include <utility>
#include <vector>

#include "platform/settings_key_path.h"
#include "platform/settings_store.h"
#include "platform/win32/wide.h"

namespace kestrow::platform {
namespace {

// The registry's own limit of a key path.
constexpr std::size_t kMaxKeyPath = 255;

std::string NormalizeKeyPath(std::string_view path) {
    return NormalizeSettingsKeyPath(path, kMaxKeyPath);
}

// Owns one registry handle and closes it on destruction; Out lends its address to the open and
// create calls that fill it.
class Key {
  public:
    Key() = default;
    ~Key() {
        if (key_ != nullptr)
            ::RegCloseKey(key_);
    }
    // Copying is forbidden so that one handle is never closed twice.
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;
    HKEY* Out() { return &key_; }
    HKEY Get() const { return key_; }

  private:
    HKEY key_ = nullptr;
};

// Creates the key with any missing parents, or opens it if it exists, with full access; failure
// throws ESettingsError.
void CreateKey(const std::string& path, Key& key) {
    const LSTATUS rc =
        ::RegCreateKeyExW(HKEY_CURRENT_USER, win32::Wide(path).c_str(), 0, nullptr,
                          REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, key.Out(), nullptr);
    if (rc != ERROR_SUCCESS) {
        throw ESettingsError("Failed to create key " + path + ": " +
                             win32::ErrorText(static_cast<DWORD>(rc)));
    }
}

// False when the key does not exist.
bool OpenKey(const std::string& path, Key& key) {
    // Any other failure, such as access denied, throws instead of reporting absence.
    const LSTATUS rc =
        ::RegOpenKeyExW(HKEY_CURRENT_USER, win32::Wide(path).c_str(), 0, KEY_ALL_ACCESS, key.Out());
    if (rc == ERROR_FILE_NOT_FOUND || rc == ERROR_PATH_NOT_FOUND)
        return false;
    if (rc != ERROR_SUCCESS) {
        throw ESettingsError("Failed to open key " + path + ": " +
                             win32::ErrorText(static_cast<DWORD>(rc)));
    }
    return true;
}

struct RawValue {
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
};

// False when the value does not exist.
bool QueryValue(HKEY key, std::string_view name, RawValue& out) {
    const std::wstring wide_name = win32::Wide(name);
    // Starts with size 0 to learn the needed length, then retries with a buffer of that size; the
    // loop repeats if the value grew in between.
    DWORD size = 0;
    for (;;) {
        out.data.resize(size);
        LSTATUS rc = ::RegQueryValueExW(key, wide_name.c_str(), nullptr, &out.type,
                                        size == 0 ? nullptr : out.data.data(), &size);
        if (rc == ERROR_FILE_NOT_FOUND)
            return false;
        // On the first pass, with no buffer, a success only reports the size, which exceeds the
        // empty buffer, so the loop reads again; an empty value returns on that first pass with
        // size 0.
        if (rc == ERROR_MORE_DATA || (rc == ERROR_SUCCESS && size > out.data.size()))
            continue;
        if (rc != ERROR_SUCCESS) {
            throw ESettingsError("Failed to read value " + std::string(name) + ": " +
                                 win32::ErrorText(static_cast<DWORD>(rc)));
        }
        // The second call may report fewer bytes than the buffer holds; trimming keeps only the
        // bytes written.
        out.data.resize(size);
        return true;
    }
}

// Every failure here is an exception, unlike OpenKey and QueryValue, which report absence.
RawValue ReadTyped(const std::string& path, std::string_view name, DWORD type) {
    Key key;
    if (!OpenKey(path, key))
        throw ESettingsError("Settings key not found: " + path);
    RawValue value;
    if (!QueryValue(key.Get(), name, value))
        throw ESettingsError("Settings value not found: " + std::string(name));
    if (value.type != type)
        throw ESettingsError("Invalid data type for '" + std::string(name) + "'");
    return value;
}

// A write to an absent key path creates the key first.
void SetValue(const std::string& path, std::string_view name, DWORD type, const BYTE* data,
              DWORD size) {
    Key key;
    CreateKey(path, key);
    const LSTATUS rc = ::RegSetValueExW(key.Get(), win32::Wide(name).c_str(), 0, type, data, size);
    if (rc != ERROR_SUCCESS) {
        throw ESettingsError("Failed to write value " + std::string(name) + ": " +
                             win32::ErrorText(static_cast<DWORD>(rc)));
    }
}

}  // namespace

// The registry is no file.
std::string SettingsStorePath() {
    return {};
}

// Nothing is ever moved aside.
void SetSettingsWarningSink(SettingsWarningSink /*sink*/) noexcept {}

SettingsKey::SettingsKey(std::string path, std::string store_file)
    : path_(std::move(path)), store_file_(std::move(store_file)) {}

// Creates the key in the registry at once; the handle closes on return, and only the path is kept.
SettingsKey SettingsKey::Create(std::string_view path) {
    SettingsKey key(NormalizeKeyPath(path), {});
    Key handle;
    CreateKey(key.path_, handle);
    return key;
}

// Probes that the key exists, then keeps only its path.
std::optional<SettingsKey> SettingsKey::Open(std::string_view path) {
    SettingsKey key(NormalizeKeyPath(path), {});
    Key handle;
    if (!OpenKey(key.path_, handle))
        return std::nullopt;
    return key;
}

SettingsKey SettingsKey::CreateSubKey(std::string_view relative) const {
    // The relative part is joined with a backslash and normalized again by Create.
    return Create(path_ + "\\" + std::string(relative));
}

std::optional<SettingsKey> SettingsKey::OpenSubKey(std::string_view relative) const {
    return Open(path_ + "\\" + std::string(relative));
}

std::optional<SettingType> SettingsKey::TypeOf(std::string_view name) const {
    Key key;
    if (!OpenKey(path_, key))
        return std::nullopt;
    RawValue value;
    if (!QueryValue(key.Get(), name, value))
        return std::nullopt;
    // Only REG_SZ and REG_DWORD map to a SettingType; other registry types give nullopt, as though
    // absent.
    if (value.type == REG_SZ)
        return SettingType::Text;
    if (value.type == REG_DWORD)
        return SettingType::DWord;
    return std::nullopt;
}

std::string SettingsKey::ReadText(std::string_view name) const {
    const RawValue value = ReadTyped(path_, name, REG_SZ);
    // The bytes are read as UTF-16, and the division drops an odd trailing byte.
    std::wstring_view text(reinterpret_cast<const wchar_t*>(value.data.data()),
                           value.data.size() / sizeof(wchar_t));
    // The stored terminator (or several) is not part of the text.
    while (!text.empty() && text.back() == L'\0')
        text.remove_suffix(1);
    return win32::Narrow(text);
}

std::uint32_t SettingsKey::ReadDWord(std::string_view name) const {
    const RawValue value = ReadTyped(path_, name, REG_DWORD);
    // A REG_DWORD value whose size is not four bytes is treated as a wrong type.
    if (value.data.size() != sizeof(DWORD))
        throw ESettingsError("Invalid data type for '" + std::string(name) + "'");
    DWORD out = 0;
    std::memcpy(&out, value.data.data(), sizeof out);
    return out;
}

void SettingsKey::WriteText(std::string_view name, std::string_view value) const {
    const std::wstring text = win32::Wide(value);
    // The size includes the terminating null: "ab" is stored as 3 wide characters, 6 bytes.
    SetValue(path_, name, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
             static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
}

void SettingsKey::WriteDWord(std::string_view name, std::uint32_t value) const {
    const DWORD data = value;
    SetValue(path_, name, REG_DWORD, reinterpret_cast<const BYTE*>(&data), sizeof data);
}

}  // namespace kestrow::platform
