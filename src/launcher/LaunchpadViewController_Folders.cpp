// Folders: opening one over the grid, keeping it in step with the store, writing its pages back, closing it.

#include "launcher/LaunchpadViewController.h"

#include "launcher/Launching.h"
#include "model/LauchpadItemManager.h"
#include "views/FolderContainerViewController.h"
#include "views/SearchFieldContainerView.h"

#include <QLineEdit>

namespace quill {

namespace {

const QString fallbackFolderTitle = QStringLiteral("Folder");
constexpr double saveDelay = 0.5;

std::vector<LauchpadItem> folderItems(const LauchpadItem& folder)
{
    const auto* content = std::get_if<LauchpadItem::Folder>(&folder.content());
    std::vector<LauchpadItem> items;
    if (!content)
        return items;
    for (const LauchpadItem& page : content->pages)
        if (const auto* children = page.children())
            items.insert(items.end(), children->begin(), children->end());
    return items;
}

// The item with `id` among the items of the root pages (folders are never nested deeper in the root grid).
const LauchpadItem* rootItemWithID(const std::vector<LauchpadItem>& rootPages, const QString& id)
{
    for (const LauchpadItem& root : rootPages)
        if (const auto* page = std::get_if<LauchpadItem::Page>(&root.content()))
            for (const LauchpadItem& item : page->items)
                if (item.id() == id)
                    return &item;
    return nullptr;
}

} // namespace

void LaunchpadViewController::openFolder(const LauchpadItem& folder, std::optional<QRectF> sourceFrame)
{
    if (isShowingFolder || isClosingFolderView || !std::holds_alternative<LauchpadItem::Folder>(folder.content()))
        return;
    if (!sourceFrame) {
        const auto found = std::find_if(filteredItems.begin(), filteredItems.end(),
                                        [&](const LauchpadItem& item) { return item.id() == folder.id(); });
        if (found != filteredItems.end())
            sourceFrame = mainCollectionView()->sceneFrameForItem({0, int(found - filteredItems.begin())});
    }
    ++folderPresentationToken;
    rootPageIndexBeforeFolder = currentPageIndex;
    isShowingFolder = true;
    activeFolder = folder;
    for (QGraphicsObject* item : {static_cast<QGraphicsObject*>(searchFieldContainer()),
                                  static_cast<QGraphicsObject*>(menuButtonContainer()), mainCollectionContainer()})
        item->hide();

    FolderContainerViewController* overlay = folderContainerViewController();
    const int token = ++overlay->animationToken;
    overlay->titleLabel()->setText(folder.title().value_or(fallbackFolderTitle));
    overlay->view()->show();
    overlay->animateOpen(sourceFrame, token);
    pageControlFollowsFolder = true;

    pages = paginateFolderItems(folderItems(folder));
    currentPageIndex = 0;
    filteredItems = visiblePageItems();
    updateGridLayout();
    folderCollectionView()->reloadData();
    updatePageControl();
}

void LaunchpadViewController::closeFolder()
{
    if (!isShowingFolder || isClosingFolderView)
        return;
    isClosingFolderView = true;
    ++folderPresentationToken;
    const QString folderID = activeFolder ? activeFolder->id() : QString();
    if (activeFolder)
        syncFolderPages(*activeFolder);
    isShowingFolder = false;
    activeFolder.reset();
    isDragging = false;
    isDragSessionActive = false;
    draggedItem.reset();
    dragSourcePageIndex.reset();
    pageControlFollowsFolder = false;
    reloadPagesFromManager(rootPageIndexBeforeFolder);

    std::optional<QRectF> targetFrame;
    const auto found = std::find_if(filteredItems.begin(), filteredItems.end(),
                                    [&](const LauchpadItem& item) { return item.id() == folderID; });
    if (found != filteredItems.end())
        targetFrame = mainCollectionView()->sceneFrameForItem({0, int(found - filteredItems.begin())});
    FolderContainerViewController* overlay = folderContainerViewController();
    QPointer<LaunchpadViewController> weak(this);
    overlay->animateClose(targetFrame, ++overlay->animationToken, [weak] {
        if (weak)
            weak->restoreRootChrome(false);
    });
}

void LaunchpadViewController::refreshOpenFolder()
{
    if (!activeFolder)
        return;
    const LauchpadItem* fresh = rootItemWithID(m_itemManager.rootPages(), activeFolder->id());
    if (!fresh || !std::holds_alternative<LauchpadItem::Folder>(fresh->content())) {
        closeFolder();
        return;
    }
    const auto selected = selectedItemID();
    activeFolder = *fresh;
    pages = paginateFolderItems(folderItems(*fresh));
    currentPageIndex = clampPageIndex(currentPageIndex, pages.size());
    folderContainerViewController()->titleLabel()->setText(fresh->title().value_or(fallbackFolderTitle));
    filteredItems = visiblePageItems();
    reloadCollectionViewKeepingSelection(selected);
    updatePageControl();
}

void LaunchpadViewController::syncFolderPages(const LauchpadItem& folder, const std::optional<PageList>& folderPages)
{
    const PageList newPages = folderPages ? *folderPages : repaginateFolderPages(pages);
    const auto* content = std::get_if<LauchpadItem::Folder>(&folder.content());
    const std::vector<LauchpadItem> existing = content ? content->pages : std::vector<LauchpadItem>{};
    std::vector<LauchpadItem> pageItems;
    bool allEmpty = true;
    for (std::size_t n = 0; n < newPages.size(); ++n) {
        allEmpty = allEmpty && newPages[n].empty();
        const bool kept = n < existing.size();
        pageItems.emplace_back(kept ? existing[n].id() : folder.id() + QStringLiteral("-page-%1").arg(n),
                               kept ? existing[n].title() : std::optional(QStringLiteral("Page %1").arg(n + 1)),
                               LauchpadItem::Page{newPages[n]});
    }
    const LauchpadItem updated(folder.id(), folder.title(), LauchpadItem::Folder{std::move(pageItems)});

    std::vector<LauchpadItem> rootPages = m_itemManager.rootPages();
    bool found = false;
    for (LauchpadItem& page : rootPages) {
        const auto* content = std::get_if<LauchpadItem::Page>(&page.content());
        if (!content || !rootItemWithID({page}, folder.id()))
            continue;
        std::vector<LauchpadItem> rewritten;
        for (const LauchpadItem& item : content->items) {
            if (item.id() != folder.id()) {
                rewritten.push_back(item);
                continue;
            }
            found = true;
            if (!allEmpty)
                rewritten.push_back(updated);
        }
        page = LauchpadItem(page.id(), page.title(), LauchpadItem::Page{std::move(rewritten)});
    }
    if (!found)
        return;
    m_itemManager.updateRootPages(std::move(rootPages));
    // What the store holds now is what is shown: its notification needs no reload.
    rememberShownLayout();
    if (activeFolder && activeFolder->id() == folder.id())
        activeFolder = updated;
    scheduleSave();
}

void LaunchpadViewController::showContextMenu(LaunchpadCollectionView&, const IndexPath&,
                                              const QGraphicsSceneMouseEvent&)
{
}

void LaunchpadViewController::dragExited(LaunchpadCollectionView&)
{
}

void LaunchpadViewController::scheduleSave()
{
    if (saveWorkItem)
        saveWorkItem->cancel();
    // Runs off the main thread: it holds the store (which lives as long as the process) and the sink, never
    // the controller.
    saveWorkItem = makeWorkItem([store = &m_itemManager, print = m_environment.printLine] {
        try {
            store->saveCurrentState();
        } catch (const std::exception& error) {
            printDebugLine(print, QStringLiteral("❌ Failed to save data: ") + QString::fromUtf8(error.what()));
        }
    });
    DispatchQueue::global(QualityOfService::Utility).asyncAfter(saveDelay, saveWorkItem);
}

} // namespace quill
