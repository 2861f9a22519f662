#include "signals/feed/redirect_rule.h"

#include "text/outside_text.h"

namespace tavirel::sources {

RedirectStep judgeRedirect(const Origin& feed, const Origin& from, const Origin& to,
                           const std::string& location) {
    RedirectStep step;
    if (to.scheme != "http" && to.scheme != "https") {
        step.error = "refused a redirect to " + text::quoted(location) + ": not http or https";
        return step;
    }
    if (from.scheme == "https" && to.scheme == "http") {
        step.error = "refused a redirect from https to http (" + text::quoted(location) +
                     "): the feed would be read, and any login sent, unencrypted";
        return step;
    }
    step.kind = RedirectStep::Kind::Follow;
    step.login = to == feed;
    return step;
}

}  // namespace tavirel::sources
