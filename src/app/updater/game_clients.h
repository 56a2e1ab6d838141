#pragma once
// The updater's end-the-game-clients step before a run. The launcher always
// pauses a second after it; the updater pauses only when it ended a client,
// so an update of a client nobody plays starts at once.

#include <functional>

#include "shell/game_processes.h"

namespace kestrow::updater {

// end ends the game clients and says how many (empty: shell::EndGameProcesses);
// sleep makes the pause (empty: std::this_thread::sleep_for). Logs what it
// did. Returns how many clients were ended.
int EndGameClientsBeforeUpdate(const std::function<int()>& end = {},
                               const shell::SleepFunction& sleep = {});

}  // namespace kestrow::updater
