// The folder presenter's side: the folder commands routed to it, and what it asks of the launcher besides the
// views: the pages it shows and the keyboard focus on the grid (what it asks of a drag goes to the drag session);
// and the root items looked up by id.

#include "launcher/LaunchpadViewController.h"

#include "launcher/FolderPages.h"
#include "platform/Dispatch.h"

namespace quill {

void LaunchpadViewController::openFolder(const LauchpadItem& folder, std::optional<QRectF> sourceFrame)
{
    m_folderPresenter->openFolder(folder, sourceFrame);
}

void LaunchpadViewController::syncFolderPages(const LauchpadItem& folder, const std::optional<PageList>& folderPages)
{
    m_folderPresenter->syncFolderPages(folder, folderPages);
}

void LaunchpadViewController::showPages(PageList shown, int index)
{
    m_shownPages.replacePages(std::move(shown), index);
    takeUpCurrentPage();
}

// The first item with `id` among the items of the root pages shown (folders are not entered).
std::optional<LauchpadItem> LaunchpadViewController::findRootPageItem(const QString& id) const
{
    if (const LauchpadItem* found = quill::findRootPageItem(m_shownLayout.shown(), id))
        return *found;
    return std::nullopt;
}

// On a later turn of the main queue, while the grid in use now is still in use and in a scene, gives it the
// keyboard focus and then runs `completion`.
void LaunchpadViewController::focusCollectionViewAsync(std::function<void()> completion)
{
    QPointer<LaunchpadCollectionView> grid = currentCollectionView();
    QPointer<LaunchpadViewController> weak(this);
    DispatchQueue::main().async([weak, grid, completion = std::move(completion)] {
        if (!weak || !grid || weak->currentCollectionView() != grid || !grid->scene())
            return;
        if (!grid->hasFocus())
            grid->setFocus(Qt::OtherFocusReason);
        if (completion)
            completion();
    });
}

} // namespace quill
