#pragma once
// An attacker on the network path, on 127.0.0.1: every GET is passed on to
// the origin server and its answer (status and body) handed to the test's
// rewrite before it goes back to the client.

#include <functional>
#include <mutex>
#include <string>
#include <string_view>

#include "support/fault_server.h"

namespace kestrow::test {

class RewritingProxy {
  public:
    // path: the request's path without its query; reply: the origin's answer
    // (its Content-Length follows the body unless the rewrite says otherwise).
    using Rewrite = std::function<void(const std::string& path, FaultReply& reply)>;

    // origin: "http://127.0.0.1:PORT".
    explicit RewritingProxy(std::string origin);

    // Replaces the rewrite; an empty one passes answers on unchanged.
    void SetRewrite(Rewrite rewrite);
    // "http://127.0.0.1:PORT" + path, on the proxy.
    std::string Url(std::string_view path) const { return server_.Url(path); }
    FaultServer& Server() { return server_; }

  private:
    FaultReply Forward(const std::string& target);

    std::string origin_;
    std::mutex mutex_;
    Rewrite rewrite_;  // guarded by mutex_
    FaultServer server_;
};

}  // namespace kestrow::test
