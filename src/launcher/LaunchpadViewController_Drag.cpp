// The grids' drag delegates: a drag may start on the grid in use only, and every drag goes to the drag session;
// what the launcher held back while a drag ran goes at its end.

#include "launcher/LaunchpadViewController.h"

#include <utility>

namespace quill {

bool LaunchpadViewController::canDragItems(CollectionView& view, const QList<IndexPath>&)
{
    return &view == currentCollectionView() && m_dragSession->canDragItems();
}

void LaunchpadViewController::draggingSessionBegan(CollectionView& view, const IndexPath& indexPath,
                                                   const QPointF& scenePos)
{
    if (&view == currentCollectionView())
        m_dragSession->draggingSessionBegan(indexPath, scenePos);
}

void LaunchpadViewController::dragExited(LaunchpadCollectionView&)
{
    m_dragSession->startFolderExitTimer();
}

void LaunchpadViewController::dragSessionDidEnd()
{
    if (std::exchange(m_reloadAfterDrag, false))
        reloadCollectionView();
    m_layoutRefresh->replayDeferredReloadsIfIdle();
}

} // namespace quill
