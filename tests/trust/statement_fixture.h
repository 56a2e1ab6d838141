#pragma once
// A release statement as the publisher writes one, for the trust tests.

#include "trust/release_statement.h"

namespace kestrow::trust::testing {

inline constexpr std::int64_t kCreated = 1797163200;  // 2026-12-13T12:00:00Z

inline ReleaseStatement SampleStatement() {
    ReleaseStatement s;
    s.serial = 42;
    s.created = kCreated;
    s.expires = kCreated + 30 * 86400;
    s.options = HashOf("<options/>");
    s.catalogues[kClientCatalogue] = HashOf("<list>client</list>");
    s.catalogues[kPatchCatalogue] = HashOf("<list>patch</list>");
    s.launcher = LauncherRelease{"1.0.1.0", HashOf("MZ launcher")};
    return s;
}

}  // namespace kestrow::trust::testing
