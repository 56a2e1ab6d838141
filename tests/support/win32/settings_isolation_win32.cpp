/*
 * Maps HKEY_CURRENT_USER for this process onto a fresh test key, so the settings the tests write
 * land there. The destructor removes the mapping first, then empties and closes that key.
 */
#include <windows.h>

#include <atomic>
#include <stdexcept>
#include <string>

#include "support/settings_isolation.h"

namespace kestrow::test {

namespace {

std::wstring IsolationKeyName() {
    static std::atomic<int> counter{0};
    // The process id plus a counter keep names apart across parallel test processes and across
    // successive isolations in one process.
    return L"Software\\KestrowTests\\" + std::to_wstring(GetCurrentProcessId()) + L"-" +
           std::to_wstring(counter++);
}

}  // namespace

SettingsStoreIsolation::SettingsStoreIsolation() {
    const std::wstring name = IsolationKeyName();
    HKEY real = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, L"", 0, KEY_ALL_ACCESS, &real) != ERROR_SUCCESS)
        throw std::runtime_error("cannot open HKEY_CURRENT_USER");
    // A leftover key of the same name is deleted, so each isolation starts empty.
    RegDeleteTreeW(real, name.c_str());
    HKEY fresh = nullptr;
    const LSTATUS rc = RegCreateKeyExW(real, name.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                       &fresh, nullptr);
    RegCloseKey(real);
    if (rc != ERROR_SUCCESS || RegOverridePredefKey(HKEY_CURRENT_USER, fresh) != ERROR_SUCCESS)
        throw std::runtime_error("cannot map HKEY_CURRENT_USER onto a test key");
    key_ = fresh;
}

SettingsStoreIsolation::~SettingsStoreIsolation() {
    RegOverridePredefKey(HKEY_CURRENT_USER, nullptr);
    HKEY fresh = static_cast<HKEY>(key_);
    RegDeleteTreeW(fresh, nullptr);
    RegCloseKey(fresh);
}

}  // namespace kestrow::test
