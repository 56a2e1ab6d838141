/*
 * Runs the installed nginx binary as a ChildProcess and reports whether it is still running. State
 * holds the only ChildProcess, so destroying NginxProcess stops nginx through the ChildProcess
 * destructor.
 */
#include <unistd.h>

#include <filesystem>

#include "support/child_process.h"
#include "support/nginx_process.h"

namespace kestrow::test {

namespace {
constexpr const char* kBinary = "/usr/sbin/nginx";
}

struct NginxProcess::State {
    ChildProcess child;
};

bool NginxInstalled() {
    // Installed means the fixed binary path exists and this process may execute it.
    return access(kBinary, X_OK) == 0;
}

std::string NginxPath(const std::string& path) {
    // On POSIX nginx sees the same paths, so only relative paths are changed, made absolute.
    return std::filesystem::absolute(path).string();
}

NginxProcess::NginxProcess(const std::string& prefix, const std::string& error_log,
                           const std::string& conf, const std::string& stderr_path)
    : state_(new State{
          ChildProcess(kBinary, {"-p", prefix, "-e", error_log, "-c", conf}, stderr_path)}) {}

NginxProcess::~NginxProcess() = default;  // ChildProcess ends it

bool NginxProcess::Running() {
    return state_->child.Running();
}

}  // namespace kestrow::test
