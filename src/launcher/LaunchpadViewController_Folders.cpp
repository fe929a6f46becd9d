// Folders: opening one over the grid with the chrome fading out, keeping it in step with the store, writing its
// pages back, renaming it, and closing it into its icon with the chrome fading back in.
//
// Every opening and closing raises `folderPresentationToken`; each deferred step carries the value it was made
// with and does nothing once it changed, so a closing that starts while the opening still plays takes over
// cleanly (and the other way round).

#include "launcher/LaunchpadViewController.h"

#include "launcher/FolderPages.h"
#include "launcher/Launching.h"
#include "model/LauchpadItemManager.h"
#include "views/FolderContainerViewController.h"
#include "views/PageIndicatorView.h"
#include "views/SearchFieldContainerView.h"

#include <QKeyEvent>
#include <QLineEdit>

namespace quill {

namespace {

constexpr double chromeFadeOutDuration = 0.3;
constexpr double chromeFadeInDuration = 0.18;
constexpr double pageControlFadeDuration = 0.18;

// Hands Escape and Return of the folder's title field to the controller before the field sees them.
class TitleKeyFilter final : public QObject {
public:
    TitleKeyFilter(QObject* parent, std::function<bool(int key)> handle) : QObject(parent), m_handle(std::move(handle)) {}

    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key != Qt::Key_Escape && key != Qt::Key_Return && key != Qt::Key_Enter)
                return false;
            // Accepting the override keeps Escape from turning into a shortcut of the window.
            if (event->type() == QEvent::ShortcutOverride) {
                event->accept();
                return false;
            }
            return m_handle(key);
        }
        return false;
    }

private:
    std::function<bool(int)> m_handle;
};

} // namespace

// ---- Opening ----

void LaunchpadViewController::openFolder(const LauchpadItem& folder, std::optional<QRectF> sourceFrame)
{
    if (isShowingFolder || isClosingFolderView || !std::holds_alternative<LauchpadItem::Folder>(folder.content()))
        return;
    warmFolderPresentationLayoutOnce();
    m_iconLoader->prewarmFolderAssets(folder);

    const int token = ++folderPresentationToken;
    presentFolder(folder, sourceFrame, false);
    std::vector<FolderChromeOpacityTarget> targets;
    for (QGraphicsObject* view : rootChromeViews())
        targets.push_back(fadeTarget(view, 0));
    QPointer<LaunchpadViewController> weak(this);
    playFolderChromeFade({++folderChromeAnimationID, token, std::move(targets), chromeFadeOutDuration,
                          FolderChromeDisplayLinkEasing::easeOut, std::nullopt, [weak, token] {
                              if (weak)
                                  weak->finishFolderOpenChromeFade(token);
                          }});

    focusCollectionViewAsync([weak, token] {
        if (weak && weak->folderPresentationToken == token && !weak->filteredItems.empty())
            weak->selectItem(0);
    });
}

void LaunchpadViewController::presentFolder(const LauchpadItem& folder, std::optional<QRectF> sourceFrame,
                                            bool pagesAsStored)
{
    isClosingFolderView = false;
    isShowingFolder = true;
    activeFolder = folder;
    activeFolderPages = std::get<LauchpadItem::Folder>(folder.content()).pages;
    rootPageIndexBackup = currentPageIndex;
    currentHoverIndex = -1;
    placeholderItem.reset();
    invalidateTimer(pageScrollTimer);

    if (!sourceFrame) {
        const auto found = std::find_if(filteredItems.begin(), filteredItems.end(),
                                        [&](const LauchpadItem& item) { return item.id() == folder.id(); });
        if (found != filteredItems.end())
            sourceFrame = mainCollectionView()->sceneFrameForItem({0, int(found - filteredItems.begin())});
    }
    FolderContainerViewController* overlay = folderContainerViewController();
    const int overlayToken = ++overlay->animationToken;
    overlay->titleLabel()->setText(displayedFolderTitle(folder));
    overlay->view()->show();
    overlay->animateOpen(sourceFrame, overlayToken);

    // The page dots move under the folder's panel.
    pageControlFollowsFolder = true;

    // Paginated for the folder grid once the overlay has its size.
    pages = pagesAsStored ? storedFolderPages(folder) : paginateFolderItems(folderItems(folder));
    currentPageIndex = 0;
    filteredItems = visiblePageItems();
    updatePageControl();
    updateGridLayout();
    folderCollectionView()->reloadData();
}

void LaunchpadViewController::finishFolderOpenChromeFade(int token)
{
    if (token != folderPresentationToken || !isShowingFolder)
        return;
    for (QGraphicsObject* view : rootChromeViews())
        if (view != pageControl())
            view->hide();
    animatePageControlOpacity(FolderChromeDisplayLinkEasing::easeOut, 1);
}

// ---- Closing ----

void LaunchpadViewController::closeFolder()
{
    if (!isShowingFolder || isClosingFolderView)
        return;
    isClosingFolderView = true;
    const int token = ++folderPresentationToken;
    std::optional<QString> folderID;
    if (activeFolder) {
        folderID = activeFolder->id();
        syncFolderPages(*activeFolder);
    }

    isShowingFolder = false;
    activeFolder.reset();
    activeFolderPages.clear();
    draggedIndexPath.reset();
    draggedItem.reset();
    dragSourcePageIndex.reset();
    placeholderItem.reset();
    currentHoverIndex = -1;
    isDragging = false;
    invalidateTimer(pageScrollTimer);
    invalidateTimer(folderExitTimer);

    pageControlFollowsFolder = false;
    reloadPagesFromManager(rootPageIndexBackup);
    layoutSubtreeIfNeeded();
    updateGridLayout();
    mainCollectionView()->invalidateLayout();
    mainCollectionView()->reloadData();

    QPointer<LaunchpadViewController> weak(this);
    if (folderID) {
        const auto found = std::find_if(filteredItems.begin(), filteredItems.end(),
                                        [&](const LauchpadItem& item) { return item.id() == *folderID; });
        if (found != filteredItems.end()) {
            const int index = int(found - filteredItems.begin());
            DispatchQueue::main().async([weak, token, index] {
                if (weak)
                    weak->animateFolderCloseToCell(token, index);
            });
            return;
        }
    }
    showRootChromeTransparent();
    animatePageControlOpacity(FolderChromeDisplayLinkEasing::easeIn, 0);
    FolderContainerViewController* overlay = folderContainerViewController();
    overlay->animateClose(std::nullopt, ++overlay->animationToken, [weak, token] {
        if (weak && weak->folderPresentationToken == token)
            weak->fadeInRootChrome([weak, token] {
                if (weak && weak->folderPresentationToken == token)
                    weak->isClosingFolderView = false;
            });
    });
}

void LaunchpadViewController::animateFolderCloseToCell(int token, int index)
{
    if (token != folderPresentationToken)
        return;
    const std::optional<QRectF> targetFrame = mainCollectionView()->sceneFrameForItem({0, index});
    showRootChromeTransparent();
    animatePageControlOpacity(FolderChromeDisplayLinkEasing::easeIn, 0);
    FolderContainerViewController* overlay = folderContainerViewController();
    QPointer<LaunchpadViewController> weak(this);
    overlay->animateClose(targetFrame, ++overlay->animationToken, [weak, token, index] {
        if (!weak || weak->folderPresentationToken != token)
            return;
        weak->fadeInRootChrome([weak, token] {
            if (weak && weak->folderPresentationToken == token)
                weak->isClosingFolderView = false;
        });
        weak->selectItem(index);
    });
}

// ---- Keeping the open folder in step with the store ----

void LaunchpadViewController::refreshOpenFolder()
{
    if (!isShowingFolder || !activeFolder)
        return;
    const LauchpadItem* found = quill::findRootPageItem(m_shownLayout.read(), activeFolder->id());
    if (!found || !std::holds_alternative<LauchpadItem::Folder>(found->content())) {
        closeFolder();
        return;
    }
    const LauchpadItem fresh = *found;
    // Only what changed is shown anew: the grid when the folder's items did, the title field when its title did
    // (a title being typed is left alone otherwise).
    const bool itemsChanged = folderItems(fresh) != flattenPages(pages);
    const bool titleChanged = fresh.title() != activeFolder->title();
    activeFolder = fresh;
    activeFolderPages = std::get<LauchpadItem::Folder>(fresh.content()).pages;
    if (titleChanged)
        folderContainerViewController()->titleLabel()->setText(displayedFolderTitle(fresh));
    if (!itemsChanged)
        return;
    const auto selected = selectedItemID();
    pages = paginateFolderItems(folderItems(fresh));
    currentPageIndex = clampPageIndex(currentPageIndex, pages.size());
    filteredItems = visiblePageItems();
    updatePageControl();
    reloadCollectionViewKeepingSelection(selected);
}

std::optional<LauchpadItem> LaunchpadViewController::findRootPageItem(const QString& id) const
{
    if (const LauchpadItem* found = quill::findRootPageItem(m_shownLayout.shown(), id))
        return *found;
    return std::nullopt;
}

// ---- Writing back and renaming ----

void LaunchpadViewController::syncFolderPages(const LauchpadItem& folder, const std::optional<PageList>& folderPages)
{
    const PageList shown = folderPages ? *folderPages : repaginateFolderPages(pages);
    activeFolderPages = folderPageEntries(folder.id(), activeFolderPages, shown);
    m_shownLayout.commit([&](const std::vector<LauchpadItem>& rootPages) {
        return rootPagesWritingFolder(rootPages, folder, activeFolderPages);
    });
}

void LaunchpadViewController::renameFolder(const QString& folderID, const QString& title)
{
    m_shownLayout.commit([&](const std::vector<LauchpadItem>& rootPages) {
        return rootPagesRenamingFolder(rootPages, folderID, title);
    });
}

void LaunchpadViewController::renameFolderOnEndEditing()
{
    if (!activeFolder)
        return;
    QLineEdit* field = folderContainerViewController()->titleLabel();
    const FolderTitleEdit edit = folderTitleEdit(activeFolder->title(), field->text());
    switch (edit.kind) {
    case FolderTitleEdit::restore:
        field->setText(displayedFolderTitle(*activeFolder));
        break;
    case FolderTitleEdit::unchanged:
        break;
    case FolderTitleEdit::rename:
        renameFolder(activeFolder->id(), edit.title);
        activeFolder->setTitle(edit.title);
        // The field shows the title as stored (trimmed).
        field->setText(edit.title);
        break;
    }
}

void LaunchpadViewController::observeFolderTitleField()
{
    QLineEdit* field = folderContainerViewController()->titleLabel();
    // Only a click starts an edit: focus passing through the field would commit "Folder" for an untitled one.
    field->setFocusPolicy(Qt::ClickFocus);
    connect(field, &QLineEdit::editingFinished, this, &LaunchpadViewController::renameFolderOnEndEditing);
    QPointer<LaunchpadViewController> weak(this);
    field->installEventFilter(new TitleKeyFilter(field, [weak](int key) {
        if (weak)
            weak->handleFolderTitleKey(key);
        // Escape is the field's own (it restores the title); Return still ends the edit in the field.
        return key == Qt::Key_Escape;
    }));
}

void LaunchpadViewController::handleFolderTitleKey(int key)
{
    if (key == Qt::Key_Escape)
        folderContainerViewController()->titleLabel()->setText(activeFolder ? displayedFolderTitle(*activeFolder)
                                                                             : fallbackFolderTitle);
    // Moving the focus to the folder grid ends the edit, which commits the text the field shows.
    focusCollectionViewAsync();
}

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

// ---- Chrome fades ----

QList<QGraphicsObject*> LaunchpadViewController::rootChromeViews()
{
    return {searchFieldContainer(), menuButtonContainer(), mainCollectionContainer(), pageControl()};
}

void LaunchpadViewController::showRootChromeTransparent()
{
    for (QGraphicsObject* view : rootChromeViews()) {
        if (view == pageControl())
            continue;
        view->show();
        view->setOpacity(0);
    }
}

void LaunchpadViewController::animatePageControlOpacity(FolderChromeDisplayLinkEasing easing, qreal target)
{
    PageIndicatorView* dots = pageControl();
    if (!dots->isVisible())
        return;
    playFolderChromeFade({++folderChromeAnimationID, folderPresentationToken, {fadeTarget(dots, target)},
                          pageControlFadeDuration, easing, std::nullopt, {}});
}

void LaunchpadViewController::fadeInRootChrome(std::function<void()> completion)
{
    std::vector<FolderChromeOpacityTarget> targets;
    for (QGraphicsObject* view : rootChromeViews()) {
        if (view != pageControl())
            view->show();
        targets.push_back(fadeTarget(view, 1));
    }
    playFolderChromeFade({++folderChromeAnimationID, folderPresentationToken, std::move(targets),
                          chromeFadeInDuration, FolderChromeDisplayLinkEasing::easeIn, std::nullopt,
                          std::move(completion)});
}

void LaunchpadViewController::playFolderChromeFade(FolderChromeDisplayLinkAnimation fade)
{
    applyFolderChromeProgress(fade, 0);
    const int id = fade.animationID;
    const int token = fade.presentationToken;
    FolderChromeDisplayLinkAnimation copy = fade;
    if (startFolderChromeDisplayLink(std::move(fade)))
        return;
    stopFolderChromeDisplayLink();
    if (id != folderChromeAnimationID || token != folderPresentationToken)
        return;
    applyFolderChromeProgress(copy, copy.duration);
    if (copy.completion)
        copy.completion();
}

bool LaunchpadViewController::startFolderChromeDisplayLink(FolderChromeDisplayLinkAnimation fade)
{
    stopFolderChromeDisplayLink();
    folderChromeDisplayLinkAnimation = std::move(fade);
    if (folderChromeDisplayLink.start([this](const DisplayLinkOutputTime&) { folderChromeDisplayLinkTick(); }))
        return true;
    stopFolderChromeDisplayLink();
    return false;
}

void LaunchpadViewController::folderChromeDisplayLinkTick()
{
    if (!folderChromeDisplayLink.exists() || !folderChromeDisplayLinkAnimation)
        return;
    FolderChromeDisplayLinkAnimation& fade = *folderChromeDisplayLinkAnimation;
    if (fade.animationID != folderChromeAnimationID || fade.presentationToken != folderPresentationToken) {
        stopFolderChromeDisplayLink();
        return;
    }
    const double now = mediaTime();
    if (!fade.startTime)
        fade.startTime = now;
    const double elapsed = std::max(0.0, now - *fade.startTime);
    applyFolderChromeProgress(fade, elapsed);
    if (elapsed < fade.duration)
        return;
    FolderChromeDisplayLinkAnimation finished = std::move(fade);
    stopFolderChromeDisplayLink();
    applyFolderChromeProgress(finished, finished.duration);
    if (finished.completion)
        finished.completion();
}

} // namespace quill
