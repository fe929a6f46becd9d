#include "app/MainWindowController.h"

#include "app/ActiveApplicationMonitor.h"
#include "model/ConfigurationManager.h"
#include "model/LauchpadItemManager.h"
#include "platform/Dispatch.h"
#include "platform/ui/RunningApplications.h"
#include "platform/ui/WindowManagerHints.h"
#include "views/DesktopBackgroundView.h"
#include "views/LaunchpadWindow.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QWindow>

namespace quill {

namespace {

constexpr double kSuppressionReleaseDelay = 0.5;

} // namespace

MainWindowController::MainWindowController(LauchpadItemManager& itemManager, ConfigurationManager& configManager,
                                           QObject* parent)
    : QObject(parent), m_viewController(std::make_unique<LaunchpadViewController>(itemManager, configManager))
{
    QScreen* screen = screenWithMouse();
    m_window = std::make_unique<LaunchpadWindow>(&m_scene);
    m_window->setWindowTitle(QStringLiteral("Quillspan"));
    // Above other windows whenever it is mapped; full-screen (above panels) is asked of the window manager.
    m_window->setWindowFlag(Qt::WindowStaysOnTopHint);
    m_window->installEventFilter(this);
    m_viewController->setMainWindowController(this);
    m_scene.addItem(m_viewController->view());
    m_window->setBackdrop(m_viewController->wallpaperView());
    m_animator.setContent(m_viewController->view());
    if (screen)
        setFrame(screen);
    // The native window exists from here on, so its screen can be followed before it is first shown.
    m_window->winId();
    QPointer<MainWindowController> self(this);
    connect(m_window->windowHandle(), &QWindow::screenChanged, this, [self](QScreen* newScreen) {
        if (!self || !newScreen)
            return;
        self->setFrame(newScreen);
        self->refreshGrid();
    });

    m_fullscreenSubscription = configManager.isLaunchpadFullscreen.subscribe([self](const bool& fullscreen) {
        if (!self)
            return;
        self->m_fullscreen = fullscreen;
        self->applyWindowLevel();
    });
    connect(&RunningApplications::shared(), &RunningApplications::didActivateApplication, this,
            &MainWindowController::handleActivation);
    connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, &MainWindowController::handleFocusWindowChange);
}

MainWindowController::~MainWindowController()
{
    m_animator.stopWindowAnimation();
    m_window->removeEventFilter(this);
}

bool MainWindowController::isWindowVisible() const { return m_window->isVisible(); }

void MainWindowController::applyWindowLevel()
{
    requestWindowStates(m_window->windowHandle(), true, m_fullscreen);
}

void MainWindowController::setFrame(QScreen* screen)
{
    if (!screen)
        return;
    if (m_window->windowHandle() && m_window->windowHandle()->screen() != screen)
        m_window->windowHandle()->setScreen(screen);
    m_window->setGeometry(screen->geometry());
}

void MainWindowController::refreshGrid()
{
    ++m_gridRefreshes;
    LaunchpadViewController& controller = *m_viewController;
    const QSizeF size(m_window->size());
    const std::optional<QString> selected = controller.selectedItemID();
    controller.setViewSize(size);
    // This is the full reload, so the layout pass at a new size (a first show, after the view forgot its last
    // size) does not reload the pages as well: it places the chrome and fits the grid. (At a first show the grid
    // fills its cells as it first gets bounds, and once more with the reload.)
    controller.setLastViewSize(size);
    controller.layoutSubtreeIfNeeded();
    // The full reload ends with the grid reloaded: only the selection is left to restore.
    controller.reloadCollectionView();
    controller.selectItemLater(selected);
    controller.updatePageControl();
}

void MainWindowController::showWindow()
{
    m_isClosingWithAnimation = false;
    m_animator.stopWindowAnimation();
    QScreen* target = screenWithMouse();
    if (!target && m_window->windowHandle())
        target = m_window->windowHandle()->screen();
    if (target)
        setFrame(target);
    const bool appearing = !m_window->isVisible();
    if (appearing) {
        m_inFrontSinceShow = false;
        // The application in front now is the one the focus goes back to, whether or not the follower has
        // announced it (changes read at once announce only the last one: it may come together with this show's).
        if (const auto front = RunningApplications::shared().activeApplication();
            front && front->processIdentifier != QCoreApplication::applicationPid())
            ActiveApplicationMonitor::shared().handleDidActivate(*front);
        m_viewController->viewWillAppear();
    }
    // A window shown at a new size has had its grid refreshed by the resize as it was shown.
    const int refreshesBeforeShow = m_gridRefreshes;
    showRestored(*m_window);
    applyWindowLevel();
    if (m_gridRefreshes == refreshesBeforeShow)
        refreshGrid();
    m_animator.prepareWindowForAppearance();
    if (appearing)
        m_viewController->viewDidAppear();
    // The zoom-in starts on the next turn of the main queue; a close asked before then (a second toggle, another
    // application coming to the front) has started its own animation and wins, or its completion would be lost
    // and the launcher stay open with its close pending.
    QPointer<MainWindowController> self(this);
    const int animationAtShow = m_animator.windowAnimationID();
    DispatchQueue::main().async([self, animationAtShow] {
        if (self && self->m_animator.windowAnimationID() == animationAtShow)
            self->m_animator.animateWindowIn([self] {
                // A window of the program that the window manager activated while the launcher zoomed in (an
                // alert that took the keyboard back a moment late) is covered now: at rest, the launcher takes it.
                if (self)
                    self->handleFocusWindowChange(QGuiApplication::focusWindow());
            });
    });
    m_window->raise();
    m_window->activateWindow();
    requestWindowActivation(m_window->windowHandle());
}

void MainWindowController::animateWindowOutAndClose()
{
    QPointer<MainWindowController> self(this);
    m_animator.animateWindowOut([self] {
        if (!self)
            return;
        self->m_isProgrammaticClose = true;
        self->m_window->close();
        // A close of a window that is not shown asks nobody; the flag must not let a later close of the user's
        // through without its animation and hand-back.
        self->m_isProgrammaticClose = false;
        restorePreviousApplicationFocus();
        self->m_isClosingWithAnimation = false;
    });
}

void MainWindowController::animateWindowOutAndOrderOut()
{
    QPointer<MainWindowController> self(this);
    m_animator.animateWindowOut([self] {
        if (self)
            self->orderOut();
    });
}

void MainWindowController::orderOut()
{
    if (!m_window->isVisible())
        return;
    m_viewController->viewWillDisappear();
    m_window->hide();
}

void MainWindowController::releaseDeactivationSuppression()
{
    QPointer<MainWindowController> self(this);
    DispatchQueue::main().asyncAfter(kSuppressionReleaseDelay, [self] {
        if (self)
            self->m_suppressionCount = std::max(0, self->m_suppressionCount - 1);
    });
}

void MainWindowController::handleActivation(const RunningApplication& application)
{
    // Another application hides the launcher only when it has taken the front from it: the launcher has been in
    // front since it was shown, and the focus is no longer on it (the window manager may announce late a change it
    // made before it gave the launcher the focus).
    if (application.processIdentifier == QCoreApplication::applicationPid())
        m_inFrontSinceShow = true;
    else if (m_inFrontSinceShow && !RunningApplications::shared().isThisProgramFocused())
        hideIfAnotherAppActivated();
}

void MainWindowController::handleFocusWindowChange(QWindow* focus)
{
    // Another window of this program took the keyboard while the launcher covers the screen (the window manager's
    // window switcher brought it, beneath the launcher; an alert came up): the launcher, shown at rest, takes the
    // keyboard back, since the window that took it cannot be seen. Its own menus and alerts are part of it. While
    // it zooms in the window manager is still handing the focus over, to the launcher in the end.
    QWindow* launcher = m_window->windowHandle();
    if (!focus || !isWindowVisible() || m_isClosingWithAnimation || m_animator.isAnimating() ||
        focus->type() == Qt::Popup || focus->type() == Qt::ToolTip)
        return;
    for (QWindow* window = focus; window; window = window->transientParent()) {
        if (window == launcher)
            return;
    }
    m_window->activateWindow();
    requestWindowActivation(launcher);
}

void MainWindowController::hideIfAnotherAppActivated()
{
    if (isWindowVisible() && !m_isClosingWithAnimation && m_suppressionCount == 0)
        animateWindowOutAndOrderOut();
}

bool MainWindowController::windowShouldClose()
{
    if (m_isProgrammaticClose) {
        m_isProgrammaticClose = false;
        return true;
    }
    if (!m_isClosingWithAnimation) {
        m_isClosingWithAnimation = true;
        animateWindowOutAndClose();
    }
    return false;
}

bool MainWindowController::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_window.get()) {
        switch (event->type()) {
        case QEvent::Close:
            if (!windowShouldClose()) {
                event->ignore();
                return true;
            }
            m_animator.stopWindowAnimation();
            if (m_window->isVisible())
                m_viewController->viewWillDisappear();
            break;
        case QEvent::WindowStateChange:
            // The window manager minimised the launcher, with the alert on it that the user minimised: the launcher
            // hides, as when another application comes to the front, so its confirmation ends as Cancel and the
            // next way in shows it, in front, rather than closing a launcher nobody sees.
            if (m_window->isMinimized() && m_window->isVisible()) {
                m_animator.stopWindowAnimation();
                m_isClosingWithAnimation = false;
                orderOut();
            }
            break;
        case QEvent::WindowActivate:
            // The window has the focus: the launcher is in front, whether or not the front-window follower has
            // read it yet.
            m_inFrontSinceShow = true;
            break;
        case QEvent::Resize:
            m_scene.setSceneRect(QRectF(QPointF(), QSizeF(m_window->size())));
            refreshGrid();
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

void restorePreviousApplicationFocus()
{
    if (QWindow* focus = QGuiApplication::focusWindow(); focus && focus->isVisible())
        return;
    RunningApplications& applications = RunningApplications::shared();
    const auto& previous = ActiveApplicationMonitor::shared().currentApplication();
    if (previous && !applications.isTerminated(*previous) &&
        previous->processIdentifier != QCoreApplication::applicationPid()) {
        applications.activate(*previous);
        return;
    }
    if (const auto desktop = applications.desktopApplication())
        applications.activate(*desktop);
}

} // namespace quill
