#pragma once
// The nginx program behind the harness: Debian's, a Linux program also when
// the tests are Windows programs under Wine.

#include <memory>
#include <string>
#include <vector>

namespace kestrow::test {

// True when Debian's nginx can be started from here.
bool NginxInstalled();

// A path as nginx sees it (Wine: the Unix path of a Windows path).
std::string NginxPath(const std::string& path);

class NginxProcess {
  public:
    // nginx -p prefix -e error_log -c conf, stderr to stderr_path.
    NginxProcess(const std::string& prefix, const std::string& error_log, const std::string& conf,
                 const std::string& stderr_path);
    ~NginxProcess();  // stops nginx
    NginxProcess(const NginxProcess&) = delete;
    NginxProcess& operator=(const NginxProcess&) = delete;

    // False once nginx is known to have exited.
    bool Running();

  private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace kestrow::test
