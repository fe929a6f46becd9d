#pragma once

// The launcher's keys and the keyboard selection: typing searches, Escape backs out one level at a time (the
// folder, then the search, then the launcher), the arrow keys move the selection and turn the page at its ends,
// Return opens the selected item, and Option shows the edit mode while it is held. It owns the key monitors
// (installed while the launcher shows) and whether a selection is being made by the keyboard; the launcher
// answers through `LauncherKeyboardHost`. Where an arrow moves the selection is a plain rule (KeyboardNavigation).

#include "launcher/GridMetrics.h"
#include "launcher/PageModel.h"
#include "model/LauchpadItem.h"

#include <QObject>

#include <memory>
#include <vector>

class QGraphicsScene;
class QKeyEvent;
class QLineEdit;

namespace quill {

class FolderContainerViewController;
class FolderPresenter;
class KeyboardReturnMonitor;
class LaunchpadCollectionView;
class LocalEventMonitor;
class PageMotion;
enum class NavigationDirection;

class LauncherKeyboardHost {
public:
    virtual ~LauncherKeyboardHost() = default;
    // The scene showing the launcher's view; null while it is in none.
    virtual QGraphicsScene* launcherScene() const = 0;
    // The grid in use (the open folder's or the main one), the folder grid, and the items of the page in use.
    virtual LaunchpadCollectionView* currentCollectionView() = 0;
    virtual LaunchpadCollectionView* folderCollectionView() = 0;
    virtual FolderContainerViewController* folderContainerViewController() = 0;
    virtual const std::vector<LauchpadItem>& itemsShown() const = 0;
    // The pages in use (the search's, the open folder's or the root pages) and the index shown among them.
    virtual const PageList& currentPages() = 0;
    virtual int currentPageIndexForMode() = 0;
    virtual std::vector<LauchpadItem> visiblePageItems() = 0;
    virtual GridSize settingsGridSize() const = 0;
    virtual bool isDraggingItem() const = 0;
    virtual void activateItem(int index, bool fromKeyboard) = 0;
    virtual QLineEdit* searchField() = 0;
    virtual void scheduleSearch(const QString& text) = 0;
    virtual void makeSearchFieldFirstResponder() = 0;
    virtual void hideLauncherWindow() = 0;
    // The edit mode: the icons wiggle.
    virtual void startWiggle() = 0;
    virtual void stopWiggle() = 0;
};

class LauncherKeyboard : public QObject {
    Q_OBJECT

public:
    LauncherKeyboard(LauncherKeyboardHost& host, FolderPresenter& folders, PageMotion& pageMotion);
    ~LauncherKeyboard() override;

    // Installs the key monitors (once) while the launcher shows, and removes them when it hides.
    void startMonitors();
    void stopMonitors();
    // Escape: closes the folder, else clears the search, else hides the launcher.
    void handleEscapeKey();
    // Selects the item at `index` of the page shown in the current grid, as the keyboard does.
    void selectItem(int index);
    // True while the keyboard selects, so that the grid keeps that selection.
    bool isKeyboardSelection() const { return m_isKeyboardSelection; }

    // For tests: the monitors, read only.
    const LocalEventMonitor* modifierEventMonitor() const { return m_modifierEventMonitor.get(); }
    const LocalEventMonitor* keyDownEventMonitor() const { return m_keyDownEventMonitor.get(); }

private:
    bool handleModifierFlags(QKeyEvent* event);
    void keyboardReturned();
    bool handleKeyDown(QObject* receiver, QKeyEvent* event);
    bool isLauncherKeyReceiver(const QObject* receiver) const;
    bool handleTypedKey(QKeyEvent* event);
    bool isEditingFolderTitle();
    bool handleNavigationKey(QKeyEvent* event);
    bool shouldHandleNavigationKey(QKeyEvent* event);
    void activateSelectedItem();
    int navigationColumnCount();
    void moveSelection(NavigationDirection direction);
    void changePageAndSelect(int delta, bool selectFirst);

    LauncherKeyboardHost& m_host;
    FolderPresenter& m_folders;
    PageMotion& m_pageMotion;
    std::unique_ptr<LocalEventMonitor> m_modifierEventMonitor;
    std::unique_ptr<LocalEventMonitor> m_keyDownEventMonitor;
    std::unique_ptr<KeyboardReturnMonitor> m_keyboardReturnMonitor;
    // Whether the last modifier key the launcher saw left Option down.
    bool m_optionHeld = false;
    bool m_isKeyboardSelection = false;
};

} // namespace quill
