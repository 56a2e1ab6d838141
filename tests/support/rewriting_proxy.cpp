/*
 * Forwards GET requests to an origin and lets a test alter the answers. Requests the FaultServer
 * passes to OnOther go to Forward. Forward fetches origin_ + target with a fresh HttpClient and
 * turns the result into a FaultReply. The reply is then handed to a copy of the current rewrite,
 * which SetRewrite may replace from another thread.
 */
#include "support/rewriting_proxy.h"

#include <utility>

#include "net/http_client.h"

namespace kestrow::test {

RewritingProxy::RewritingProxy(std::string origin) : origin_(std::move(origin)) {
    server_.OnOther([this](const std::string& target) { return Forward(target); });
}

void RewritingProxy::SetRewrite(Rewrite rewrite) {
    const std::lock_guard lock(mutex_);
    rewrite_ = std::move(rewrite);
}

FaultReply RewritingProxy::Forward(const std::string& target) {
    FaultReply reply;
    try {
        net::HttpClient client;
        reply = FaultReply::Ok(client.Get(origin_ + target));
    } catch (const net::EIdHTTPProtocolException& e) {
        // An HTTP error answer keeps the origin's status code, with a fixed body.
        reply = FaultReply::Status(e.Code(), "from the origin\n");
    } catch (const std::exception&) {
        // Any other failure, such as a refused connection, becomes 502.
        reply = FaultReply::Status(502, "origin unreachable\n");
    }
    Rewrite rewrite;
    {
        const std::lock_guard lock(mutex_);
        // The rewrite is copied so it runs outside the lock; SetRewrite never waits on a slow
        // rewrite.
        rewrite = rewrite_;
    }
    if (rewrite)
        rewrite(target.substr(0, target.find('?')), reply);
    return reply;
}

}  // namespace kestrow::test
