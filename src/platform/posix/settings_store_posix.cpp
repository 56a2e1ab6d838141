/*
 * Provides registry-like keys over a single text store file in the roaming configuration folder.
 * Every read loads the file through settings_file::Load and looks up the key, then the value.
 * Every write goes through settings_file::Update, whose callback calls EnsureKey, so a key's
 * missing parents are created with it. Key paths are normalized under the store's length limit so
 * that what is written reads back. Reads of a missing key, a missing value or the wrong type throw
 * ESettingsError, while Open and TypeOf answer nullopt.
 */
#include <memory>
#include <utility>

#include "platform/env.h"
#include "platform/posix/settings_file.h"
#include "platform/settings_key_path.h"
#include "platform/settings_store.h"

namespace kestrow::platform {
namespace {

// The file would not read a longer one back as a key.
std::string NormalizeKeyPath(std::string_view path) {
    return NormalizeSettingsKeyPath(path, settings_file::kMaxKeyPath);
}

// An empty path means there is no configuration folder; Create and Open, and through them the
// sub-key calls, throw here instead of using a relative file name.
std::string StoreFileOrThrow() {
    std::string file = SettingsStorePath();
    if (file.empty())
        throw ESettingsError("No configuration folder for the settings store");
    return file;
}

std::string JoinKey(const std::string& base, std::string_view relative) {
    // The joined path goes through the same normalization and length limit as any other key path.
    return NormalizeKeyPath(base + "\\" + std::string(relative));
}

// Checks run in order (key, then value, then type), and the first that fails decides the message.
// The returned reference points into content, so content must outlive its use.
const settings_file::Value& FindTyped(const settings_file::Content& content,
                                      const std::string& key_path, std::string_view name,
                                      SettingType type) {
    const settings_file::Key* key = content.FindKey(key_path);
    if (!key)
        throw ESettingsError("Settings key not found: " + key_path);
    const settings_file::Value* value = settings_file::FindValue(*key, name);
    if (!value)
        throw ESettingsError("Settings value not found: " + std::string(name));
    if (value->type != type)
        throw ESettingsError("Invalid data type for '" + std::string(name) + "'");
    return *value;
}

}  // namespace

std::string SettingsStorePath() {
    std::string config = RoamingAppDataFolder();
    // Gives <config>/kestrow/settings.store, or an empty string when there is no configuration
    // folder.
    return config.empty() ? std::string() : JoinPath(config, "kestrow/settings.store");
}

SettingsKey::SettingsKey(std::string path, std::string store_file)
    : path_(std::move(path)), store_file_(std::move(store_file)) {}

SettingsKey SettingsKey::Create(std::string_view path) {
    SettingsKey key(NormalizeKeyPath(path), StoreFileOrThrow());
    // Write only when the key is new: opening an existing key changes nothing.
    if (!settings_file::Load(key.store_file_)->FindKey(key.path_)) {
        // EnsureKey leaves an existing key as it is, so a key that another process adds between
        // the check and the update is not duplicated.
        settings_file::Update(key.store_file_,
                              [&](settings_file::Content& c) { c.EnsureKey(key.path_); });
    }
    return key;
}

std::optional<SettingsKey> SettingsKey::Open(std::string_view path) {
    SettingsKey key(NormalizeKeyPath(path), StoreFileOrThrow());
    if (!settings_file::Load(key.store_file_)->FindKey(key.path_))
        return std::nullopt;
    return key;
}

SettingsKey SettingsKey::CreateSubKey(std::string_view relative) const {
    return Create(JoinKey(path_, relative));
}

std::optional<SettingsKey> SettingsKey::OpenSubKey(std::string_view relative) const {
    return Open(JoinKey(path_, relative));
}

std::optional<SettingType> SettingsKey::TypeOf(std::string_view name) const {
    // A missing key and a missing value both give nullopt here, unlike ReadText and ReadDWord.
    const std::shared_ptr<const settings_file::Content> content = settings_file::Load(store_file_);
    const settings_file::Key* key = content->FindKey(path_);
    if (!key)
        return std::nullopt;
    const settings_file::Value* value = settings_file::FindValue(*key, name);
    if (!value)
        return std::nullopt;
    return value->type;
}

std::string SettingsKey::ReadText(std::string_view name) const {
    const std::shared_ptr<const settings_file::Content> content = settings_file::Load(store_file_);
    // The local content keeps the parsed store alive until the text has been copied out of the
    // reference.
    return FindTyped(*content, path_, name, SettingType::Text).text;
}

std::uint32_t SettingsKey::ReadDWord(std::string_view name) const {
    const std::shared_ptr<const settings_file::Content> content = settings_file::Load(store_file_);
    return FindTyped(*content, path_, name, SettingType::DWord).dword;
}

void SettingsKey::WriteText(std::string_view name, std::string_view value) const {
    // SetValue matches an existing name ignoring ASCII case and keeps its first spelling, and the
    // new value may change the stored type.
    settings_file::Update(store_file_, [&](settings_file::Content& c) {
        settings_file::SetValue(
            c.EnsureKey(path_),
            settings_file::Value{std::string(name), SettingType::Text, std::string(value), 0});
    });
}

void SettingsKey::WriteDWord(std::string_view name, std::uint32_t value) const {
    settings_file::Update(store_file_, [&](settings_file::Content& c) {
        settings_file::SetValue(
            c.EnsureKey(path_),
            settings_file::Value{std::string(name), SettingType::DWord, {}, value});
    });
}

}  // namespace kestrow::platform
