#include "launcher_process.h"

#include <utility>

// The window tests' list of Qt's own hand-overs, which the thread sanitizer
// cannot follow; a launcher built with it gets the list too.
extern "C" const char* __tsan_default_suppressions();

namespace kestrow::test {

LauncherStart LauncherStartIn(const TempDir& dir, std::string program, std::string game,
                              std::string options_url) {
    LauncherStart s;
    s.program = std::move(program);
    s.game = std::move(game);
    s.options_url = std::move(options_url);
    s.config_dir = dir.File("config");
    s.runtime_dir = dir.File("runtime");
    s.tsan_suppressions = dir.File("tsan.supp");
    s.stderr_path = dir.File("stderr.txt");
    WriteFile(s.tsan_suppressions, __tsan_default_suppressions());
    return s;
}

}  // namespace kestrow::test
