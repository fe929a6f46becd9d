/*
 * Debounces and defers launcher layout reloads for a host. Root page change notices and a
 * repeating timer each schedule a delayed work item; when it runs while the host's grid is busy,
 * the reload is recorded in a pending flag and replayDeferredReloadsIfIdle schedules it again once
 * idle. Page reloads also skip a layout that is not stale. stop, also run on destruction, cancels
 * the timer, both work items and both flags.
 */
#include "launcher/LayoutRefresh.h"

#include "launcher/MainQueueWork.h"
#include "launcher/ShownLayout.h"

#include <QPointer>

namespace quill {

LayoutRefresh::LayoutRefresh(LayoutRefreshHost& host, ShownLayout& shownLayout)
    : m_host(host), m_shownLayout(shownLayout)
{
}

LayoutRefresh::~LayoutRefresh()
{
    stop();
}

void LayoutRefresh::handleRootPagesDidChange()
{
    scheduleWorkItem(*this, m_pagesReloadWorkItem, pagesReloadDebounceDelay,
                     [this] { reloadPagesAfterRootPagesChange(); });
}

void LayoutRefresh::reloadPagesAfterRootPagesChange()
{
    // The store announces every refresh, changed or not; reloading the same layout would reset the search page,
    // the selection and a folder title being typed.
    if (!m_shownLayout.isStale())
        return;
    // Only a flag is kept; nothing retries until replayDeferredReloadsIfIdle is called.
    if (m_host.isInteractionBusy()) {
        m_pendingPagesReloadAfterPaging = true;
        return;
    }
    m_host.reloadPagesFromStore();
}

void LayoutRefresh::refreshInstalledApps()
{
    if (m_host.isInteractionBusy()) {
        m_pendingInstalledAppsRefreshAfterPaging = true;
        return;
    }
    m_shownLayout.requestInstalledAppsRefresh();
}

void LayoutRefresh::scheduleInstalledAppsRefresh()
{
    scheduleWorkItem(*this, m_pageRefreshWorkItem, pageRefreshDebounceDelay, [this] { refreshInstalledApps(); });
}

void LayoutRefresh::startPageRefreshTimer()
{
    if (m_pageRefreshTimer)
        return;
    // The repeating timer's callback checks the weak pointer, so a tick after destruction
    // schedules nothing.
    QPointer<LayoutRefresh> weak(this);
    m_pageRefreshTimer = Timer::scheduled(pageRefreshInterval, true, [weak](Timer&) {
        if (weak)
            weak->scheduleInstalledAppsRefresh();
    });
}

void LayoutRefresh::stopPageRefresh()
{
    invalidateTimer(m_pageRefreshTimer);
    cancelWorkItem(m_pageRefreshWorkItem);
}

void LayoutRefresh::stop()
{
    stopPageRefresh();
    cancelWorkItem(m_pagesReloadWorkItem);
    m_pendingPagesReloadAfterPaging = false;
    m_pendingInstalledAppsRefreshAfterPaging = false;
}

void LayoutRefresh::replayDeferredReloadsIfIdle()
{
    if (m_host.isInteractionBusy())
        return;
    if (m_pendingPagesReloadAfterPaging) {
        m_pendingPagesReloadAfterPaging = false;
        // Replays go through the debounce again rather than reloading at once.
        handleRootPagesDidChange();
    }
    if (m_pendingInstalledAppsRefreshAfterPaging) {
        m_pendingInstalledAppsRefreshAfterPaging = false;
        scheduleInstalledAppsRefresh();
    }
}

} // namespace quill
