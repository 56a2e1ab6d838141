/*
 * Holds the texts of slots numbered from 1 to kSlotCount and mirrors every field change. A usable
 * slot, one with both account and password, goes as one record into option.ini in the temp
 * directory under the zero-based key "Account" plus n-1. Each field also goes into the settings'
 * information section under a two-digit name such as "Account_01", and the start-button hook hears
 * whether the slot can be used. Loading takes AccountList.ini from the game directory while that
 * file exists, and the settings otherwise. Each differing field passes through the fieldAssigned
 * hook and then SetField.
 */
#include "autologin/account_slots.h"

#include <cstdint>
#include <cstdio>
#include <utility>
#include <vector>

#include "archive/line_separator.h"
#include "core/launcher_state.h"
#include "log/app_logger.h"
#include "platform/env.h"
#include "platform/files.h"
#include "platform/private_profile.h"
#include "platform/text_rules.h"
#include "platform/whole_file.h"
#include "shell/local_settings.h"

namespace kestrow::autologin {
namespace {

template <typename Texts>
auto& FieldText(Texts& slot, SlotField field) {
    // Serves both const and non-const slots. Any field other than Account or Password selects the
    // comment.
    return field == SlotField::Account    ? slot.account
           : field == SlotField::Password ? slot.password
                                          : slot.comment;
}

}  // namespace

bool IsUsable(const SlotTexts& slot) {
    return !slot.account.empty() && !slot.password.empty();
}

std::string SlotRecord(const SlotTexts& slot) {
    // The comment sits in the middle: "acc;pass" without one, "acc;note;pass" with one.
    // ParseSlotRecord reads the same two forms back.
    if (slot.comment.empty())
        return slot.account + ";" + slot.password;
    return slot.account + ";" + slot.comment + ";" + slot.password;
}

SlotTexts ParseSlotRecord(std::string_view value) {
    if (value.empty())
        return {};
    const std::vector<std::string> pieces = archive::SeparateLine(value, ";");
    if (pieces.size() == 3)
        return {pieces[0], pieces[2], pieces[1]};
    if (pieces.size() == 2)
        return {pieces[0], pieces[1], {}};
    return {};
}

std::string InfoValueName(SlotField field, int n) {
    char number[8];
    // Pads to two digits, so 7 becomes "07". Wider numbers print in full.
    std::snprintf(number, sizeof number, "%02d", n);
    switch (field) {
        case SlotField::Account:
            return std::string("Account_") + number;
        case SlotField::Password:
            return std::string("Password_") + number;
        case SlotField::Comment:
            break;
    }
    return std::string("Comment_") + number;
}

std::string ProfileKey(int k) {
    return "Account" + std::to_string(k);
}

std::string OptionIniPath() {
    const std::string& temp = core::Launcher().g_UserTemp;
    // Never beside the game files: the mirror holds passwords.
    return (temp.empty() ? platform::TempPath() : temp) + kOptionIniFile;
}

void WriteOptionAccount(int k, const std::string& record) {
    const std::string path = OptionIniPath();
    // The file is read whole before it is rewritten: never a huge one.
    if (platform::FileSize(path) > static_cast<std::int64_t>(platform::kSmallFileCap) ||
        !platform::WriteProfileStringAnsi(kAccountSection, ProfileKey(k), record, path)) {
        log::LogWarn("option.ini not written: " + platform::Quoted(path));
    }
}

void ClearOptionAccount(int k) {
    // Clearing writes an empty record under the slot's key.
    WriteOptionAccount(k, {});
}

void WriteInfoString(const std::string& name, const std::string& value) {
    shell::WriteSettingText(shell::kSectionInformation, name, value);
}

AccountSlots::AccountSlots(Hooks hooks, std::string game_directory)
    : hooks_(std::move(hooks)), game_directory_(std::move(game_directory)) {}

const SlotTexts& AccountSlots::Slot(int n) const {
    // n counts from 1. Out of range, at() throws std::out_of_range.
    return slots_.at(static_cast<std::size_t>(n - 1));
}

bool AccountSlots::SetField(int n, SlotField field, const std::string& text) {
    std::string& held = FieldText(slots_.at(static_cast<std::size_t>(n - 1)), field);
    // Unchanged text returns false with no tracking and no writes. LoadAccount relies on this when
    // a hook has already forwarded the text.
    if (held == text)
        return false;
    held = text;
    switch (field) {
        case SlotField::Account:
            AccountChangeTracking(n);
            break;
        case SlotField::Password:
            PasswordChangeTracking(n);
            break;
        case SlotField::Comment:
            CommentChangeTracking(n);
            break;
    }
    return true;
}

void AccountSlots::AccountChangeTracking(int n) {
    const SlotTexts& slot = Slot(n);
    if (IsUsable(slot)) {
        WriteOptionAccount(n - 1, SlotRecord(slot));
        EnableStartButton(n, true);
    } else {
        // An account change that makes the slot unusable removes its option.ini record, unlike a
        // password change.
        ClearOptionAccount(n - 1);
        EnableStartButton(n, false);
    }
    WriteInfoString(InfoValueName(SlotField::Account, n), slot.account);
}

void AccountSlots::PasswordChangeTracking(int n) {
    const SlotTexts& slot = Slot(n);
    if (IsUsable(slot)) {
        WriteOptionAccount(n - 1, SlotRecord(slot));
        EnableStartButton(n, true);
    } else {
        // The last record stays in option.ini.
        EnableStartButton(n, false);
    }
    WriteInfoString(InfoValueName(SlotField::Password, n), slot.password);
}

void AccountSlots::CommentChangeTracking(int n) {
    const SlotTexts& slot = Slot(n);
    // A comment never changes usability, so the start button is left alone, and an unusable slot
    // gets no record.
    if (IsUsable(slot))
        WriteOptionAccount(n - 1, SlotRecord(slot));
    WriteInfoString(InfoValueName(SlotField::Comment, n), slot.comment);
}

void AccountSlots::EnableStartButton(int n, bool enabled) const {
    if (hooks_.startButtonEnabled)
        hooks_.startButtonEnabled(n, enabled);
}

std::string AccountSlots::AccountListPath() const {
    if (game_directory_.empty())
        return kAccountListFile;  // relative: the current directory
    return platform::JoinPath(game_directory_, kAccountListFile);
}

SlotTexts AccountSlots::StoredSlot(int n) const {
    (void)Slot(n);  // range check
    const std::string list = AccountListPath();
    if (platform::FileExists(list)) {
        // The store is not consulted while the file exists, for any slot; one
        // too large to read gives empty slots, as an unreadable one does.
        if (platform::FileSize(list) > static_cast<std::int64_t>(platform::kSmallFileCap)) {
            log::LogWarn("AccountList.ini not read, larger than " +
                         std::to_string(platform::kSmallFileCap) +
                         " bytes: " + platform::Quoted(list));
            return {};
        }
        // A missing key reads as "" and so gives an empty slot.
        return ParseSlotRecord(
            platform::ReadProfileString(kAccountSection, ProfileKey(n - 1), "", list));
    }
    const auto read = [n](SlotField field) {
        return shell::ReadSettingText(shell::kSectionInformation, InfoValueName(field, n), "");
    };
    // Each field is a separate value with an empty default, so a slot may come back partly filled.
    return {read(SlotField::Account), read(SlotField::Password), read(SlotField::Comment)};
}

void AccountSlots::LoadAccount(int n) {
    const SlotTexts loaded = StoredSlot(n);
    const std::pair<SlotField, const std::string*> order[] = {
        {SlotField::Account, &loaded.account},
        {SlotField::Password, &loaded.password},
        {SlotField::Comment, &loaded.comment},
    };
    for (const auto& [field, text] : order) {
        // The slot is read again on each pass because the hook may already have changed it.
        if (FieldText(Slot(n), field) == *text)
            continue;  // an assignment that changes nothing raises no change
        if (hooks_.fieldAssigned)
            hooks_.fieldAssigned(n, field, *text);
        SetField(n, field, *text);  // nothing more if the window forwarded it already
    }
}

void AccountSlots::LoadAccounts() {
    for (int n = 1; n <= kSlotCount; ++n) {
        LoadAccount(n);
        // The button is set for every slot after loading, because fields that did not change ran
        // no tracking and so never told the button.
        EnableStartButton(n, Usable(n));
    }
}

}  // namespace kestrow::autologin
