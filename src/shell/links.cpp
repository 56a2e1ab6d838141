#include "shell/links.h"

#include <mutex>

#include "platform/ascii_case.h"
#include "platform/shell_open.h"
#include "platform/text_rules.h"

namespace kestrow::shell {
namespace {

std::mutex g_opener_mutex;
LinkOpener g_opener;

}  // namespace

std::string NormalizeLink(std::string_view text) {
    std::string link = platform::TrimBlanks(text);
    if (link.empty() || link.find("://") != std::string::npos)
        return link;
    for (std::string_view scheme : {"mailto:", "file:", "steam:", "discord:"}) {
        if (platform::StartsWithIgnoringAsciiCase(link, scheme))
            return link;
    }
    return "https://" + link;
}

void SetLinkOpener(LinkOpener opener) {
    std::lock_guard lock(g_opener_mutex);
    g_opener = std::move(opener);
}

void OpenLink(std::string_view text) {
    const std::string link = platform::TrimBlanks(text);
    if (link.empty())
        return;
    LinkOpener opener;
    {
        std::lock_guard lock(g_opener_mutex);
        // The opener is copied under the lock and called outside it, so a slow opener does not
        // hold the lock and may itself call SetLinkOpener.
        opener = g_opener;
    }
    if (opener) {
        opener(link);
    } else {
        (void)platform::ShellOpen(link);
    }
}

void OpenButtonLink(std::string_view field) {
    OpenLink(NormalizeLink(field));
}
// OpenURL and OpenOther only trim their text; unlike OpenButtonLink they add no scheme.
void OpenURL(const std::string& s) {
    OpenLink(s);
}
void OpenOther(const std::string& s) {
    OpenLink(s);
}

}  // namespace kestrow::shell
