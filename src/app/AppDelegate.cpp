#include "app/AppDelegate.h"

#include "app/ActiveApplicationMonitor.h"
#include "app/ItemTreeDump.h"
#include "app/MainWindowController.h"
#include "model/ConfigurationManager.h"
#include "model/LauchpadItemManager.h"
#include "model/LocalizedStrings.h"
#include "platform/AccessibilityTrust.h"
#include "platform/Bundle.h"
#include "platform/Dispatch.h"
#include "platform/KeyboardShortcuts.h"
#include "platform/Log.h"
#include "platform/UserDefaults.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Workspace.h"
#include "settings/UpdaterController.h"
#include "views/LaunchpadWindow.h"

#include <QPointer>

#include <algorithm>
#include <climits>

namespace quill {

namespace {

constexpr double kFirstShowDelay = 1.0;

} // namespace

AppDelegate::Services AppDelegate::Services::standard(std::unique_ptr<UsageTracking> tracking)
{
    Services services;
    services.tracking = tracking ? std::move(tracking) : UsageTracking::makeStandard();
    services.pinchGesture = PinchGesture::makeStandard();
    services.hotCorners = HotCorners::makeStandard();
    services.makeOnboardingWindow = &OnboardingWindow::makeStandard;
    services.makeSettingsWindow = &SettingsWindow::makeStandard;
    services.itemManager = &LauchpadItemManager::shared;
    services.configManager = &ConfigurationManager::shared;
    services.keyboardShortcuts = &KeyboardShortcuts::shared();
    services.isAccessibilityTrustedWithPrompt = [] { return AccessibilityTrust::isProcessTrusted(true); };
    services.dumpItemTree = [](const std::vector<LauchpadItem>& rootPages) { quill::dumpItemTree(rootPages); };
    services.alerts = std::make_shared<DialogAlertPresenter>();
    services.printError = &errorLine;
    return services;
}

AppDelegate::AppDelegate(Services services, bool isLoginStart, QObject* parent)
    : QObject(parent), m_services(std::move(services)), m_isLoginStart(isLoginStart),
      m_updaterController(std::make_unique<UpdaterController>(
          std::make_shared<DialogAlertPresenter>(), [](const QUrl& url) { return Workspace::shared().openUrl(url); },
          Bundle::main().infoDictionary()))
{
    UserDefaults::standard().registerDefaults({{QStringLiteral("NSApplicationCrashOnExceptions"), true}});
    ApplicationDelegate::setCurrent(this);
}

AppDelegate::~AppDelegate()
{
    if (ApplicationDelegate::current() == this)
        ApplicationDelegate::setCurrent(nullptr);
}

AppDelegate* AppDelegate::current() { return dynamic_cast<AppDelegate*>(ApplicationDelegate::current()); }

void AppDelegate::applicationDidFinishLaunching()
{
    UsageTracking& tracking = *m_services.tracking;
    tracking.sendStartPageEvent();
    // Before the settings store exists: its first creation records the first-start date that tells a first
    // installation.
    tracking.sendInstallAnalyticsIfNeeded();
    tracking.analyticsLaunchEventWithLabel(QStringLiteral("by_user"));

    m_itemManager = &m_services.itemManager();
    m_services.dumpItemTree(m_itemManager->rootPages());

    m_configManager = &m_services.configManager();
    ConfigurationManager& configManager = *m_configManager;
    // Following the front application from the start, so that the first close of the launcher gives the focus
    // back to the application that was in front when the launcher opened, not to the desktop.
    ActiveApplicationMonitor::shared();
    m_mainWindowController = std::make_unique<MainWindowController>(*m_itemManager, configManager);
    configManager.registerKeyboardShortcutHandlers(*m_services.keyboardShortcuts);

    configurePinchGesture();
    configureHotCorners();

    if (configManager.hasCompletedOnboarding.value()) {
        if (m_isLoginStart)
            return;
        QPointer<AppDelegate> self(this);
        DispatchQueue::main().asyncAfter(kFirstShowDelay, [self] {
            if (self)
                self->showMainWindowAfterLaunch();
        });
        return;
    }
    QPointer<AppDelegate> self(this);
    m_onboardingWindowController = m_services.makeOnboardingWindow([self] {
        if (self)
            self->showLauncher();
    });
    m_onboardingWindowController->makeKeyAndOrderFront();
}

void AppDelegate::showMainWindowAfterLaunch() { showLauncher(); }

void AppDelegate::showLauncher()
{
    if (m_quitting) {
        // Asked again, the question brings its open alert to the front.
        if (m_quitAlert)
            m_services.alerts->show(*m_quitAlert, nullptr, {});
        return;
    }
    if (m_onboardingWindowController && m_onboardingWindowController->isOpen()) {
        m_onboardingWindowController->makeKeyAndOrderFront();
        return;
    }
    if (m_mainWindowController)
        m_mainWindowController->showWindow();
}

void AppDelegate::applicationWillTerminate()
{
    // A quit the user chose has saved already and told what it could not save before the event loop ended.
    if (!m_quitting) {
        const LostAtQuit lost = endForQuit();
        const QString text = QStringLiteral(
            " could not be saved as the program ended; changes since the last successful save are lost: ");
        if (lost.layout)
            m_services.printError(QStringLiteral("the layout") + text + *lost.layout);
        if (lost.settings)
            m_services.printError(QStringLiteral("the settings") + text + *lost.settings);
    }
    // Only now: while the quit's alert waits for its answer, a hot corner and a pinch bring it back.
    m_services.pinchGesture->stop();
    m_services.pinchGesture->stopAccessibilityPoll();
    m_services.hotCorners->stop();
}

AppDelegate::LostAtQuit AppDelegate::endForQuit()
{
    // From here on nothing opens the launcher: a second start, the shortcut, a hot corner or a pinch brings the
    // quit's alert back instead.
    m_quitting = true;
    m_services.tracking->flushAnalyticsEventsIfNeeded();
    // A drag still running ends first, with the item back where it was picked up: the last save holds it there.
    if (m_mainWindowController)
        m_mainWindowController->viewController().dragSession().endForQuit();
    // The final saves: the layout and the settings changed since their last writes (or whose writes kept failing)
    // are written now, and nothing is written after them, no retry either, so that what is told of them stays true.
    LostAtQuit lost;
    if (m_itemManager) {
        try {
            m_itemManager->saveFinalState();
        } catch (const std::exception& error) {
            debugLine(QStringLiteral("❌ Failed to save data: ") + QString::fromUtf8(error.what()));
            lost.layout = QString::fromUtf8(error.what());
        }
    }
    if (m_configManager)
        lost.settings = m_configManager->synchronizeFinally();
    return lost;
}

void AppDelegate::terminate()
{
    if (m_quitting)
        return;
    const LostAtQuit lost = endForQuit();
    if (!lost.layout && !lost.settings) {
        endEventLoop();
        return;
    }
    // The user is there to be told what was not saved; the program ends with the answer. Until then the alert
    // blocks every window, so that nothing new is edited after the final saves.
    QStringList texts;
    if (lost.layout)
        texts << LocalizedStrings::format(LocalizedStrings::layoutLostAtQuit(), {*lost.layout});
    if (lost.settings)
        texts << LocalizedStrings::format(LocalizedStrings::settingsLostAtQuit(), {*lost.settings});
    Alert alert;
    alert.style = Alert::Style::critical;
    alert.messageText = LocalizedStrings::notSaved(lost.layout.has_value(), lost.settings.has_value());
    alert.informativeText = texts.join(QStringLiteral("\n\n"));
    alert.buttons = {LocalizedStrings::ok()};
    alert.blocksEveryWindow = true;
    m_quitAlert = alert;
    QPointer<AppDelegate> self(this);
    m_services.alerts->show(alert, nullptr, [self](int) {
        if (!self)
            return;
        self->m_quitAlert.reset();
        self->endEventLoop();
    });
}

void AppDelegate::endEventLoop()
{
    if (m_services.endEventLoop)
        m_services.endEventLoop();
    else
        ApplicationDelegate::terminate();
}

void AppDelegate::applicationShouldHandleReopen() { toggleMainWindow(); }

void AppDelegate::toggleMainWindow()
{
    MainWindowController* controller = m_mainWindowController.get();
    if (!controller)
        return;
    if (controller->isWindowVisible()) {
        controller->closeWithAnimation();
        return;
    }
    showLauncher();
}

void AppDelegate::goToNextPage()
{
    if (m_mainWindowController)
        m_mainWindowController->viewController().goToNextPage();
}

void AppDelegate::goToPreviousPage()
{
    if (m_mainWindowController)
        m_mainWindowController->viewController().goToPreviousPage();
}

// The launcher's menu runs the check once the launcher has gone: its alert belongs to no window.
void AppDelegate::checkForUpdates() { m_updaterController->checkForUpdates(nullptr); }

QUrl AppDelegate::helpURL() { return m_services.tracking->generateHelpURL(); }

void AppDelegate::showSettingsWindow()
{
    if (!m_settingsWindowController)
        m_settingsWindowController =
            m_services.makeSettingsWindow(m_configManager ? *m_configManager : m_services.configManager());
    m_settingsWindowController->showWindow();
}

void AppDelegate::configurePinchGesture()
{
    QPointer<AppDelegate> self(this);
    m_services.pinchGesture->setOnGesture([self](GestureState state) {
        DispatchQueue::main().async([self, state] {
            if (self)
                self->handlePinch(state);
        });
    });
    m_gestureCancellables.push_back(
        m_configManager->pinchFingerCount.subscribe([self](const qint64& fingers) {
            DispatchQueue::main().async([self, fingers] {
                if (self)
                    self->applyPinchFingerCount(fingers);
            });
        }));
}

void AppDelegate::handlePinch(GestureState state)
{
    MainWindowController* controller = m_mainWindowController.get();
    switch (state) {
    case GestureState::pinchIn:
        if (controller && !controller->isWindowVisible())
            showLauncher();
        break;
    case GestureState::pinchOut:
        // Whether the launcher is shown is not asked: a pinch-out on a hidden launcher still closes it.
        if (controller)
            controller->closeWithAnimation();
        break;
    case GestureState::other:
        break;
    }
}

void AppDelegate::applyPinchFingerCount(qint64 fingers)
{
    PinchGesture& pinch = *m_services.pinchGesture;
    if (fingers == 0) {
        pinch.stop();
        pinch.stopAccessibilityPoll();
        debugLine(QStringLiteral("[GestureDetector] Pinch gesture disabled"));
        return;
    }
    const int count = int(std::clamp<qint64>(fingers, INT_MIN, INT_MAX));
    pinch.setFingerCount(count, count);
    const bool trusted = m_services.isAccessibilityTrustedWithPrompt();
    pinch.setLastAccessibilityTrusted(trusted);
    pinch.startAccessibilityPoll();
    if (trusted && !pinch.start()) {
        debugLine(QStringLiteral("[GestureDetector] Pinch gesture for %1 fingers is off: no touchpad can be read")
                      .arg(fingers));
        return;
    }
    debugLine(QStringLiteral("[GestureDetector] Pinch gesture enabled for %1 fingers").arg(fingers));
}

void AppDelegate::configureHotCorners()
{
    QPointer<AppDelegate> self(this);
    m_services.hotCorners->setOnHotCorner([self](int) {
        DispatchQueue::main().async([self] {
            if (self)
                self->toggleMainWindow();
        });
    });
    m_gestureCancellables.push_back(
        m_configManager->hotCorners.subscribe([self](const HotCornerOptions& corners) {
            DispatchQueue::main().async([self, corners] {
                if (self)
                    self->applyHotCorners(corners);
            });
        }));
}

void AppDelegate::applyHotCorners(HotCornerOptions corners)
{
    HotCorners& detector = *m_services.hotCorners;
    detector.setSelectedCorners(corners);
    if (corners.isEmpty()) {
        detector.stop();
        return;
    }
    detector.refreshDisplayBounds();
    detector.start(true);
}

} // namespace quill
