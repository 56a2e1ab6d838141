/*
 * Ends running game clients before an update and waits kKillSettleTime only when at least one was
 * ended, logging either outcome.
 */
#include "app/updater/game_clients.h"

#include <string>
#include <thread>

#include "log/app_logger.h"

namespace kestrow::updater {

int EndGameClientsBeforeUpdate(const std::function<int()>& end, const shell::SleepFunction& sleep) {
    // An empty end or sleep falls back to shell::EndGameProcesses or std::this_thread::sleep_for.
    const int ended = end ? end() : shell::EndGameProcesses();
    if (ended == 0) {
        log::LogInfo("Game clients: none running, no settle wait");
        return 0;
    }
    log::LogInfo("Game clients ended: count=" + std::to_string(ended) +
                 ", settle_wait_ms=" + std::to_string(shell::kKillSettleTime.count()));
    if (sleep) {
        sleep(shell::kKillSettleTime);
    } else {
        std::this_thread::sleep_for(shell::kKillSettleTime);
    }
    return ended;
}

}  // namespace kestrow::updater
