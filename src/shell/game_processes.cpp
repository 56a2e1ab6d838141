/*
 * Ends the running game client processes by name and then waits kKillSettleTime on the calling
 * thread. The wait can be replaced by a sleep callback, and it happens even when no process was
 * found.
 */
#include "shell/game_processes.h"

#include <thread>

#include "platform/process.h"

namespace kestrow::shell {

int KillProcessByName(const std::string& name) {
    return platform::KillProcessesByName(name);
}

int EndGameProcesses() {
    int ended = 0;
    for (const char* name : kGameProcessNames)
        ended += KillProcessByName(name);
    return ended;
}

void KillGameProcesses(const SleepFunction& sleep) {
    // The count of ended processes is discarded here; the wait does not depend on it.
    EndGameProcesses();
    if (sleep) {
        sleep(kKillSettleTime);
    } else {
        std::this_thread::sleep_for(kKillSettleTime);
    }
}

}  // namespace kestrow::shell
