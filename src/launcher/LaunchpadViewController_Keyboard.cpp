// Keys, clicks and the keyboard selection: typing searches, Escape backs out one level at a time, the arrow keys
// move the selection and turn the page at its ends, Return opens the selected item, Option shows the edit mode,
// a click on no item closes the folder or the launcher.

#include "launcher/LaunchpadViewController.h"

#include "launcher/KeyboardNavigation.h"
#include "launcher/SearchText.h"
#include "views/FolderContainerViewController.h"
#include "views/LaunchpadItemCell.h"
#include "views/PageIndicatorView.h"
#include "views/SearchFieldContainerView.h"
#include "views/SymbolImageView.h"

#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsView>
#include <QKeyEvent>
#include <QLineEdit>

namespace quill {

// Wires four things to their handlers: clicks the scene passes on, the search field's edits and
// Return, the menu button, and the page dots. Each call adds another set of Qt connections.
void LaunchpadViewController::connectInputHandlers()
{
    view()->setPassOnHandler([this](QGraphicsSceneMouseEvent* event) { handleMouseDown(event->scenePos()); });
    // Only the user's edits search: text set by code (typing into an unfocused launcher, Escape) schedules its
    // own search.
    connect(searchField(), &QLineEdit::textEdited, this, [this](const QString& text) { scheduleSearch(text); });
    // Return schedules a search for the field's text, except while a folder is shown.
    connect(searchField(), &QLineEdit::returnPressed, this, [this] {
        if (!isShowingFolder())
            scheduleSearch(searchField()->text());
    });
    menuButton()->setOnClicked([this] { menuButtonClicked(); });
    connect(pageControl(), &PageIndicatorView::triggered, this, [this] { pageControlChanged(); });
}

// ---- Keys ----

bool LaunchpadViewController::isLauncherKeyReceiver(const QObject* receiver) const
{
    // A key reaches the application's filter at the launcher's view, again at its scene and again at the search
    // field the scene forwards it to: it is acted on once, at the view.
    const auto* window = qobject_cast<const QGraphicsView*>(receiver);
    // The receiver must be a QGraphicsView on the launcher's own scene, and that scene must exist.
    // Any other receiver gives false.
    return window && m_view && window->scene() && window->scene() == m_view->scene();
}

bool LaunchpadViewController::handleKeyDown(QObject* receiver, QKeyEvent* event)
{
    if (!isLauncherKeyReceiver(receiver))
        return false;
    // Navigation keys come first. Only a key they decline is tried as typed text.
    return handleNavigationKey(event) || handleTypedKey(event);
}

bool LaunchpadViewController::isEditingFolderTitle()
{
    // True only while a folder is shown and its title label has focus.
    return isShowingFolder() && folderContainerViewController()->titleLabel()->hasFocus();
}

bool LaunchpadViewController::handleTypedKey(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        // The folder's title field takes its own Escape (it ends the rename).
        if (isEditingFolderTitle())
            return false;
        // An auto-repeated Escape is consumed without acting, so holding the key backs out one
        // level only.
        if (!event->isAutoRepeat())
            handleEscapeKey();
        return true;
    }
    // Once the field has focus it receives keys itself. With no scene, or while the folder title
    // is being edited, keys are left alone.
    if (searchField()->hasFocus() || !m_view->scene() || isEditingFolderTitle())
        return false;
    const QString characters = event->text();
    // Only the first character is checked. An empty text, as from a bare modifier, is declined.
    if (characters.isEmpty() || containsNonSearchableCharacter(characters.left(1)))
        return false;
    makeSearchFieldFirstResponder();
    QLineEdit* field = searchField();
    // Appended here because the key was caught before the field got it. setText does not emit
    // textEdited, so the search is scheduled by hand below.
    field->setText(field->text() + characters);
    // Inside a folder the text is kept but no search is scheduled.
    if (!isShowingFolder())
        scheduleSearch(field->text());
    return true;
}

void LaunchpadViewController::escapeKeyPressed()
{
    handleEscapeKey();
}

void LaunchpadViewController::handleEscapeKey()
{
    // Escape does nothing while a folder is closing.
    if (isClosingFolderView())
        return;
    // Each press backs out one level, in this order: an open folder, then non-blank search text,
    // then the launcher window.
    if (isShowingFolder()) {
        closeFolder();
        return;
    }
    // Whitespace-only text counts as empty. It falls through to closing the launcher and is not
    // cleared.
    if (!trimmedSearchText(searchField()->text()).isEmpty()) {
        searchField()->setText(QString());
        scheduleSearch(QString());
        makeSearchFieldFirstResponder();
        return;
    }
    hideLauncherWindow();
}

// Two paths. When the grid has scene focus, it takes activation and left/right (all four arrows
// inside a folder) and declines up/down on the main grid. Otherwise shouldHandleNavigationKey
// gates the same keys.
bool LaunchpadViewController::handleNavigationKey(QKeyEvent* event)
{
    const int key = event->key();
    const auto direction = navigationDirectionForKey(key);
    QGraphicsScene* scene = m_view->scene();
    LaunchpadCollectionView* grid = currentCollectionView();
    if (scene && scene->focusItem() == grid) {
        if (isActivationKey(key)) {
            activateSelectedItem();
            return true;
        }
        if (direction == NavigationDirection::left || direction == NavigationDirection::right ||
            (direction && isShowingFolder())) {
            moveSelection(*direction);
            return true;
        }
        // The main grid ignores plain up and down, so the selection stays.
        if (direction)
            return false;
    }
    if (!shouldHandleNavigationKey(event))
        return false;
    if (isActivationKey(key)) {
        activateSelectedItem();
        return true;
    }
    if (direction) {
        moveSelection(*direction);
        return true;
    }
    return false;
}

bool LaunchpadViewController::shouldHandleNavigationKey(QKeyEvent* event)
{
    // With no items, or while an item is dragged, keys pass through.
    if (filteredItems.empty() || isDraggingItem())
        return false;
    // Keys with Control, Alt or Meta held are declined. Shift alone does not stop navigation.
    if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    // With no scene, or no view on it, the title check is skipped and the key is handled.
    if (!m_view->scene() || m_view->scene()->views().isEmpty())
        return true;
    return !isEditingFolderTitle();
}

void LaunchpadViewController::activateSelectedItem()
{
    // Only the first selected item is activated, as a keyboard activation, so a folder opens at
    // once instead of after the click delay.
    const QList<IndexPath> selected = currentCollectionView()->selectedIndexPaths();
    if (!selected.isEmpty())
        activateItem(selected.constFirst().item, true);
}

// Main-grid columns come from the settings. A folder's columns are recomputed from its current
// bounds, with the icon estimate floored at grid::smallestIcon.
int LaunchpadViewController::navigationColumnCount()
{
    if (!isShowingFolder())
        return settingsGridSize().columns;
    const QSizeF bounds = folderCollectionView()->size();
    const qreal icon = std::max(grid::smallestIcon, folderIconEstimate(bounds, settingsGridSize()));
    return folderGridSize(icon, bounds).columns;
}

void LaunchpadViewController::moveSelection(NavigationDirection direction)
{
    if (filteredItems.empty())
        return;
    const QList<IndexPath> selected = currentCollectionView()->selectedIndexPaths();
    // With nothing selected, nullopt is passed and selectionMove decides where to start.
    const std::optional<int> current = selected.isEmpty() ? std::nullopt : std::optional(selected.constFirst().item);
    const SelectionMove move = selectionMove(direction, current, int(filteredItems.size()), navigationColumnCount(),
                                             int(currentPages().size()));
    switch (move.kind) {
    case SelectionMove::none:
        return;
    case SelectionMove::select:
        selectItem(move.index);
        return;
    case SelectionMove::changePage:
        // Moving forward lands on the new page's first item, backward on its last.
        changePageAndSelect(move.pageDelta, move.pageDelta > 0);
        return;
    }
}

void LaunchpadViewController::changePageAndSelect(int delta, bool selectFirst)
{
    const int current = currentPageIndexForMode();
    const int target = current + delta;
    // A target past either end, or the page already shown, is ignored.
    if (target < 0 || std::size_t(target) >= currentPages().size() || target == current)
        return;
    // If the page motion refuses the change, the selection is left as it was.
    if (!m_pageMotion->performPageChange(target, target > current ? +1 : -1, 0, PageMotion::pageTransitionMaxDuration))
        return;
    // For example, 12 visible items give index 11, and an empty page gives 0.
    const int index = selectFirst ? 0 : std::max(0, int(visiblePageItems().size()) - 1);
    QPointer<LaunchpadViewController> weak(this);
    // Deferred to the main queue, and dropped if the controller is gone by then.
    DispatchQueue::main().async([weak, index] {
        if (weak)
            weak->selectItem(index);
    });
}

void LaunchpadViewController::selectItem(int index)
{
    if (index < 0 || std::size_t(index) >= filteredItems.size())
        return;
    // The flag is up while the grid changes its selection and is cleared on the next main-queue
    // turn.
    isKeyboardSelection = true;
    LaunchpadCollectionView* grid = currentCollectionView();
    grid->deselectAll();
    // Items are addressed in section 0, the only section iconForCell accepts.
    grid->selectItem({0, index});
    QPointer<LaunchpadViewController> weak(this);
    DispatchQueue::main().async([weak] {
        if (weak)
            weak->isKeyboardSelection = false;
    });
}

// Focus is set on a later main-queue turn, and only if the grid is still current and in a scene.
// The completion runs only in that case, and never otherwise.
void LaunchpadViewController::focusCollectionViewAsync(LaunchpadCollectionView* grid, std::function<void()> completion)
{
    QPointer<LaunchpadViewController> weak(this);
    QPointer<LaunchpadCollectionView> weakGrid(grid);
    DispatchQueue::main().async([weak, weakGrid, completion = std::move(completion)] {
        if (!weak || !weakGrid || weakGrid != weak->currentCollectionView() || !weakGrid->scene())
            return;
        if (weakGrid->scene()->focusItem() != weakGrid)
            weakGrid->setFocus();
        if (completion)
            completion();
    });
}

// ---- Option and the cells' menu button ----

bool LaunchpadViewController::handleModifierFlags(QKeyEvent* event)
{
    // The option key held starts wiggling. Any other key event while wiggling stops it. Always
    // returns false, so the event still reaches its other handlers.
    if (optionKeyIsDown(event->key(), event->type(), event->modifiers())) {
        startWiggle();
    } else if (isWiggleActive) {
        isWiggleActive = false;
        setVisibleCellsWiggling(false);
    }
    return false;
}

// ---- Clicks that no item took ----

void LaunchpadViewController::handleMouseDown(QPointF scenePos)
{
    // Inside a folder, a click outside its content panel, or with no panel, closes the folder. A
    // click inside only refocuses the search field.
    if (isShowingFolder()) {
        const QGraphicsObject* panel = folderContainerViewController()->contentMaskView();
        if (!panel || !panel->sceneBoundingRect().contains(scenePos)) {
            closeFolder();
            return;
        }
        focusSearchField();
        return;
    }
    const auto contains = [&](const QGraphicsItem* item) { return item->sceneBoundingRect().contains(scenePos); };
    // The search field, the menu button, the main grid's container and the page dots (only while
    // visible) count as chrome.
    const bool onChrome = contains(searchFieldContainer()) || contains(menuButtonContainer()) ||
        (pageControl()->isVisible() && contains(pageControl())) || contains(mainCollectionContainer());
    if (!onChrome) {
        // A click on anything else closes the launcher.
        hideLauncherWindow();
        return;
    }
    focusSearchField();
}

} // namespace quill
