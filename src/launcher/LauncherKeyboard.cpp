/*
 * Turns key events into launcher actions through three monitors that startMonitors installs: one
 * watches the modifier keys for Option, one acts on key presses, and one fires when the keyboard
 * comes back to the application. A press delivered to the launcher's view goes first to
 * handleNavigationKey (arrows and Return on the grid), then to handleTypedKey (Escape and
 * type-to-search), and the first one that consumes it wins. An arrow asks selectionMove for a
 * plan, then either selects an item or turns the page through PageMotion and selects on a later
 * main-queue turn. m_optionHeld is shared by the modifier monitor and keyboardReturned.
 */
#include "launcher/LauncherKeyboard.h"

#include "launcher/FolderPresenter.h"
#include "launcher/KeyboardNavigation.h"
#include "launcher/PageMotion.h"
#include "launcher/SearchText.h"
#include "platform/Dispatch.h"
#include "platform/ui/KeyboardReturnMonitor.h"
#include "platform/ui/LocalEventMonitor.h"
#include "views/FolderContainerViewController.h"
#include "views/LaunchpadCollectionView.h"

#include <QGraphicsScene>
#include <QGraphicsView>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>

namespace quill {

LauncherKeyboard::LauncherKeyboard(LauncherKeyboardHost& host, FolderPresenter& folders, PageMotion& pageMotion)
    : m_host(host), m_folders(folders), m_pageMotion(pageMotion)
{
}

LauncherKeyboard::~LauncherKeyboard() = default;

// ---- The monitors ----

void LauncherKeyboard::startMonitors()
{
    // Each monitor is made only when absent, so a second startMonitors installs nothing twice.
    if (!m_modifierEventMonitor) {
        // The monitor's closure can outlive this object; the QPointer goes null when it is
        // destroyed, and the callback then does nothing.
        QPointer<LauncherKeyboard> weak(this);
        m_modifierEventMonitor =
            LocalEventMonitor::add({QEvent::KeyPress, QEvent::KeyRelease}, [weak](QObject*, QEvent* event) {
                const auto* key = static_cast<QKeyEvent*>(event);
                // Only these four keys reach handleModifierFlags. Pressing Shift while Option is
                // held keeps the edit mode, because a key other than Option is judged by the
                // modifiers its event carries.
                const bool modifierKey = key->key() == Qt::Key_Alt || key->key() == Qt::Key_Shift ||
                    key->key() == Qt::Key_Control || key->key() == Qt::Key_Meta;
                if (weak && modifierKey)
                    weak->handleModifierFlags(static_cast<QKeyEvent*>(event));
                // The event is never consumed, so modifier keys still reach their receivers.
                return false;
            });
    }
    if (!m_keyDownEventMonitor) {
        QPointer<LauncherKeyboard> weak(this);
        m_keyDownEventMonitor = LocalEventMonitor::add({QEvent::KeyPress}, [weak](QObject* receiver, QEvent* event) {
            // The event is consumed only when this object still exists and handleKeyDown took the
            // key.
            return weak && weak->handleKeyDown(receiver, static_cast<QKeyEvent*>(event));
        });
    }
    // This monitor is owned through a unique_ptr member, so the raw this it captures goes with it,
    // either here or in stopMonitors.
    if (!m_keyboardReturnMonitor)
        m_keyboardReturnMonitor = std::make_unique<KeyboardReturnMonitor>([this] { keyboardReturned(); });
}

void LauncherKeyboard::stopMonitors()
{
    m_modifierEventMonitor.reset();
    m_keyDownEventMonitor.reset();
    m_keyboardReturnMonitor.reset();
    // No release of Option can be seen without the monitors, so the held state is dropped here.
    // The wiggle is not stopped here.
    m_optionHeld = false;
}

// Option switches the edit mode; returns whether the event is consumed.
bool LauncherKeyboard::handleModifierFlags(QKeyEvent* event)
{
    // For example, an Option press gives true and starts the wiggle, and its release gives false
    // and stops it.
    m_optionHeld = optionKeyIsDown(event->key(), event->type(), event->modifiers());
    if (m_optionHeld)
        m_host.startWiggle();
    else
        m_host.stopWiggle();
    return false;
}

// Option may have been let go while the keyboard was elsewhere: while a global shortcut's grab held it (Option with
// its key pressed and let go before the key) or while another window had it. The keyboard's state now says.
void LauncherKeyboard::keyboardReturned()
{
    // Returns early unless Option was recorded as held and the keyboard now reports Alt up; only
    // that case ends the edit mode.
    if (!m_optionHeld || QGuiApplication::queryKeyboardModifiers().testFlag(Qt::AltModifier))
        return;
    m_optionHeld = false;
    m_host.stopWiggle();
}

// ---- Keys ----

bool LauncherKeyboard::isLauncherKeyReceiver(const QObject* receiver) const
{
    // A key reaches the application's filter at the launcher's view, again at its scene and again at the search
    // field the scene forwards it to: it is acted on once, at the view.
    const auto* window = qobject_cast<const QGraphicsView*>(receiver);
    const QGraphicsScene* scene = m_host.launcherScene();
    // A receiver that is not a QGraphicsView, or a launcher that is in no scene, lets the key pass
    // through.
    return window && scene && window->scene() == scene;
}

// The key-down monitor: navigation, then Escape and type-to-search, for keys delivered to the launcher's view;
// returns whether the event is consumed.
bool LauncherKeyboard::handleKeyDown(QObject* receiver, QKeyEvent* event)
{
    if (!isLauncherKeyReceiver(receiver))
        return false;
    // Navigation is tried first, so Return and the arrows never reach type-to-search.
    return handleNavigationKey(event) || handleTypedKey(event);
}

bool LauncherKeyboard::isEditingFolderTitle()
{
    // While a folder shows, the host must supply the container controller and its title label,
    // since both are dereferenced.
    return m_folders.isShowingFolder() && m_host.folderContainerViewController()->titleLabel()->hasFocus();
}

bool LauncherKeyboard::handleTypedKey(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        // The folder's title field takes its own Escape (it ends the rename).
        if (isEditingFolderTitle())
            return false;
        // An auto-repeated Escape is consumed but does nothing, so holding Escape backs out only
        // one level.
        if (!event->isAutoRepeat())
            handleEscapeKey();
        return true;
    }
    QLineEdit* field = m_host.searchField();
    // Typing in the focused search field is left to the field. Nothing is forwarded with no scene
    // or while a folder title is being edited.
    if (field->hasFocus() || !m_host.launcherScene() || isEditingFolderTitle())
        return false;
    const QString characters = event->text();
    // Keys with no text, such as the arrows, pass on, and only the first character is tested
    // against containsNonSearchableCharacter.
    if (characters.isEmpty() || containsNonSearchableCharacter(characters.left(1)))
        return false;
    m_host.makeSearchFieldFirstResponder();
    // Appends to what the field holds, so "sa" followed by "f" gives "saf".
    field->setText(field->text() + characters);
    // While a folder shows, the text goes into the field but no search is scheduled.
    if (!m_folders.isShowingFolder())
        m_host.scheduleSearch(field->text());
    return true;
}

void LauncherKeyboard::handleEscapeKey()
{
    // An Escape during the folder's closing does nothing, so it cannot also clear the search or
    // hide the launcher.
    if (m_folders.isClosingFolderView())
        return;
    if (m_folders.isShowingFolder()) {
        m_folders.closeFolder();
        return;
    }
    QLineEdit* field = m_host.searchField();
    // Text that trimmedSearchText empties falls through to hiding the launcher and stays in the
    // field.
    if (!trimmedSearchText(field->text()).isEmpty()) {
        field->setText(QString());
        // The emptied query is scheduled like any other, through the debounced search.
        m_host.scheduleSearch(QString());
        m_host.makeSearchFieldFirstResponder();
        return;
    }
    m_host.hideLauncherWindow();
}

// ---- The keyboard selection ----

// Arrows and Return on the grid (also while the search field is being edited).
bool LauncherKeyboard::handleNavigationKey(QKeyEvent* event)
{
    const int key = event->key();
    const auto direction = navigationDirectionForKey(key);
    QGraphicsScene* scene = m_host.launcherScene();
    LaunchpadCollectionView* grid = m_host.currentCollectionView();
    // With the grid focused, Return and left/right act on the main grid, and every arrow acts in a
    // folder, without the guards of shouldHandleNavigationKey.
    if (scene && scene->focusItem() == grid) {
        if (isActivationKey(key)) {
            activateSelectedItem();
            return true;
        }
        if (direction == NavigationDirection::left || direction == NavigationDirection::right ||
            (direction && m_folders.isShowingFolder())) {
            moveSelection(*direction);
            return true;
        }
        // The main grid ignores plain up and down, so the selection stays.
        if (direction)
            return false;
    }
    // Otherwise, for example while the search field has focus, the guards apply before Return and
    // the arrows are handled.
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

bool LauncherKeyboard::shouldHandleNavigationKey(QKeyEvent* event)
{
    // Keys pass through when there are no items, during a drag, or with Control, Option or Meta
    // held; Shift does not block them.
    if (m_host.itemsShown().empty() || m_host.isDraggingItem())
        return false;
    if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    const QGraphicsScene* scene = m_host.launcherScene();
    // With no scene or no view, keys are handled without the folder-title check.
    if (!scene || scene->views().isEmpty())
        return true;
    return !isEditingFolderTitle();
}

void LauncherKeyboard::activateSelectedItem()
{
    const QList<IndexPath> selected = m_host.currentCollectionView()->selectedIndexPaths();
    // Only the first selected index path is opened; with no selection nothing happens.
    if (!selected.isEmpty())
        m_host.activateItem(selected.constFirst().item, true);
}

int LauncherKeyboard::navigationColumnCount()
{
    // The main grid's columns come from the settings, and the folder grid's from its own size.
    if (!m_folders.isShowingFolder())
        return m_host.settingsGridSize().columns;
    const QSizeF bounds = m_host.folderCollectionView()->size();
    // The estimate is floored at grid::smallestIcon before the folder's column count is derived
    // from it.
    const qreal icon = std::max(grid::smallestIcon, folderIconEstimate(bounds, m_host.settingsGridSize()));
    return folderGridSize(icon, bounds).columns;
}

void LauncherKeyboard::moveSelection(NavigationDirection direction)
{
    const std::size_t count = m_host.itemsShown().size();
    if (count == 0)
        return;
    const QList<IndexPath> selected = m_host.currentCollectionView()->selectedIndexPaths();
    const std::optional<int> current = selected.isEmpty() ? std::nullopt : std::optional(selected.constFirst().item);
    const SelectionMove move = selectionMove(direction, current, int(count), navigationColumnCount(),
                                             int(m_host.currentPages().size()));
    switch (move.kind) {
    case SelectionMove::none:
        return;
    case SelectionMove::select:
        selectItem(move.index);
        return;
    case SelectionMove::changePage:
        // A +1 turn selects the new page's first item, and a -1 turn its last.
        changePageAndSelect(move.pageDelta, move.pageDelta > 0);
        return;
    }
}

// Turns one page and selects its first (or last) item.
void LauncherKeyboard::changePageAndSelect(int delta, bool selectFirst)
{
    const int current = m_host.currentPageIndexForMode();
    const int target = current + delta;
    // A target outside the page list, or equal to the current page, does nothing.
    if (target < 0 || std::size_t(target) >= m_host.currentPages().size() || target == current)
        return;
    // If PageMotion refuses the change, nothing is selected.
    if (!m_pageMotion.performPageChange(target, target > current ? +1 : -1, 0, PageMotion::pageTransitionMaxDuration))
        return;
    // For example, 12 visible items give index 11, and an empty page gives 0.
    const int index = selectFirst ? 0 : std::max(0, int(m_host.visiblePageItems().size()) - 1);
    QPointer<LauncherKeyboard> weak(this);
    // The selection runs on a later main-queue turn, after the page change call has returned; it
    // is skipped if this object is gone by then.
    DispatchQueue::main().async([weak, index] {
        if (weak)
            weak->selectItem(index);
    });
}

void LauncherKeyboard::selectItem(int index)
{
    // An index outside itemsShown is ignored.
    if (index < 0 || std::size_t(index) >= m_host.itemsShown().size())
        return;
    // The flag is raised before selecting, so the grid can see that the keyboard chose this
    // selection; it is cleared on the next main-queue turn.
    m_isKeyboardSelection = true;
    LaunchpadCollectionView* grid = m_host.currentCollectionView();
    grid->deselectAll();
    // The selection always goes into section 0.
    grid->selectItem({0, index});
    QPointer<LauncherKeyboard> weak(this);
    DispatchQueue::main().async([weak] {
        if (weak)
            weak->m_isKeyboardSelection = false;
    });
}

} // namespace quill
