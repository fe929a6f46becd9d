// The installed applications: the scan, its merge into the layout and the delayed refresh.

#include "model/LauchpadItemManager.h"

#include "platform/Dispatch.h"

namespace quill {

DiscoveredApps LauchpadItemManager::discoverInstalledApps() const
{
    return m_env.discoverApps ? m_env.discoverApps() : DiscoveredApps{};
}

void LauchpadItemManager::applyDiscoveredApps(const DiscoveredApps& scan)
{
    assign(removingHiddenApps(hiddenBundleIDs(m_hiddenApps), mergeLayout(m_rootPages, m_hiddenApps, scan)),
           m_hiddenApps);
    postRootPagesDidChange();
}

void LauchpadItemManager::scheduleInstalledAppsRefresh()
{
    if (m_pendingRefresh)
        m_pendingRefresh->cancel();
    const std::weak_ptr<RefreshToken> weak = m_refreshToken;
    const auto discover = m_env.discoverApps;
    m_pendingRefresh = makeWorkItem([weak, discover] {
        if (weak.expired() || !discover)
            return;
        DiscoveredApps scan = discover();
        DispatchQueue::main().async([weak, scan = std::move(scan)] {
            // The store is destroyed on the main thread only, so it cannot go away during the apply.
            if (const auto token = weak.lock())
                token->store->applyDiscoveredApps(scan);
        });
    });
    DispatchQueue::global(QualityOfService::Utility).asyncAfter(installedAppsRefreshDelay, m_pendingRefresh);
}

} // namespace quill
