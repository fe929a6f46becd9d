#pragma once

// The folder presenter: opening a folder over the grid with the chrome fading out, keeping it in step with the
// store, writing its pages back, renaming it, and closing it into its icon with the chrome fading back in. It owns
// whether a folder is shown or closing, the folder shown and its page entries, the root page to come back to, the
// presentation token and the chrome fade's display link. The launcher answers through `FolderPresenterHost`: its
// grids and chrome, the pages shown, reloads and the shown layout.
//
// Every opening and closing raises the presentation token; each deferred step carries the value it was made with
// and does nothing once it changed, so a closing that starts while the opening still plays takes over cleanly
// (and the other way round). Everything runs on the main thread.

#include "launcher/FolderChromeFade.h"
#include "launcher/MainQueueWork.h"
#include "launcher/PageModel.h"
#include "launcher/ShownPages.h"

#include "model/LauchpadItem.h"

#include <QList>
#include <QObject>
#include <QRectF>

#include <functional>
#include <optional>
#include <vector>

class QGraphicsObject;

namespace quill {

class FolderContainerViewController;
class LaunchpadCollectionView;
class PageIndicatorView;
class SearchFieldContainerView;
class ShownLayout;

class FolderPresenterHost {
public:
    virtual ~FolderPresenterHost() = default;
    // The grids, the folder's overlay and the root chrome.
    virtual LaunchpadCollectionView* mainCollectionView() = 0;
    virtual LaunchpadCollectionView* folderCollectionView() = 0;
    virtual FolderContainerViewController* folderContainerViewController() = 0;
    // The folder's overlay if it has been built (it is built on first use), else null: nothing of it shows yet.
    virtual FolderContainerViewController* loadedFolderContainerViewController() = 0;
    virtual SearchFieldContainerView* searchFieldContainer() = 0;
    virtual SearchFieldContainerView* menuButtonContainer() = 0;
    virtual QGraphicsObject* mainCollectionContainer() = 0;
    virtual PageIndicatorView* pageControl() = 0;
    // Places the page dots under the grid or under the folder's panel, as `pageControlFollowsFolder` says.
    virtual void placePageControl() = 0;
    // The pages shown, the index shown among them and the items of the page on screen; changed only through
    // the edits of `shownPages()`.
    virtual const PageList& pageList() const = 0;
    virtual const std::vector<LauchpadItem>& itemsShown() const = 0;
    virtual int shownPageIndex() const = 0;
    virtual ShownPages& shownPages() = 0;
    // Shows `pages` at `index` of the current grid: the page's items and the page dots, without drawing the grid.
    virtual void showPages(PageList pages, int index) = 0;
    virtual PageList paginateFolderItems(const std::vector<LauchpadItem>& items) = 0;
    virtual PageList repaginateFolderPages(const PageList& folderPages) = 0;
    virtual void reloadPagesFromManager(std::optional<int> preferredPageIndex) = 0;
    virtual void reloadCollectionViewKeepingSelection(const std::optional<QString>& itemID) = 0;
    virtual void layoutSubtreeIfNeeded() = 0;
    virtual void updateGridLayout() = 0;
    virtual std::optional<QString> selectedItemID() const = 0;
    virtual void selectItem(int index) = 0;
    virtual void focusCollectionViewAsync(std::function<void()> completion) = 0;
    virtual ShownLayout& shownLayout() = 0;
    // Lays the folder view out once and draws the folder's icons ahead of its opening.
    virtual void warmFolderPresentationLayoutOnce() = 0;
    virtual void prewarmFolderAssets(const LauchpadItem& folder) = 0;
    // A folder opens or closes: the drop markers of a drag (and, on closing, the drag's item) are forgotten.
    virtual void forgetDropMarkers() = 0;
    virtual void forgetDragForFolderClose() = 0;
};

class FolderPresenter : public QObject {
    Q_OBJECT

public:
    explicit FolderPresenter(FolderPresenterHost& host, QObject* parent = nullptr);
    ~FolderPresenter() override;

    bool isShowingFolder() const { return m_isShowingFolder; }
    bool isClosingFolderView() const { return m_isClosingFolderView; }
    const std::optional<LauchpadItem>& activeFolder() const { return m_activeFolder; }
    // The root page shown when the folder opened; it comes back when the folder closes.
    int rootPageIndexBackup() const { return m_rootPageIndexBackup; }
    // Raised by every opening and closing (and a restore of the root chrome that asks for it).
    int folderPresentationToken() const { return m_folderPresentationToken; }
    // Which set of constraints places the page dots: under the grid, or under the open folder's panel.
    bool pageControlFollowsFolder() const { return m_pageControlFollowsFolder; }

    // Fades the root chrome out, grows the folder's overlay out of its icon (`sourceFrame` in scene coordinates;
    // none: looked up on the page shown) and shows the folder's pages. Nothing for an item that is no folder,
    // while a folder is shown or while one closes.
    void openFolder(const LauchpadItem& folder, std::optional<QRectF> sourceFrame = std::nullopt);
    // What every opening of a folder does besides the chrome: the overlay grows out of `sourceFrame` (none: the
    // folder's icon on the page shown) and the folder grid shows the folder's pages, as stored or paginated anew.
    void presentFolder(const LauchpadItem& folder, std::optional<QRectF> sourceFrame, bool pagesAsStored);
    // Writes the folder back, shows the root page shown before it opened, shrinks the overlay into the folder's
    // icon when it is on that page (else closes it without a target) and fades the chrome back in. An item drag
    // running under the folder is forgotten first.
    void closeFolder();
    // The same for the drag session ending a drag, which has let go of the drag itself: nothing calls back into it.
    void closeFolderForDragEnd();
    // Takes the folder view away at once, without writing the folder, and shows the root grid's chrome again.
    void dismissFolderViewWhileDragging();
    // After the store changed while a folder is shown: shows the folder's fresh content, or closes it when it is
    // gone or no longer a folder.
    void refreshOpenFolder();
    // Writes `folderPages` (none: the pages shown, repaginated) into the store as the folder's pages and saves
    // later; an emptied folder is removed. Only a folder with that id is written.
    void syncFolderPages(const LauchpadItem& folder, const std::optional<PageList>& folderPages = std::nullopt);
    // Gives the folder with this id a new title in the store and saves later.
    void renameFolder(const QString& folderID, const QString& title);
    // The end of an edit of the overlay's title field: a blank text shows the title again, a new one renames.
    void renameFolderOnEndEditing();
    // Makes the overlay's title field commit on the end of an edit and hand Escape and Return over.
    void observeFolderTitleField();
    // With no folder shown: the root chrome shows whole and the overlay rests, with the token raised if asked.
    void restoreRootChrome(bool bumpToken);
    void stopFolderChromeDisplayLink();

private:
    void handleFolderTitleKey(int key);
    void finishFolderOpenChromeFade(int token);
    void animateFolderCloseToCell(int token, int index);
    QList<QGraphicsObject*> rootChromeViews();
    void showRootChromeTransparent();
    void animatePageControlOpacity(FolderChromeDisplayLinkEasing easing, qreal target);
    void fadeInRootChrome(std::function<void()> completion);
    // Plays `fade` (progress 0 at once); when the link cannot run, a current fade ends at once.
    void playFolderChromeFade(FolderChromeDisplayLinkAnimation fade);
    bool startFolderChromeDisplayLink(FolderChromeDisplayLinkAnimation fade);
    void folderChromeDisplayLinkTick();

    FolderPresenterHost& m_host;
    bool m_isShowingFolder = false;
    bool m_isClosingFolderView = false;
    std::optional<LauchpadItem> m_activeFolder;
    // The shown folder's page entries, whose ids and titles its pages keep when written back.
    std::vector<LauchpadItem> m_activeFolderPages;
    int m_folderPresentationToken = 0;
    int m_rootPageIndexBackup = 0;
    bool m_pageControlFollowsFolder = false;
    AnimationLink m_folderChromeDisplayLink{this};
    std::optional<FolderChromeDisplayLinkAnimation> m_folderChromeDisplayLinkAnimation;
    int m_folderChromeAnimationID = 0;
};

} // namespace quill
