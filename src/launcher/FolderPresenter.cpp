// The folder presenter: opening and closing a folder, keeping it in step with the store, writing it back and
// renaming it, and the fades of the root chrome around it.

#include "launcher/FolderPresenter.h"

#include "launcher/FolderPages.h"
#include "launcher/FolderNaming.h"
#include "launcher/ShownLayout.h"
#include "platform/Dispatch.h"
#include "views/FolderContainerViewController.h"
#include "views/LaunchpadCollectionView.h"
#include "views/PageIndicatorView.h"
#include "views/SearchFieldContainerView.h"

#include <QKeyEvent>
#include <QLineEdit>

namespace quill {

namespace {

// Durations in seconds; each tick measures elapsed mediaTime against them. The chrome fades out
// over 0.3 when a folder opens and back in over 0.18, and the page dots fade over 0.18.
constexpr double chromeFadeOutDuration = 0.3;
constexpr double chromeFadeInDuration = 0.18;
constexpr double pageControlFadeDuration = 0.18;

// Hands Escape and Return of the folder's title field to the presenter before the field sees them.
class TitleKeyFilter final : public QObject {
public:
    // The handler decides for each key whether the key press is swallowed, because its result
    // becomes the filter's result.
    TitleKeyFilter(QObject* parent, std::function<bool(int key)> handle) : QObject(parent), m_handle(std::move(handle)) {}

    bool eventFilter(QObject*, QEvent* event) override
    {
        // ShortcutOverride comes before the window's shortcuts are matched, and KeyPress delivers
        // the key to the field, so both are looked at.
        if (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key != Qt::Key_Escape && key != Qt::Key_Return && key != Qt::Key_Enter)
                return false;
            // Accepting the override keeps Escape from turning into a shortcut of the window.
            if (event->type() == QEvent::ShortcutOverride) {
                event->accept();
                return false;
            }
            // Only the KeyPress reaches the handler, so it runs once per press even though the
            // override came first.
            return m_handle(key);
        }
        return false;
    }

private:
    std::function<bool(int)> m_handle;
};

} // namespace

// The host is held by reference and must outlive the presenter.
FolderPresenter::FolderPresenter(FolderPresenterHost& host, QObject* parent) : QObject(parent), m_host(host) {}

// Stopping the link here keeps a tick, whose callback captures this, from reaching a destroyed
// presenter.
FolderPresenter::~FolderPresenter() { stopFolderChromeDisplayLink(); }

// ---- Opening ----

void FolderPresenter::openFolder(const LauchpadItem& folder, std::optional<QRectF> sourceFrame)
{
    // A second open while a folder is shown or closing is ignored, and so is an item whose content
    // is not a folder.
    if (m_isShowingFolder || m_isClosingFolderView || !std::holds_alternative<LauchpadItem::Folder>(folder.content()))
        return;
    m_host.warmFolderPresentationLayoutOnce();
    m_host.prewarmFolderAssets(folder);

    // The fade's completion and the focus callback both capture this token. A close or another
    // open raises it, so they do nothing afterwards. For example, an open sets 1 and a close
    // during the fade sets 2, so the completion carrying 1 returns early in
    // finishFolderOpenChromeFade.
    const int token = ++m_folderPresentationToken;
    presentFolder(folder, sourceFrame, false);
    // All four root chrome views fade to 0, the page dots included.
    std::vector<FolderChromeOpacityTarget> targets;
    for (QGraphicsObject* view : rootChromeViews())
        targets.push_back(fadeTarget(view, 0));
    // The QPointer turns null if the presenter is destroyed, so every deferred callback checks it
    // before touching members.
    QPointer<FolderPresenter> weak(this);
    playFolderChromeFade({++m_folderChromeAnimationID, token, std::move(targets), chromeFadeOutDuration,
                          FolderChromeDisplayLinkEasing::easeOut, std::nullopt, [weak, token] {
                              if (weak)
                                  weak->finishFolderOpenChromeFade(token);
                          }});

    // Once focus has reached the grid, the first item is selected, but only if the same
    // presentation is still current and the folder page has items.
    m_host.focusCollectionViewAsync([weak, token] {
        if (weak && weak->m_folderPresentationToken == token && !weak->m_host.itemsShown().empty())
            weak->m_host.selectItem(0);
    });
}

void FolderPresenter::presentFolder(const LauchpadItem& folder, std::optional<QRectF> sourceFrame,
                                            bool pagesAsStored)
{
    // The flags, the folder and its page entries are set before any host call, so code reached
    // from those calls already sees a folder shown. The root page index is backed up before
    // showPages replaces the root pages with the folder's.
    m_isClosingFolderView = false;
    m_isShowingFolder = true;
    m_activeFolder = folder;
    m_activeFolderPages = std::get<LauchpadItem::Folder>(folder.content()).pages;
    m_rootPageIndexBackup = m_host.shownPageIndex();
    m_host.forgetDropMarkers();

    // Without a frame, the folder is searched only among the items of the root page on screen
    // (section 0). If it lives on another page, the overlay opens with no source frame.
    if (!sourceFrame) {
        const std::vector<LauchpadItem>& filteredItems = m_host.itemsShown();
        const auto found = std::find_if(filteredItems.begin(), filteredItems.end(),
                                        [&](const LauchpadItem& item) { return item.id() == folder.id(); });
        if (found != filteredItems.end())
            sourceFrame = m_host.mainCollectionView()->sceneFrameForItem({0, int(found - filteredItems.begin())});
    }
    FolderContainerViewController* overlay = m_host.folderContainerViewController();
    // Raising the overlay's own animation token makes any overlay animation still playing stale.
    const int overlayToken = ++overlay->animationToken;
    overlay->titleLabel()->setText(displayedFolderTitle(folder));
    overlay->view()->show();
    overlay->animateOpen(sourceFrame, overlayToken);

    // The page dots move under the folder's panel.
    m_pageControlFollowsFolder = true;

    // Paginated for the folder grid once the overlay has its size.
    m_host.showPages(pagesAsStored ? storedFolderPages(folder) : m_host.paginateFolderItems(folderItems(folder)), 0);
    // The layout is computed again after the folder pages replace the root ones, so the folder
    // grid's metrics apply before the reload.
    m_host.updateGridLayout();
    m_host.folderCollectionView()->reloadData();
}

// This runs when the open's fade-out ends. A changed token or a folder no longer shown means a
// close took over, so nothing is hidden. Otherwise the chrome is hidden except the dots, which
// fade back to 1 under the folder's panel.
void FolderPresenter::finishFolderOpenChromeFade(int token)
{
    if (token != m_folderPresentationToken || !m_isShowingFolder)
        return;
    for (QGraphicsObject* view : rootChromeViews())
        if (view != m_host.pageControl())
            view->hide();
    animatePageControlOpacity(FolderChromeDisplayLinkEasing::easeOut, 1);
}

// ---- Closing ----

void FolderPresenter::closeFolder()
{
    // This differs from closeFolderForDragEnd only in that it forgets the drag first.
    if (!m_isShowingFolder || m_isClosingFolderView)
        return;
    m_host.forgetDragForFolderClose();
    closeFolderForDragEnd();
}

void FolderPresenter::closeFolderForDragEnd()
{
    if (!m_isShowingFolder || m_isClosingFolderView)
        return;
    // The closing flag blocks another open or close until the fade-in's completion clears it.
    m_isClosingFolderView = true;
    const int token = ++m_folderPresentationToken;
    std::optional<QString> folderID;
    if (m_activeFolder) {
        folderID = m_activeFolder->id();
        // The write-back must come before the reset and the reload. It reads m_activeFolderPages
        // and the host's pageList, which still holds the folder's pages at this point.
        syncFolderPages(*m_activeFolder);
    }

    m_isShowingFolder = false;
    m_activeFolder.reset();
    m_activeFolderPages.clear();

    m_pageControlFollowsFolder = false;
    // The root pages come back at the backed-up index. The layout and reload follow so that the
    // folder cell's frame is current for the close target.
    m_host.reloadPagesFromManager(m_rootPageIndexBackup);
    m_host.layoutSubtreeIfNeeded();
    m_host.updateGridLayout();
    m_host.mainCollectionView()->invalidateLayout();
    m_host.mainCollectionView()->reloadData();

    QPointer<FolderPresenter> weak(this);
    // If the folder is still among the items of the root page shown, the close is queued on the
    // main queue. It then runs after the reloaded grid has laid out, and the overlay shrinks into
    // that cell. Otherwise the overlay closes without a target.
    if (folderID) {
        const std::vector<LauchpadItem>& filteredItems = m_host.itemsShown();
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
    // The chrome reappears at opacity 0 while the dots fade out. After the overlay finishes, the
    // chrome fades in and the closing flag clears; each step checks the token.
    showRootChromeTransparent();
    animatePageControlOpacity(FolderChromeDisplayLinkEasing::easeIn, 0);
    FolderContainerViewController* overlay = m_host.folderContainerViewController();
    overlay->animateClose(std::nullopt, ++overlay->animationToken, [weak, token] {
        if (weak && weak->m_folderPresentationToken == token)
            weak->fadeInRootChrome([weak, token] {
                if (weak && weak->m_folderPresentationToken == token)
                    weak->m_isClosingFolderView = false;
            });
    });
}

// A call queued before another open or close finds a changed token and is dropped. The cell frame
// is read only now, after the grid has laid out.
void FolderPresenter::animateFolderCloseToCell(int token, int index)
{
    if (token != m_folderPresentationToken)
        return;
    const std::optional<QRectF> targetFrame = m_host.mainCollectionView()->sceneFrameForItem({0, index});
    showRootChromeTransparent();
    animatePageControlOpacity(FolderChromeDisplayLinkEasing::easeIn, 0);
    FolderContainerViewController* overlay = m_host.folderContainerViewController();
    QPointer<FolderPresenter> weak(this);
    overlay->animateClose(targetFrame, ++overlay->animationToken, [weak, token, index] {
        if (!weak || weak->m_folderPresentationToken != token)
            return;
        weak->fadeInRootChrome([weak, token] {
            if (weak && weak->m_folderPresentationToken == token)
                weak->m_isClosingFolderView = false;
        });
        // Selecting the cell after the overlay shrinks leaves the selection on the folder that
        // just closed.
        weak->m_host.selectItem(index);
    });
}

// The token is not raised here. An open fade's completion still arriving finds m_isShowingFolder
// false and hides nothing.
void FolderPresenter::dismissFolderViewWhileDragging()
{
    m_isClosingFolderView = false;
    m_isShowingFolder = false;
    m_activeFolder.reset();
    m_activeFolderPages.clear();
    // The chrome may have faded out with a folder opened by a click: it comes back whole, at once.
    for (QGraphicsObject* item : rootChromeViews()) {
        if (item != m_host.pageControl())
            item->show();
        // All four views go to opacity 1, but only the views other than the dots are shown here.
        // The dots' visibility is left to other code.
        item->setOpacity(1);
    }
    FolderContainerViewController* overlay = m_host.folderContainerViewController();
    // There is no completion. Raising the overlay token cancels any overlay animation still
    // playing.
    overlay->animateClose(std::nullopt, ++overlay->animationToken, {});
    m_pageControlFollowsFolder = false;
    m_host.placePageControl();
    // The root page shown before the folder opened comes back.
    m_host.shownPages().setPageIndex(m_rootPageIndexBackup);
    m_host.reloadPagesFromManager(m_rootPageIndexBackup);
}

// ---- Keeping the open folder in step with the store ----

void FolderPresenter::refreshOpenFolder()
{
    if (!m_isShowingFolder || !m_activeFolder)
        return;
    // The folder is looked up by id among the root pages of the shown layout. If it is missing or
    // no longer a folder, closeFolder runs, and that writes back through syncFolderPages.
    const LauchpadItem* found = quill::findRootPageItem(m_host.shownLayout().read(), m_activeFolder->id());
    if (!found || !std::holds_alternative<LauchpadItem::Folder>(found->content())) {
        closeFolder();
        return;
    }
    const LauchpadItem fresh = *found;
    // Only what changed is shown anew: the grid when the folder's items did, the title field when its title did
    // (a title being typed is left alone otherwise).
    const bool itemsChanged = folderItems(fresh) != flattenPages(m_host.pageList());
    const bool titleChanged = fresh.title() != m_activeFolder->title();
    m_activeFolder = fresh;
    m_activeFolderPages = std::get<LauchpadItem::Folder>(fresh.content()).pages;
    if (titleChanged)
        m_host.folderContainerViewController()->titleLabel()->setText(displayedFolderTitle(fresh));
    if (!itemsChanged)
        return;
    const auto selected = m_host.selectedItemID();
    PageList pages = m_host.paginateFolderItems(folderItems(fresh));
    // The page index shown is kept, clamped against the new page count in case the folder lost
    // pages. The selection is then restored by id after the reload.
    const int index = clampPageIndex(m_host.shownPageIndex(), pages.size());
    m_host.showPages(std::move(pages), index);
    m_host.reloadCollectionViewKeepingSelection(selected);
}

// ---- Writing back and renaming ----

void FolderPresenter::syncFolderPages(const LauchpadItem& folder, const std::optional<PageList>& folderPages)
{
    // With no pages given, the host's pages are repaginated. The merged page entries are stored
    // before the commit, because the commit's lambda reads m_activeFolderPages by reference.
    const PageList shown = folderPages ? *folderPages : m_host.repaginateFolderPages(m_host.pageList());
    m_activeFolderPages = folderPageEntries(folder.id(), m_activeFolderPages, shown);
    m_host.shownLayout().commit([&](const std::vector<LauchpadItem>& rootPages) {
        return rootPagesWritingFolder(rootPages, folder, m_activeFolderPages);
    });
}

void FolderPresenter::renameFolder(const QString& folderID, const QString& title)
{
    // The store is changed only through a commit that rewrites the root pages.
    m_host.shownLayout().commit([&](const std::vector<LauchpadItem>& rootPages) {
        return rootPagesRenamingFolder(rootPages, folderID, title);
    });
}

void FolderPresenter::renameFolderOnEndEditing()
{
    if (!m_activeFolder)
        return;
    QLineEdit* field = m_host.folderContainerViewController()->titleLabel();
    // folderTitleEdit compares the stored title with the field's text and picks one of the three
    // cases below.
    const FolderTitleEdit edit = folderTitleEdit(m_activeFolder->title(), field->text());
    switch (edit.kind) {
    case FolderTitleEdit::restore:
        field->setText(displayedFolderTitle(*m_activeFolder));
        break;
    case FolderTitleEdit::unchanged:
        break;
    case FolderTitleEdit::rename:
        renameFolder(m_activeFolder->id(), edit.title);
        // Updating the local copy keeps a later refreshOpenFolder from seeing a title change and
        // rewriting the field.
        m_activeFolder->setTitle(edit.title);
        // The field shows the title as stored (trimmed).
        field->setText(edit.title);
        break;
    }
}

void FolderPresenter::observeFolderTitleField()
{
    // Each call adds another editingFinished connection and another key filter, so this belongs to
    // a one-time setup.
    QLineEdit* field = m_host.folderContainerViewController()->titleLabel();
    // Only a click starts an edit: focus passing through the field would commit "Folder" for an untitled one.
    field->setFocusPolicy(Qt::ClickFocus);
    connect(field, &QLineEdit::editingFinished, this, &FolderPresenter::renameFolderOnEndEditing);
    QPointer<FolderPresenter> weak(this);
    // The filter is parented to the field and goes away with it. The callback only runs its action
    // while the presenter lives.
    field->installEventFilter(new TitleKeyFilter(field, [weak](int key) {
        if (weak)
            weak->handleFolderTitleKey(key);
        // Escape is the field's own (it restores the title); Return still ends the edit in the field.
        return key == Qt::Key_Escape;
    }));
}

void FolderPresenter::handleFolderTitleKey(int key)
{
    // On Escape the text is restored before the focus leaves. The commit that the focus change
    // triggers therefore sees the restored title and not the typed one.
    if (key == Qt::Key_Escape)
        m_host.folderContainerViewController()->titleLabel()->setText(m_activeFolder ? displayedFolderTitle(*m_activeFolder)
                                                                             : fallbackFolderTitle);
    // Moving the focus to the folder grid ends the edit, which commits the text the field shows.
    m_host.focusCollectionViewAsync({});
}

// ---- Chrome fades ----

void FolderPresenter::restoreRootChrome(bool bumpToken)
{
    // While a folder is shown this does nothing. Otherwise it stops any chrome fade, so no
    // completion of it runs, and puts the dots back under the grid.
    if (m_isShowingFolder)
        return;
    if (bumpToken)
        ++m_folderPresentationToken;
    m_isClosingFolderView = false;
    stopFolderChromeDisplayLink();
    m_pageControlFollowsFolder = false;
    m_host.placePageControl();
    for (QGraphicsObject* item : {static_cast<QGraphicsObject*>(m_host.searchFieldContainer()),
                                  static_cast<QGraphicsObject*>(m_host.menuButtonContainer()),
                                  m_host.mainCollectionContainer()})
        item->show();
    for (QGraphicsObject* item : {static_cast<QGraphicsObject*>(m_host.searchFieldContainer()),
                                  static_cast<QGraphicsObject*>(m_host.menuButtonContainer()),
                                  m_host.mainCollectionContainer(), static_cast<QGraphicsObject*>(m_host.pageControl())})
        item->setOpacity(1);
    // The overlay is reset only if it was already built, so a restore never builds it.
    if (FolderContainerViewController* overlay = m_host.loadedFolderContainerViewController())
        overlay->resetPresentation();
}

QList<QGraphicsObject*> FolderPresenter::rootChromeViews()
{
    // Callers compare each entry with pageControl() so that the dots are treated apart from the
    // other views.
    return {m_host.searchFieldContainer(), m_host.menuButtonContainer(), m_host.mainCollectionContainer(), m_host.pageControl()};
}

void FolderPresenter::showRootChromeTransparent()
{
    // The dots are left out because animatePageControlOpacity fades them on their own.
    for (QGraphicsObject* view : rootChromeViews()) {
        if (view == m_host.pageControl())
            continue;
        view->show();
        view->setOpacity(0);
    }
}

void FolderPresenter::animatePageControlOpacity(FolderChromeDisplayLinkEasing easing, qreal target)
{
    PageIndicatorView* dots = m_host.pageControl();
    // Hidden dots get no fade at all. Any other fade playing is also kept.
    if (!dots->isVisible())
        return;
    // The fade carries the current presentation token without raising it. Because there is a
    // single display link, starting it stops whatever chrome fade was playing.
    playFolderChromeFade({++m_folderChromeAnimationID, m_folderPresentationToken, {fadeTarget(dots, target)},
                          pageControlFadeDuration, easing, std::nullopt, {}});
}

void FolderPresenter::fadeInRootChrome(std::function<void()> completion)
{
    std::vector<FolderChromeOpacityTarget> targets;
    for (QGraphicsObject* view : rootChromeViews()) {
        // The views other than the dots are shown before fading in, and all four fade towards 1.
        if (view != m_host.pageControl())
            view->show();
        targets.push_back(fadeTarget(view, 1));
    }
    playFolderChromeFade({++m_folderChromeAnimationID, m_folderPresentationToken, std::move(targets),
                          chromeFadeInDuration, FolderChromeDisplayLinkEasing::easeIn, std::nullopt,
                          std::move(completion)});
}

void FolderPresenter::playFolderChromeFade(FolderChromeDisplayLinkAnimation fade)
{
    // Progress is measured in seconds, from 0 to fade.duration. Applying 0 at once sets the start
    // values before the first tick.
    applyFolderChromeProgress(fade, 0);
    const int id = fade.animationID;
    const int token = fade.presentationToken;
    // A copy is kept because the fade is moved into the link. If the link cannot start, the copy
    // jumps to its end state and runs its completion, provided it is still the current fade and
    // presentation.
    FolderChromeDisplayLinkAnimation copy = fade;
    if (startFolderChromeDisplayLink(std::move(fade)))
        return;
    stopFolderChromeDisplayLink();
    if (id != m_folderChromeAnimationID || token != m_folderPresentationToken)
        return;
    applyFolderChromeProgress(copy, copy.duration);
    if (copy.completion)
        copy.completion();
}

bool FolderPresenter::startFolderChromeDisplayLink(FolderChromeDisplayLinkAnimation fade)
{
    // Starting stops the previous fade, so its completion never runs.
    stopFolderChromeDisplayLink();
    m_folderChromeDisplayLinkAnimation = std::move(fade);
    if (m_folderChromeDisplayLink.start([this](const DisplayLinkOutputTime&) { folderChromeDisplayLinkTick(); }))
        return true;
    stopFolderChromeDisplayLink();
    return false;
}

void FolderPresenter::folderChromeDisplayLinkTick()
{
    // Each tick checks the fade's id and token. If a newer fade or presentation exists, the link
    // stops without running the completion.
    if (!m_folderChromeDisplayLink.exists() || !m_folderChromeDisplayLinkAnimation)
        return;
    FolderChromeDisplayLinkAnimation& fade = *m_folderChromeDisplayLinkAnimation;
    if (fade.animationID != m_folderChromeAnimationID || fade.presentationToken != m_folderPresentationToken) {
        stopFolderChromeDisplayLink();
        return;
    }
    const double now = mediaTime();
    // Timing starts at the first tick. For example, with a duration of 0.3, a first tick at 10.0
    // and a tick at 10.15 apply 0.15. A tick at 10.31 applies exactly 0.3 and finishes.
    if (!fade.startTime)
        fade.startTime = now;
    const double elapsed = std::max(0.0, now - *fade.startTime);
    applyFolderChromeProgress(fade, elapsed);
    if (elapsed < fade.duration)
        return;
    // The fade is moved out before the stop, because the stop resets the optional that `fade`
    // refers to. The completion runs after the link has stopped, so it can start a new fade.
    FolderChromeDisplayLinkAnimation finished = std::move(fade);
    stopFolderChromeDisplayLink();
    applyFolderChromeProgress(finished, finished.duration);
    if (finished.completion)
        finished.completion();
}

void FolderPresenter::stopFolderChromeDisplayLink()
{
    m_folderChromeDisplayLink.stop();
    m_folderChromeDisplayLinkAnimation.reset();
}

} // namespace quill
