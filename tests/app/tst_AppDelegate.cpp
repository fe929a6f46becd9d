// The application delegate with recording parts: the launch and termination orders, the quit and its alert, the first
// show, the login start and the onboarding, the toggle, the pinch and hot-corner wiring, and the settings window made
// once.

#include "FakeRunningApplications.h"
#include "FakeWorkspace.h"
#include "HostileFiles.h"
#include "LauncherControllerFixture.h"
#include "LauncherDragWorld.h"
#include "TestMain.h"

#include "app/AppDelegate.h"
#include "app/MainWindowController.h"
#include "model/ConfigurationManager.h"
#include "model/LauchpadItemManager.h"
#include "model/LocalizedStrings.h"
#include "platform/Dispatch.h"
#include "platform/DisplayLink.h"
#include "platform/KeyboardShortcuts.h"
#include "platform/UserDefaults.h"

#include <QTemporaryDir>

using namespace quill;

namespace {

// The root pages with an empty page at the end: a change of the layout that the state file does not hold yet.
std::vector<LauchpadItem> withAnEmptyPage(std::vector<LauchpadItem> pages)
{
    // Appends a Page item with the ID page-empty and no second argument, so the root gains one
    // page and every existing page stays as it was.
    pages.emplace_back(QStringLiteral("page-empty"), std::nullopt, LauchpadItem::Page{});
    return pages;
}

// Every recording part writes to this one list, so a test can compare the order of calls across
// parts.
struct Recorder {
    QStringList calls;
};

// Records only the tracking calls whose order matters. saveInstall and the two URL generators
// return empty values.
class RecordingTracking final : public UsageTracking {
public:
    explicit RecordingTracking(Recorder& r) : r(r) {}
    void updateTrackingCode(const std::optional<QString>&) override { r.calls << "updateTrackingCode"; }
    void markInstallAnalyticsPendingIfNeeded() override { r.calls << "markInstall"; }
    std::optional<QString> saveInstall() override { return std::nullopt; }
    QUrl generateInstallFeedbackURL() override { return {}; }
    QUrl generateHelpURL() override { return {}; }
    void sendStartPageEvent() override { r.calls << "start event"; }
    void sendInstallAnalyticsIfNeeded() override { r.calls << "install analytics"; }
    void analyticsLaunchEventWithLabel(const QString& label) override { r.calls << "launch " + label; }
    void flushAnalyticsEventsIfNeeded() override { r.calls << "flush"; }
    Recorder& r;
};

// Keeps the gesture handler so that tests can fire onGesture directly. start always reports
// success.
class RecordingPinch final : public PinchGesture {
public:
    explicit RecordingPinch(Recorder& r) : r(r) {}
    void setOnGesture(std::function<void(GestureState)> handler) override { onGesture = std::move(handler); }
    // Min and max are written with a dash between them, so a count of -7 records "pinch fingers
    // -7--7".
    void setFingerCount(int min, int max) override { r.calls << QStringLiteral("pinch fingers %1-%2").arg(min).arg(max); }
    // QString::arg on a bool prints 1 or 0.
    void setLastAccessibilityTrusted(bool trusted) override { r.calls << QStringLiteral("pinch trusted %1").arg(trusted); }
    bool start() override
    {
        r.calls << "pinch start";
        return true;
    }
    void stop() override { r.calls << "pinch stop"; }
    void startAccessibilityPoll() override { r.calls << "pinch poll start"; }
    void stopAccessibilityPoll() override { r.calls << "pinch poll stop"; }
    std::function<void(GestureState)> onGesture;
    Recorder& r;
};

// Keeps the hot-corner handler for tests to call. The selected corners are recorded by their raw
// value.
class RecordingHotCorners final : public HotCorners {
public:
    explicit RecordingHotCorners(Recorder& r) : r(r) {}
    void setOnHotCorner(std::function<void(int)> handler) override { onHotCorner = std::move(handler); }
    void setSelectedCorners(HotCornerOptions corners) override
    {
        r.calls << QStringLiteral("corners %1").arg(corners.rawValue);
    }
    void refreshDisplayBounds() override { r.calls << "corners refresh"; }
    void start(bool prompt) override { r.calls << QStringLiteral("corners start %1").arg(prompt); }
    void stop() override { r.calls << "corners stop"; }
    std::function<void(int)> onHotCorner;
    Recorder& r;
};

// isOpen follows the open flag, which makeKeyAndOrderFront sets and close clears.
class RecordingOnboarding final : public OnboardingWindow {
public:
    explicit RecordingOnboarding(Recorder& r) : r(r) {}
    void makeKeyAndOrderFront() override
    {
        r.calls << "onboarding shown";
        open = true;
    }
    void close() override { open = false; }
    bool isOpen() const override { return open; }
    bool open = false;
    Recorder& r;
};

class RecordingSettingsWindow final : public SettingsWindow {
public:
    explicit RecordingSettingsWindow(Recorder& r) : r(r) {}
    void showWindow() override { r.calls << "settings shown"; }
    Recorder& r;
};

// Builds an AppDelegate whose services are the recording parts above. It also supplies a real
// settings store and a real shortcut store over a UserDefaults file in a temporary folder.
// onboardingDone is written into the settings before the delegate is made, and loginStart goes to
// the delegate's constructor.
struct Fixture {
    explicit Fixture(bool onboardingDone = true, bool loginStart = false)
    {
        // The clock is installed before the delegate exists, so anything the delegate dispatches
        // from its constructor lands on the test clock.
        installDispatchClock(&clock);
        config.hasCompletedOnboarding.assign(onboardingDone);
        AppDelegate::Services services;
        services.tracking = std::make_unique<RecordingTracking>(recorder);
        auto pinchPart = std::make_unique<RecordingPinch>(recorder);
        // Raw pointers are kept before ownership moves into the services. They stay valid while
        // the delegate lives.
        pinch = pinchPart.get();
        services.pinchGesture = std::move(pinchPart);
        auto cornersPart = std::make_unique<RecordingHotCorners>(recorder);
        corners = cornersPart.get();
        services.hotCorners = std::move(cornersPart);
        // Each call records "onboarding made". finishOnboarding keeps a raw pointer to the window,
        // which stays usable only while the delegate holds that window.
        services.makeOnboardingWindow = [this](std::function<void()> showLauncher) {
            recorder.calls << "onboarding made";
            auto window = std::make_unique<RecordingOnboarding>(recorder);
            // Finishing closes the window, then shows the launcher.
            finishOnboarding = [onboarding = window.get(), showLauncher = std::move(showLauncher)] {
                onboarding->close();
                showLauncher();
            };
            return window;
        };
        services.makeSettingsWindow = [this](ConfigurationManager&) {
            recorder.calls << "settings made";
            return std::make_unique<RecordingSettingsWindow>(recorder);
        };
        // The layout store is created in the storage folder only when the delegate first asks for
        // it. The "layout store" entry shows that moment in the launch order.
        services.itemManager = [this]() -> LauchpadItemManager& {
            recorder.calls << "layout store";
            store = quill::test::makeQuietStore(storage.path());
            return *store;
        };
        services.configManager = [this]() -> ConfigurationManager& {
            recorder.calls << "settings store";
            return config;
        };
        services.keyboardShortcuts = &shortcuts;
        // Returns trusted as it is at each call, so a test can set it before launching.
        services.isAccessibilityTrustedWithPrompt = [this] {
            recorder.calls << "trust asked";
            return trusted;
        };
        services.dumpItemTree = [this](const std::vector<LauchpadItem>&) { recorder.calls << "dump"; };
        // The alert presenter is shared, so the fixture keeps its own handle to inspect the alerts
        // shown.
        services.alerts = alerts;
        services.printError = [this](const QString& line) { printedErrors << line; };
        services.endEventLoop = [this] { recorder.calls << "event loop ended"; };
        delegate = std::make_unique<AppDelegate>(std::move(services), loginStart);
    }
    // The delegate goes first because it works with the store. Then the global queues are drained
    // and the pending clock work runs, so background writes end while the temporary folders still
    // exist. Those folders are destroyed after this body, as the earliest-declared members.
    ~Fixture()
    {
        delegate.reset();
        store.reset();
        waitForGlobalQueues();
        clock.runPending();
        installDispatchClock(nullptr);
    }

    // Advances the clock and the display links together by the given number of seconds.
    void run(double seconds) { quill::test::runFrames(clock, links, seconds); }
    QString settingsFolder() const { return settingsStorage.path() + QStringLiteral("/Quillspan"); }
    bool visible() const { return delegate->mainWindowController()->isWindowVisible(); }

    QTemporaryDir storage{quill::test::isolatedDirectory() + QStringLiteral("/delegate-XXXXXX")};
    QTemporaryDir settingsStorage{quill::test::isolatedDirectory() + QStringLiteral("/delegate-settings-XXXXXX")};
    TestClock clock;
    ManualDisplayLinks links;
    quill::test::FakeWorkspace workspace;
    quill::test::FakeRunningApplications apps;
    // Members are built in declaration order. settingsStorage must already exist here because
    // settingsFolder() reads it.
    UserDefaults defaults{settingsFolder() + QStringLiteral("/com.zentrova.Quillspan.plist")};
    // The settings store and the shortcut store both read and write through defaults, so they come
    // after it.
    ConfigurationManager config{defaults};
    KeyboardShortcuts shortcuts{defaults};
    std::unique_ptr<LauchpadItemManager> store;
    Recorder recorder;
    RecordingPinch* pinch = nullptr;
    RecordingHotCorners* corners = nullptr;
    std::function<void()> finishOnboarding;
    bool trusted = true;
    std::shared_ptr<quill::test::FakeAlertPresenter> alerts = std::make_shared<quill::test::FakeAlertPresenter>();
    QStringList printedErrors;
    std::unique_ptr<AppDelegate> delegate;
};

} // namespace

class AppDelegateTest : public QObject {
    Q_OBJECT

private slots:
    void launchOrderAndTheFirstShow()
    {
        Fixture f;
        // Constructing the delegate makes it the current application delegate.
        QCOMPARE(ApplicationDelegate::current(), f.delegate.get());
        f.delegate->applicationDidFinishLaunching();
        // Launch sends the start, install and launch events first, then opens the layout store and
        // dumps its tree, then opens the settings store.
        QCOMPARE(f.recorder.calls, (QStringList{"start event", "install analytics", "launch by_user", "layout store",
                                                "dump", "settings store"}));
        QVERIFY(f.delegate->mainWindowController());
        QVERIFY(!f.visible());

        // The settings' current values arrive on a later turn; pinch off and no corners.
        f.recorder.calls.clear();
        f.clock.runPending();
        // A pinch count of 0 stops both the pinch and its accessibility poll, and corners 0 stops
        // the hot corners.
        QCOMPARE(f.recorder.calls, (QStringList{"pinch stop", "pinch poll stop", "corners 0", "corners stop"}));

        // The first show is due one second after launch: hidden at 0.99 s, visible at 1.01 s.
        f.clock.advance(0.99);
        QVERIFY(!f.visible());
        f.clock.advance(0.02);
        QVERIFY(f.visible());
    }

    void terminationOrder()
    {
        Fixture f;
        f.delegate->applicationDidFinishLaunching();
        f.clock.runPending();
        f.recorder.calls.clear();
        f.delegate->applicationWillTerminate();
        // Termination flushes analytics before stopping the detectors, and the layout is written
        // to launchpad_state.json.
        QCOMPARE(f.recorder.calls, (QStringList{"flush", "pinch stop", "pinch poll stop", "corners stop"}));
        QVERIFY(QFile::exists(f.storage.path() + QStringLiteral("/launchpad_state.json")));
    }

    // A drag that holds an application off every page (a folder opened under it) when the program quits: the drag
    // ends, and the last save holds the application where it was picked up.
    void aDragAtQuitEndsWithItsItemWhereItWasPickedUp()
    {
        Fixture f;
        f.delegate->applicationDidFinishLaunching();
        f.clock.runPending();
        // One root page holding a, b and a folder f that contains c.
        f.store->updateRootPages({quill::test::samplePage(
            "r0", {quill::test::sampleApp("a"), quill::test::sampleApp("b"), quill::test::folderOf("f", {"c"})})});
        f.delegate->applicationShouldHandleReopen();
        f.run(1);
        LaunchpadViewController& launcher = f.delegate->mainWindowController()->viewController();
        // Starts a drag of the item at {0, 1} on the open launcher.
        launcher.dragSession().draggingSessionBegan({0, 1}, QPointF(10, 10));
        QVERIFY(launcher.dragSession().isDragSessionActive());
        // Opening folder f under the drag leaves the dragged item on no root page.
        launcher.dragSession().springOpenFolder(*f.store->itemWithID("f"));
        QVERIFY(launcher.isShowingFolder());
        f.delegate->applicationWillTerminate();
        QVERIFY(!launcher.dragSession().isDragSessionActive());
        QFile file(f.storage.path() + QStringLiteral("/launchpad_state.json"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const std::vector<LauchpadItem> saved = LauchpadItemManager::decodeState(file.readAll()).rootPages;
        // The saved state still has a, b and f on the page, and f holds only c.
        QCOMPARE(quill::test::pageIDs(saved), (QList<QStringList>{{"a", "b", "f"}}));
        QCOMPARE(quill::test::folderIDs(saved, "f"), std::optional<QStringList>(QStringList{"c"}));
    }

    // A quit whose save fails (the data folder or the settings' folder was replaced by a file) tells the user what
    // was not saved, so that the changes since the last save are lost, with the system's reason: a quit from the
    // launcher's menu in one alert before the program ends, a quit by a signal, where nobody can be asked, on
    // standard error.
    void aQuitThatCannotSaveSaysSo_data()
    {
        QTest::addColumn<bool>("fromTheMenu");
        QTest::addColumn<bool>("layout");
        QTest::addColumn<bool>("settings");
        // Six rows: for each kind of quit, the layout alone, the settings alone, or both fail to
        // save.
        for (const bool fromTheMenu : {true, false}) {
            const char* quit = fromTheMenu ? "quit from the menu" : "quit by a signal";
            QTest::addRow("%s, layout", quit) << fromTheMenu << true << false;
            QTest::addRow("%s, settings", quit) << fromTheMenu << false << true;
            QTest::addRow("%s, layout and settings", quit) << fromTheMenu << true << true;
        }
    }
    void aQuitThatCannotSaveSaysSo()
    {
        QFETCH(bool, fromTheMenu);
        QFETCH(bool, layout);
        QFETCH(bool, settings);
        Fixture f;
        f.delegate->applicationDidFinishLaunching();
        f.clock.runPending();
        std::optional<quill::test::FolderTakenByFile> dataFolder, settingsFolder;
        if (layout) {
            // A change that is not written yet when the quit comes.
            f.store->updateRootPages(withAnEmptyPage(f.store->rootPages()));
            // The folder is taken after the change so that the change is still unwritten at quit.
            dataFolder.emplace(f.storage.path());
        }
        if (settings) {
            settingsFolder.emplace(f.settingsFolder());
            // A change that is not written yet when the quit comes.
            f.config.isLaunchpadFullscreen.assign(true);
        }
        // terminate stands for the quit from the menu. Both kinds of quit then go through
        // applicationWillTerminate.
        if (fromTheMenu)
            f.delegate->terminate();
        f.delegate->applicationWillTerminate();
        const QString settingsFile = f.settingsFolder() + QStringLiteral("/com.zentrova.Quillspan.plist");
        if (fromTheMenu) {
            QCOMPARE(f.alerts->shown.size(), 1);
            QCOMPARE(f.alerts->shown[0].messageText, LocalizedStrings::notSaved(layout, settings));
            const QString text = f.alerts->shown[0].informativeText;
            // Looks for the lost-text template with its argument filled by an empty string.
            const auto says = [&text](const QString& lost) {
                return text.contains(LocalizedStrings::format(lost, {QString()}));
            };
            QCOMPARE(says(LocalizedStrings::layoutLostAtQuit()), layout);
            QCOMPARE(says(LocalizedStrings::settingsLostAtQuit()), settings);
            // The system's reason ends the text. The settings file's quoted path appears only when
            // the settings failed.
            QVERIFY2(text.endsWith(QStringLiteral(": Not a directory")), qPrintable(text));
            QCOMPARE(text.contains(QStringLiteral("\"%1\": Not a directory").arg(settingsFile)), settings);
            QVERIFY(f.printedErrors.isEmpty());
        } else {
            QVERIFY(f.alerts->shown.isEmpty());
            // One printed line per failed save, with the layout line before the settings line.
            QCOMPARE(f.printedErrors.size(), int(layout) + int(settings));
            for (const QString& line : f.printedErrors)
                QVERIFY2(line.endsWith(QStringLiteral(": Not a directory")), qPrintable(line));
            QCOMPARE(f.printedErrors.first().startsWith(QStringLiteral("the layout could not be saved")), layout);
            QCOMPARE(f.printedErrors.last().startsWith(QStringLiteral("the settings could not be saved")), settings);
        }

        // A quit whose saves are written tells nothing.
        Fixture saved;
        saved.delegate->applicationDidFinishLaunching();
        saved.clock.runPending();
        saved.config.isLaunchpadFullscreen.assign(true);
        if (fromTheMenu)
            saved.delegate->terminate();
        saved.delegate->applicationWillTerminate();
        QVERIFY(saved.alerts->shown.isEmpty());
        QVERIFY(saved.printedErrors.isEmpty());
        QVERIFY(UserDefaults(saved.settingsFolder() + QStringLiteral("/com.zentrova.Quillspan.plist"))
                    .boolForKey(QStringLiteral("launchpad.fullscreen")));
    }

    // While the alert of a quit that could not save is up, the program's work has ended: nothing opens the launcher
    // (a second start or the shortcut, a hot corner, a pinch, the first show that was due): each of them, still
    // watched for, asks the alert's question again, which brings the open alert to the front; the detectors stop
    // only as the event loop ends; nothing is written any more (a setting changed meanwhile, the retries once the
    // folders are back), so what the alert says stays true; only its answer ends the event loop, once, and after it
    // nothing is asked again.
    void aQuitWaitsForItsAnswerWithNothingLeftToChange()
    {
        Fixture f;
        f.delegate->applicationDidFinishLaunching();
        f.clock.runPending();
        f.store->updateRootPages(withAnEmptyPage(f.store->rootPages()));
        quill::test::FolderTakenByFile dataFolder(f.storage.path());
        quill::test::FolderTakenByFile settingsFolder(f.settingsFolder());
        f.config.isLaunchpadFullscreen.assign(true);
        f.run(0.1);
        // With answers held, the alert stays open until answer is called.
        f.alerts->holdAnswers = true;
        f.recorder.calls.clear();
        f.delegate->terminate();
        QCOMPARE(f.alerts->messages(), QStringList{LocalizedStrings::notSaved(true, true)});
        // The alert has no parent window and blocks every window.
        QCOMPARE(f.alerts->windows, QList<QWidget*>{nullptr});
        QVERIFY(f.alerts->shown[0].blocksEveryWindow);
        QVERIFY(f.alerts->isOpen(0));
        QVERIFY(!f.recorder.calls.contains("event loop ended"));

        // Reopen, toggle, hot corner and pinch make four more asks, and the first show that falls
        // due during run(2) makes a fifth. With the first alert that gives six.
        f.delegate->applicationShouldHandleReopen();
        f.delegate->toggleMainWindow();
        f.corners->onHotCorner(0);
        f.pinch->onGesture(GestureState::pinchIn);
        f.run(2);
        QVERIFY(!f.visible());
        QCOMPARE(f.alerts->messages(), QStringList(6, LocalizedStrings::notSaved(true, true)));
        QCOMPARE(f.alerts->windows, QList<QWidget*>(6, nullptr));
        QVERIFY(f.alerts->shown[5].blocksEveryWindow);
        // The hot corners and the pinch still watch the pointer and the touchpad.
        const QStringList stops{"pinch stop", "pinch poll stop", "corners stop"};
        for (const QString& stop : stops)
            QVERIFY2(!f.recorder.calls.contains(stop), qPrintable(stop));

        QVERIFY(dataFolder.restore());
        QVERIFY(settingsFolder.restore());
        // The folders are back and a setting changes. After two retry delays neither file exists,
        // so nothing was written.
        f.config.rows.assign(7);
        f.run(2 * UserDefaults::saveRetryDelay);
        waitForGlobalQueues();
        f.clock.runPending();
        QVERIFY(!QFile::exists(f.storage.path() + QStringLiteral("/launchpad_state.json")));
        QVERIFY(!QFile::exists(f.settingsFolder() + QStringLiteral("/com.zentrova.Quillspan.plist")));

        // A further terminate while the alert is open adds no alert.
        f.delegate->terminate();
        QCOMPARE(f.alerts->shown.size(), 6);
        // Answering the first alert with button 0 ends the event loop exactly once.
        f.alerts->answer(0, 0);
        QCOMPARE(f.recorder.calls.count("event loop ended"), 1);
        f.delegate->applicationWillTerminate();
        // The three detector stops come last, and only after the answer and
        // applicationWillTerminate.
        QCOMPARE(f.recorder.calls.mid(f.recorder.calls.size() - 3), stops);
        // After the answer a reopen asks nothing, so the count stays at six.
        f.delegate->applicationShouldHandleReopen();
        QCOMPARE(f.alerts->shown.size(), 6);
        QVERIFY(f.printedErrors.isEmpty());
        QCOMPARE(f.recorder.calls.count("event loop ended"), 1);
    }

    void aLoginStartStaysHidden()
    {
        // A login start with onboarding done stays hidden past the one-second first show and makes
        // no onboarding window.
        Fixture f(true, true);
        f.delegate->applicationDidFinishLaunching();
        f.clock.advance(2);
        QVERIFY(!f.visible());
        QVERIFY(!f.recorder.calls.contains("onboarding made"));
    }

    void onboardingComesFirst_data()
    {
        QTest::addColumn<bool>("loginStart");
        QTest::newRow("normal start") << false;
        QTest::newRow("login start") << true;
    }
    void onboardingComesFirst()
    {
        QFETCH(bool, loginStart);
        Fixture f(false, loginStart);
        f.delegate->applicationDidFinishLaunching();
        // The onboarding window is made and shown at launch in both start modes.
        QCOMPARE(f.recorder.calls.mid(f.recorder.calls.size() - 2), (QStringList{"onboarding made", "onboarding shown"}));
        // The due first show is held back while the onboarding is up. Finishing it closes the
        // window and shows the launcher.
        f.clock.advance(2);
        QVERIFY(!f.visible());
        f.finishOnboarding();
        QVERIFY(f.visible());
    }

    // While the onboarding is up (minimised too), the ways in (a second start, the shortcut, a hot corner, a pinch)
    // bring it to the front instead of opening the launcher; once it is finished, they open the launcher again.
    void theWaysInBringTheOnboardingBackUntilItIsFinished()
    {
        Fixture f(false);
        f.delegate->applicationDidFinishLaunching();
        f.clock.runPending();
        f.recorder.calls.clear();
        f.delegate->applicationShouldHandleReopen();
        f.delegate->toggleMainWindow();
        f.corners->onHotCorner(0);
        f.pinch->onGesture(GestureState::pinchIn);
        f.run(1);
        QVERIFY(!f.visible());
        // Each of the four ways in shows the existing window again and makes no new one.
        QCOMPARE(f.recorder.calls, QStringList(4, QStringLiteral("onboarding shown")));

        f.finishOnboarding();
        QVERIFY(f.visible());
        // 0.4 s lets the opening finish. A reopen on the open launcher then closes it, and 0.3 s
        // lets that close finish.
        f.run(0.4);
        f.delegate->applicationShouldHandleReopen();
        f.run(0.3);
        QVERIFY(!f.visible());
        f.corners->onHotCorner(0);
        f.clock.runPending();
        QVERIFY(f.visible());
        // Once the onboarding is finished, the hot corner opens the launcher and no longer shows
        // the onboarding.
        QCOMPARE(f.recorder.calls.count("onboarding shown"), 4);
    }

    void toggleAndReopen()
    {
        Fixture f;
        f.delegate->applicationDidFinishLaunching();
        f.delegate->applicationShouldHandleReopen();
        QVERIFY(f.visible());
        f.run(0.4);
        f.delegate->toggleMainWindow();
        // A toggle on the open launcher starts the animated close.
        QVERIFY(f.delegate->mainWindowController()->isClosingWithAnimation());
        f.delegate->toggleMainWindow(); // during the close: nothing
        f.run(0.3);
        QVERIFY(!f.visible());
        f.delegate->applicationShouldHandleReopen();
        QVERIFY(f.visible());
    }

    void pinchGestures()
    {
        Fixture f;
        f.delegate->applicationDidFinishLaunching();
        f.clock.runPending();
        // Always on a later turn of the main queue.
        f.pinch->onGesture(GestureState::pinchIn);
        QVERIFY(!f.visible());
        f.clock.runPending();
        QVERIFY(f.visible());
        f.run(0.4);
        // A state other than pinch-in or pinch-out leaves the launcher as it is.
        f.pinch->onGesture(GestureState::other);
        f.clock.runPending();
        QVERIFY(f.visible());
        f.pinch->onGesture(GestureState::pinchOut);
        f.run(0.3);
        QVERIFY(!f.visible());

        // A pinch-out on the hidden launcher still runs the close path.
        f.pinch->onGesture(GestureState::pinchOut);
        f.clock.runPending();
        QVERIFY(f.delegate->mainWindowController()->isClosingWithAnimation());
        f.run(0.3);
        QVERIFY(!f.delegate->mainWindowController()->isClosingWithAnimation());
    }

    void fingerCounts_data()
    {
        QTest::addColumn<qint64>("fingers");
        QTest::addColumn<bool>("trusted");
        QTest::addColumn<QStringList>("calls");
        // A count of 0 stops the pinch. Any other count, negative included, sets min and max to
        // that count, asks for trust, passes the answer on and starts the poll. The pinch itself
        // starts only when trusted.
        QTest::newRow("off") << qint64(0) << true << QStringList{"pinch stop", "pinch poll stop"};
        QTest::newRow("four") << qint64(4) << true
                              << QStringList{"pinch fingers 4-4", "trust asked", "pinch trusted 1", "pinch poll start",
                                             "pinch start"};
        QTest::newRow("four, not trusted") << qint64(4) << false
                                           << QStringList{"pinch fingers 4-4", "trust asked", "pinch trusted 0",
                                                          "pinch poll start"};
        QTest::newRow("odd") << qint64(-7) << true
                             << QStringList{"pinch fingers -7--7", "trust asked", "pinch trusted 1",
                                            "pinch poll start", "pinch start"};
    }
    void fingerCounts()
    {
        QFETCH(qint64, fingers);
        QFETCH(bool, trusted);
        QFETCH(QStringList, calls);
        Fixture f;
        f.trusted = trusted;
        f.delegate->applicationDidFinishLaunching();
        f.clock.runPending();
        f.recorder.calls.clear();
        f.config.pinchFingerCount.assign(fingers);
        // Assigning records nothing at once; the change is applied on the next turn of the clock.
        QVERIFY(f.recorder.calls.isEmpty());
        f.clock.runPending();
        QCOMPARE(f.recorder.calls, calls);
    }

    void hotCorners()
    {
        Fixture f;
        f.delegate->applicationDidFinishLaunching();
        f.clock.runPending();
        f.recorder.calls.clear();
        f.config.hotCorners.assign(HotCornerOptions{5});
        f.clock.runPending();
        // The raw value 5 is passed through, the display bounds are refreshed, and the corners
        // start with the prompt on.
        QCOMPARE(f.recorder.calls, (QStringList{"corners 5", "corners refresh", "corners start 1"}));
        // The hot-corner handler opens the launcher only on a later turn.
        f.corners->onHotCorner(1);
        QVERIFY(!f.visible());
        f.clock.runPending();
        QVERIFY(f.visible());
    }

    void theSettingsWindowIsMadeOnce()
    {
        Fixture f;
        f.delegate->applicationDidFinishLaunching();
        f.recorder.calls.clear();
        f.delegate->showSettingsWindow();
        f.delegate->showSettingsWindow();
        // The window factory runs once, and each call to showSettingsWindow shows that same
        // window.
        QCOMPARE(f.recorder.calls, (QStringList{"settings made", "settings shown", "settings shown"}));
    }
};

// Expands to the test program's main for this test class.
QUILLSPAN_TEST_MAIN(AppDelegateTest)
#include "tst_AppDelegate.moc"
