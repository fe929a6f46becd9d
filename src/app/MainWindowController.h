#pragma once

// The launcher window: one frameless window over the whole screen under the pointer (its full geometry, never
// the part left by panels), above the other windows, full-screen above panels and docks when the setting says so
// (both asked of the window manager, so a shown window is never re-created). Showing zooms the content in;
// closing zooms it out, closes the window and gives the focus back to the application that was in front before;
// another application coming to the front zooms it out and hides it, unless a caller holds that off; another window
// of this program (but its own menus and alerts) never keeps the keyboard from it while it is shown; the window
// manager minimising it (with an alert on it) hides it. The grid follows the window's screen and size.
//
// States: hidden; showing (zoom in); shown; closing (zoom out, then close and hand the focus back); hiding (zoom
// out, then hide). Showing during a close or a hide drops what that close or hide would have done.
// Main thread only.

#include "app/WindowAnimation.h"
#include "launcher/LaunchpadViewController.h"
#include "launcher/MainWindowControllerInterface.h"
#include "platform/Publisher.h"

#include <QGraphicsScene>
#include <QObject>

#include <memory>

class QScreen;
class QWindow;

namespace quill {

class ConfigurationManager;
class LauchpadItemManager;
class LaunchpadWindow;
struct RunningApplication;

class MainWindowController : public QObject, public MainWindowControllerInterface {
    Q_OBJECT

public:
    // Builds the view controller and the hidden window on the screen under the pointer. Needs a screen.
    MainWindowController(LauchpadItemManager& itemManager, ConfigurationManager& configManager,
                         QObject* parent = nullptr);
    ~MainWindowController() override;

    LaunchpadViewController& viewController() { return *m_viewController; }
    LaunchpadWindow* window() const { return m_window.get(); }
    bool isWindowVisible() const;
    WindowAnimator& animator() { return m_animator; }

    // Shows the launcher on the screen under the pointer and zooms its content in.
    void showWindow();

    // The animated close. A caller sets `isClosingWithAnimation` first and calls nothing when it is set already.
    bool isClosingWithAnimation() const override { return m_isClosingWithAnimation; }
    void setClosingWithAnimation(bool closing) override { m_isClosingWithAnimation = closing; }
    void animateWindowOutAndClose() override;
    // The hide on deactivation: zoom out, then hide only.
    void animateWindowOutAndOrderOut();

    // While above 0, another application coming to the front does not hide the launcher. A caller that is about
    // to bring another program's window up raises it and later releases it; the release takes effect 0.5 s
    // later and never goes below 0.
    int hideWhenAppDeactivatesSuppressionCount() const { return m_suppressionCount; }
    void raiseDeactivationSuppression() override { ++m_suppressionCount; }
    void releaseDeactivationSuppression() override;

    // Another application came to the front.
    void hideIfAnotherAppActivated();

    bool isProgrammaticClose() const { return m_isProgrammaticClose; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Whether a close asked of the window (by the window manager or by us) goes through; anything but our own
    // close starts the animated close instead.
    bool windowShouldClose();
    void applyWindowLevel();
    // Hides the window (telling the view controller first).
    void orderOut();
    void setFrame(QScreen* screen);
    void refreshGrid();
    void handleActivation(const RunningApplication& application);
    void handleFocusWindowChange(QWindow* focus);

    // The scene outlives the view controller, whose items it shows; the window goes first.
    QGraphicsScene m_scene;
    std::unique_ptr<LaunchpadViewController> m_viewController;
    std::unique_ptr<LaunchpadWindow> m_window;
    WindowAnimator m_animator;
    bool m_isProgrammaticClose = false;
    bool m_isClosingWithAnimation = false;
    int m_suppressionCount = 0;
    bool m_fullscreen = false;
    // Whether the launcher has been in front since it was last shown (announced so, or its window activated).
    // Until then the window in front is the one that was there before (or one the window manager hands the front
    // to for an earlier change, such as a window that went away): its coming to the front, announced late, is no
    // reason to hide.
    bool m_inFrontSinceShow = false;
    // How often the grid has been refreshed (fitted to the window and reloaded).
    int m_gridRefreshes = 0;
    Subscription m_fullscreenSubscription;
};

// Gives the focus back after the launcher or the settings window closed: nothing while a window of this program
// has it; else to the last other application that was in front (unless it has ended); else to the desktop's
// application; else nowhere.
void restorePreviousApplicationFocus();

} // namespace quill
