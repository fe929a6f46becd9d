#pragma once

// Keeping the grid in step with the layout store: the store's change notices reload the pages 0.2 s after the
// last one, the installed applications are looked for again every 10 s while the launcher shows (and 1 s after it
// appears), and both wait while the grid is held (a page moving, an item dragged) and run once it is let go. It
// owns the refresh timer, the two pending work items and what is held back; the launcher answers through
// `LayoutRefreshHost`. Everything runs on the main thread.

#include "platform/Dispatch.h"

#include <QObject>

namespace quill {

class ShownLayout;

class LayoutRefreshHost {
public:
    virtual ~LayoutRefreshHost() = default;
    // Page motion or an item drag holds the grid.
    virtual bool isInteractionBusy() const = 0;
    // Shows the store's current layout: the open folder's items again, else the root pages from the page shown.
    virtual void reloadPagesFromStore() = 0;
};

class LayoutRefresh : public QObject {
    Q_OBJECT

public:
    LayoutRefresh(LayoutRefreshHost& host, ShownLayout& shownLayout);
    ~LayoutRefresh() override;

    static constexpr double pageRefreshInterval = 10.0;
    static constexpr double pageRefreshDebounceDelay = 1.0;
    static constexpr double pagesReloadDebounceDelay = 0.2;

    // The store announced its root pages: the reload runs 0.2 s after the last notice.
    void handleRootPagesDidChange();
    // Reloads now when the store moved on since the layout shown; held back while the grid is held.
    void reloadPagesAfterRootPagesChange();
    // Asks the store to look for the installed applications again; held back while the grid is held.
    void refreshInstalledApps();
    // The launcher is about to appear: the installed applications are looked for 1 s later.
    void scheduleInstalledAppsRefresh();
    // Looks for the installed applications every 10 s (through the 1 s debounce) until stopped.
    void startPageRefreshTimer();
    // The launcher hides: the timer, every pending reload and refresh and what was held back are dropped.
    void stop();
    // Once nothing holds the grid, schedules the reloads that were held back while it was held.
    void replayDeferredReloadsIfIdle();

    // For tests: the state, read only.
    const TimerPtr& pageRefreshTimer() const { return m_pageRefreshTimer; }
    const DispatchWorkItemPtr& pageRefreshWorkItem() const { return m_pageRefreshWorkItem; }
    const DispatchWorkItemPtr& pagesReloadWorkItem() const { return m_pagesReloadWorkItem; }
    bool pendingPagesReloadAfterPaging() const { return m_pendingPagesReloadAfterPaging; }
    bool pendingInstalledAppsRefreshAfterPaging() const { return m_pendingInstalledAppsRefreshAfterPaging; }

private:
    void stopPageRefresh();

    LayoutRefreshHost& m_host;
    ShownLayout& m_shownLayout;
    TimerPtr m_pageRefreshTimer;
    DispatchWorkItemPtr m_pageRefreshWorkItem;
    DispatchWorkItemPtr m_pagesReloadWorkItem;
    bool m_pendingPagesReloadAfterPaging = false;
    bool m_pendingInstalledAppsRefreshAfterPaging = false;
};

} // namespace quill
