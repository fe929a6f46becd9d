#include "platform/OpenFileLimit.h"

#include <sys/resource.h>

namespace quill {

namespace {

// The limit before the raise; set once, at start, before any child is started.
rlimit g_started{};
bool g_raised = false;

} // namespace

void raiseOpenFileLimit()
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= limit.rlim_max)
        return;
    const rlimit started = limit;
    limit.rlim_cur = limit.rlim_max;
    if (::setrlimit(RLIMIT_NOFILE, &limit) != 0)
        return;
    if (!g_raised)
        g_started = started;
    g_raised = true;
}

void restoreOpenFileLimitForExec() noexcept
{
    if (g_raised)
        ::setrlimit(RLIMIT_NOFILE, &g_started);
}

} // namespace quill
