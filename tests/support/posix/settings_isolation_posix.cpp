/*
 * On POSIX construction and destruction do nothing, and key_ stays null.
 */
#include "support/settings_isolation.h"

namespace kestrow::test {

SettingsStoreIsolation::SettingsStoreIsolation() = default;
SettingsStoreIsolation::~SettingsStoreIsolation() = default;

}  // namespace kestrow::test
