// The installed applications: the scan, its merge into the layout and the delayed refresh.

#include "model/LauchpadItemManager.h"

#include "platform/Dispatch.h"

#include <algorithm>

namespace quill {

DiscoveredApps LauchpadItemManager::discoverInstalledApps() const
{
    return m_env.discoverApps ? m_env.discoverApps() : DiscoveredApps{};
}

void LauchpadItemManager::applyDiscoveredApps(const DiscoveredApps& scan)
{
    assign(removingHiddenApps(hiddenBundleIDs(m_hiddenApps), mergeLayout(m_rootPages, m_hiddenApps, scan)),
           m_hiddenApps);
    m_lastMergedScan.reset();
    if (scan.unreadFolders.isEmpty())
        m_lastMergedScan = MergedScan{scan.apps, scan.unreadBundles, m_lastGeneration};
    postRootPagesDidChange();
}

void LauchpadItemManager::applyRefreshScan(const DiscoveredApps& scan)
{
    // The merge keeps the layout's items but for their bookmarks, which it takes from the bundles the scan found,
    // drops those the scan does not list (but for those whose bundle is one the scan could not read) and adds those
    // the layout lacks, so the same lists merged again into the layout the last merge left (no change since: same
    // generation) give that layout back; a scan's names and dates matter only for what it adds.
    const auto sameApplications = [&](const MergedScan& last) {
        return last.generation == m_lastGeneration && scan.unreadFolders.isEmpty() &&
               scan.unreadBundles == last.unreadBundles &&
               std::equal(scan.apps.cbegin(), scan.apps.cend(), last.apps.cbegin(), last.apps.cend(),
                          [](const DiscoveredApp& app, const DiscoveredApp& merged) {
                              return app.bundleID == merged.bundleID && app.bookmark == merged.bookmark;
                          });
    };
    if (m_lastMergedScan && sameApplications(*m_lastMergedScan)) {
        // Announced all the same, as every applied scan is; the launcher finds its layout current and stops there.
        postRootPagesDidChange();
        return;
    }
    applyDiscoveredApps(scan);
}

void LauchpadItemManager::scheduleInstalledAppsRefresh()
{
    if (m_pendingRefresh)
        m_pendingRefresh->cancel();
    const std::weak_ptr<LifeToken> weak = m_lifeToken;
    const auto discover = m_env.discoverApps;
    m_pendingRefresh = makeWorkItem([weak, discover] {
        if (weak.expired() || !discover)
            return;
        DiscoveredApps scan = discover();
        DispatchQueue::main().async([weak, scan = std::move(scan)] {
            // The store is destroyed on the main thread only, so it cannot go away during the apply.
            if (const auto token = weak.lock())
                token->store->applyRefreshScan(scan);
        });
    });
    DispatchQueue::global(QualityOfService::Utility).asyncAfter(installedAppsRefreshDelay, m_pendingRefresh);
}

} // namespace quill
