#pragma once
// Keeps a test's settings store apart from the user's and from other tests':
// on Windows HKEY_CURRENT_USER is mapped onto a fresh key of its own for the
// life of the object (RegOverridePredefKey); POSIX tests point
// XDG_CONFIG_HOME at a fresh folder instead, so nothing is done here.

namespace kestrow::test {

class SettingsStoreIsolation {
  public:
    SettingsStoreIsolation();
    ~SettingsStoreIsolation();
    SettingsStoreIsolation(const SettingsStoreIsolation&) = delete;
    SettingsStoreIsolation& operator=(const SettingsStoreIsolation&) = delete;

  private:
    void* key_ = nullptr;
};

}  // namespace kestrow::test
