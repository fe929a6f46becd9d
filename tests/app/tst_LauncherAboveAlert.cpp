// The launcher and the program's alerts, on an X display of the test's own with a window manager, played through the
// X server as a person plays them (XTest): the launcher shown (as its shortcut, a hot corner or a second start show
// it) while an alert of the program is open takes the user's keys and clicks, whichever alert it is and however it
// came (from a settings button, after a confirmation, from the launcher's own menu), and the alert stays open for
// when the user comes back to it; another window of the program brought beneath the launcher leaves it the keys; a
// delete confirmation on the launcher ends as Cancel when the launcher hides, so that the launcher shown again takes
// keys and clicks and nothing is deleted (as it does when the user minimises it, and the launcher with it); an alert
// keeps the keyboard when the window behind it that it blocks (the launcher, the settings window) is clicked; a
// confirmation answered while a later alert is up runs at once; the settings window that the user minimised (with its
// confirmation, or alone) comes back in front at the launcher menu's Settings; a question asked again while its alert
// is open brings that alert to the front instead of a second one, from whichever window it is asked (the update box
// is one for the program); an alert answered with the keyboard hands it to the alert still open on the same window;
// the alert that blocks every window, minimised while a window of the program shows, comes back at once; the alert that the
// window manager shows with the keyboard takes Return, Escape and space while a standalone alert is up too; an alert
// stays above the program's windows that come up after it or are clicked, as the X server stacks them; two alerts
// never land exactly one over the other; and a new alert leaves the title bar of every open one in sight.

#include "AlertDialogs.h"
#include "AppBundleFixture.h"
#include "LaunchpadDatabaseBuilder.h"
#include "MainWindowFixture.h"
#include "VirtualDisplay.h"

#include "app/MainWindowController.h"
#include "model/ApplicationDelegate.h"
#include "model/LocalizedStrings.h"
#include "platform/Bookmark.h"
#include "platform/ui/Alert.h"
#include "platform/ui/RunningApplications.h"
#include "platform/ui/XConnection.h"
#include "settings/SettingsServices.h"
#include "settings/SettingsSidebar.h"
#include "settings/SettingsWindowController.h"
#include "settings/UpdaterController.h"
#include "views/LaunchpadWindow.h"
#include "views/SymbolImageView.h"

#include <QAbstractButton>
#include <QDialog>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QScopeGuard>
#include <QTimer>
#include <QWindow>

#include <xcb/xtest.h>

#include <array>
#include <optional>

using namespace quill;
using quill::test::visibleAlert;

namespace {

constexpr std::uint32_t keysymEscape = 0xff1b;
constexpr std::uint32_t keysymTab = 0xff09;
constexpr std::uint32_t keysymAlt = 0xffe9;
constexpr std::uint32_t keysymReturn = 0xff0d;
constexpr std::uint32_t keysymSpace = 0x20;

// The user's part, played from a timer: steps one after another, each waiting until its condition holds (5 s at
// most), then acting. Every turn runs the virtual clock and the animations a little.
class User : public QObject {
public:
    explicit User(test::MainWindowFixture& f) : m_f(f) {}

    User& when(const QString& what, std::function<bool()> condition, std::function<void()> act = {})
    {
        m_steps.push_back({what, std::move(condition), std::move(act)});
        return *this;
    }
    void start()
    {
        m_waited.start();
        schedule();
    }
    bool finished() const { return m_finished; }
    // What the user waited for in vain; empty when every step came.
    QString failure() const { return m_failure; }

private:
    struct Step {
        QString what;
        std::function<bool()> condition;
        std::function<void()> act;
    };

    void schedule()
    {
        QTimer::singleShot(20, this, [this] { turn(); });
    }
    void turn()
    {
        if (m_finished)
            return;
        schedule();
        if (m_next == m_steps.size()) {
            m_finished = true;
            return;
        }
        const Step& step = m_steps.at(m_next);
        if (step.condition()) {
            ++m_next;
            m_waited.restart();
            if (step.act)
                step.act();
        } else if (m_waited.hasExpired(5000)) {
            m_failure = QStringLiteral("waited in vain for: ") + step.what;
            m_finished = true;
            // Closes the alerts left open.
            for (QWidget* window : QApplication::topLevelWidgets()) {
                if (qobject_cast<QDialog*>(window))
                    window->close();
            }
            return;
        }
        m_f.run(0.02);
    }

    test::MainWindowFixture& m_f;
    std::vector<Step> m_steps;
    std::size_t m_next = 0;
    QElapsedTimer m_waited;
    bool m_finished = false;
    QString m_failure;
};

QPoint globalCenter(const QWidget* widget) { return widget->mapToGlobal(widget->rect().center()); }

QPoint globalCenter(const QGraphicsItem* item, const QGraphicsView* view)
{
    return view->viewport()->mapToGlobal(view->mapFromScene(item->mapToScene(item->boundingRect().center())));
}

// The alert's button of that title.
QAbstractButton* alertButton(QDialog* alert, const QString& title)
{
    for (auto* button : alert->findChildren<QAbstractButton*>()) {
        if (button->text() == title)
            return button;
    }
    return nullptr;
}

// The alert of that title in front (placed by the window manager) with the keyboard: the program's focus window
// and the X server's input focus, where a key typed now goes; a click on its button of that title.
std::function<bool()> alertInFront(const QString& title)
{
    return [title] {
        const QDialog* alert = visibleAlert(title);
        return alert && QGuiApplication::focusWindow() == alert->windowHandle() &&
            test::inputFocus(XConnection()) == quint32(alert->winId());
    };
}
std::function<void()> clickAlertButton(const XConnection& user, const QString& alert, const QString& button)
{
    return [&user, alert, button] { test::fakeClick(user, globalCenter(alertButton(visibleAlert(alert), button))); };
}

// The menu open now, and the screen point of its entry of that title (null when there is none).
QMenu* openMenu() { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); }
QPoint menuEntry(QMenu* menu, const QString& title)
{
    for (QAction* action : menu->actions()) {
        if (action->text().startsWith(title))
            return menu->mapToGlobal(menu->actionGeometry(action).center());
    }
    return {};
}

// The launcher zoomed in and in front; hidden.
bool launcherShown(test::MainWindowFixture& f)
{
    return QGuiApplication::focusWindow() == f.controller->window()->windowHandle() &&
        !f.controller->animator().isAnimating();
}
bool launcherGone(test::MainWindowFixture& f) { return !f.controller->isWindowVisible(); }

// The screen point of the icon of the first application on the launcher's page.
QPoint firstApplicationIcon(test::MainWindowFixture& f)
{
    LaunchpadViewController& launcher = f.controller->viewController();
    const auto& items = launcher.itemsShown();
    const auto app =
        std::find_if(items.begin(), items.end(), [](const LauchpadItem& item) { return item.appInfo(); });
    if (app == items.end())
        return {};
    return globalCenter(launcher.mainCollectionView()->cellForItem({0, int(app - items.begin())}),
                        f.controller->window());
}

// The launcher, just shown (the play's last step shows it), takes the user's keys and clicks above whatever else
// is open: a typed search, Escape (twice: the search, then the launcher), a click beside the icons and a click on an
// application's icon, which launches it; then `atTheEnd` runs.
void playKeysAndClicks(User& play, test::MainWindowFixture& f, const XConnection& user,
                       std::function<void()> atTheEnd = {})
{
    const auto searchText = [&f] { return f.controller->viewController().searchField()->text(); };
    const auto showLauncher = [&f] { f.controller->showWindow(); };
    play.when(QStringLiteral("the launcher in front"), [&f] { return launcherShown(f); },
              [&user] { test::fakeKeyTap(user, 'a'); })
        .when(QStringLiteral("a search for \"a\""), [searchText] { return searchText() == "a"; },
              [&user] { test::fakeKeyTap(user, keysymEscape); })
        .when(QStringLiteral("the search ended by Escape"), [searchText] { return searchText().isEmpty(); },
              [&user] { test::fakeKeyTap(user, keysymEscape); })
        .when(QStringLiteral("the launcher closed by Escape"), [&f] { return launcherGone(f); }, showLauncher)
        .when(QStringLiteral("the launcher again"), [&f] { return launcherShown(f); },
              [&user] { test::fakeClick(user, QPoint(60, 1000)); })
        .when(QStringLiteral("the launcher closed by a click beside the icons"), [&f] { return launcherGone(f); },
              showLauncher)
        .when(QStringLiteral("the launcher once more"), [&f] { return launcherShown(f); },
              [&f, &user] {
                  const QPoint icon = firstApplicationIcon(f);
                  QVERIFY(!icon.isNull());
                  test::fakeClick(user, icon);
              })
        .when(QStringLiteral("an application launched by a click on its icon"),
              [&f] { return !f.workspace.openedApplications.isEmpty() && launcherGone(f); }, std::move(atTheEnd));
}

// The system's Launchpad database that "Import" reads, where the system root's getconf says it is.
void writeSystemDatabase()
{
    const QString userDir = QStringLiteral("/var/folders/qs/T0/");
    const QString getconf = test::systemRoot() + QStringLiteral("/usr/bin/getconf");
    QDir().mkpath(QFileInfo(getconf).absolutePath());
    QFile script(getconf);
    QVERIFY(script.open(QIODevice::WriteOnly | QIODevice::Truncate));
    script.write("#!/bin/sh\nprintf '%s\\n' '" + userDir.toUtf8() + "'\n");
    script.close();
    QVERIFY(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QCOMPARE(test::LaunchpadDatabaseBuilder()
                 .outline(QStringLiteral("root @ROOTPAGE\n  page\n    app com.example.system \"System\"\n"))
                 .write(test::systemRoot() + QStringLiteral("/private") + userDir +
                        QStringLiteral("com.apple.dock.launchpad/db/db")),
             QString());
}

// A layout store whose reset fails: the main bundle has no default layout database for it.
std::unique_ptr<LauchpadItemManager> storeWithoutDefaultDatabase(const QString& storage)
{
    LauchpadItemManager::Environment env = LauchpadItemManager::Environment::standard();
    env.storageDirectory = storage;
    env.resourcePath = [](const QString&) { return QString(); };
    env.systemDatabaseLocation = [] { return std::optional<QString>(); };
    env.printLine = [](const QString&) {};
    return std::make_unique<LauchpadItemManager>(env);
}

// How the launcher's delete confirmation ends in aDeleteConfirmationEndsAsCancel.
enum class ConfirmationEnd { secondStart, anotherProgram, minimised, escapeAfterAClickBehind };

// The boxes of aNewBoxLeavesTheTitleBarOfEveryOpenBoxInSight: Acknowledgements and the Reset confirmation on the
// settings window, the update box of the launcher's menu, the quit's alert and a confirmation on the launcher.
enum class Box { acknowledgements, reset, updates, quit, onTheLauncher };

// Alerts as dialogs, with the answer of each, in the order they were answered.
class AnsweredDialogs final : public AlertPresenter {
public:
    QList<int> answers;

    void show(const Alert& alert, QWidget* window, std::function<void(int answer)> completion) override
    {
        m_dialogs.show(alert, window, [this, completion = std::move(completion)](int answer) {
            answers << answer;
            if (completion)
                completion(answer);
        });
    }

private:
    DialogAlertPresenter m_dialogs;
};

// The program's delegate as far as the launcher's menu needs it: the update check, whose alert belongs to no
// window, as the launcher's menu runs it once the launcher has gone, and the settings window, when one is set.
class MenuDelegate final : public ApplicationDelegate {
public:
    explicit MenuDelegate(std::shared_ptr<AlertPresenter> alerts)
        : m_updater(std::move(alerts), [](const QUrl&) { return false; }, {})
    {
        ApplicationDelegate::setCurrent(this);
    }
    ~MenuDelegate() { ApplicationDelegate::setCurrent(nullptr); }
    void toggleMainWindow() override {}
    void goToNextPage() override {}
    void goToPreviousPage() override {}
    void checkForUpdates() override { m_updater.checkForUpdates(nullptr); }
    void showSettingsWindow() override
    {
        if (settingsWindow)
            settingsWindow->showWindow();
    }
    // Also the settings window's Check for Updates, as the program's settings window asks it.
    UpdaterController& updater() { return m_updater; }

    SettingsWindowController* settingsWindow = nullptr;

private:
    UpdaterController m_updater;
};

// Whether a window of the program took the keyboard since the watch began or was last cleared.
class FocusTaken {
public:
    explicit FocusTaken(std::function<QWindow*()> window)
        : m_connection(QObject::connect(qGuiApp, &QGuiApplication::focusWindowChanged,
                                        [this, window = std::move(window)](QWindow* focus) {
                                            m_taken = m_taken || focus == window();
                                        }))
    {
    }
    ~FocusTaken() { QObject::disconnect(m_connection); }
    bool taken() const { return m_taken; }
    void clear() { m_taken = false; }

private:
    bool m_taken = false;
    QMetaObject::Connection m_connection;
};

// The window manager's frame of a top-level window (the window itself when it has none).
quint32 frameOf(const XConnection& x, quint32 window)
{
    for (;;) {
        const auto tree = xReply<xcb_query_tree_reply_t>(x.get(), xcb_query_tree(x.get(), window), xcb_query_tree_reply);
        if (!tree || tree->parent == x.root() || tree->parent == XCB_WINDOW_NONE)
            return window;
        window = tree->parent;
    }
}
// Whether the window manager stacks the first window above the second.
bool stackedAbove(const XConnection& x, const QWidget* upper, const QWidget* lower)
{
    const auto tree = xReply<xcb_query_tree_reply_t>(x.get(), xcb_query_tree(x.get(), x.root()), xcb_query_tree_reply);
    if (!tree)
        return false;
    // The root's children, bottom first.
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    const std::vector<xcb_window_t> stack(children, children + xcb_query_tree_children_length(tree.get()));
    const auto upperAt = std::find(stack.begin(), stack.end(), frameOf(x, quint32(upper->winId())));
    const auto lowerAt = std::find(stack.begin(), stack.end(), frameOf(x, quint32(lower->winId())));
    return upperAt != stack.end() && lowerAt != stack.end() && upperAt > lowerAt;
}

// Where the window manager shows a top-level window: its frame's geometry on the screen.
QRect placeOf(const XConnection& x, const QWidget* window)
{
    const auto geometry = xReply<xcb_get_geometry_reply_t>(
        x.get(), xcb_get_geometry(x.get(), frameOf(x, quint32(window->winId()))), xcb_get_geometry_reply);
    return geometry ? QRect(geometry->x, geometry->y, geometry->width, geometry->height) : QRect();
}

// The title bar of the window manager's frame around a top-level window: the frame above the window.
QRect titleBarOf(const XConnection& x, const QWidget* window)
{
    const QRect frame = placeOf(x, window);
    const auto inside = xReply<xcb_translate_coordinates_reply_t>(
        x.get(), xcb_translate_coordinates(x.get(), quint32(window->winId()), x.root(), 0, 0),
        xcb_translate_coordinates_reply);
    return inside ? QRect(frame.topLeft(), QSize(frame.width(), inside->dst_y - frame.top())) : QRect();
}

// The alerts of that title on screen.
int visibleAlerts(const QString& title)
{
    int count = 0;
    for (QWidget* window : QApplication::topLevelWidgets())
        count += qobject_cast<QDialog*>(window) && window->isVisible() && window->windowTitle() == title;
    return count;
}

// Whether the window manager minimised the window it watches (as Qt heard it).
class MinimisedSeen final : public QObject {
public:
    bool seen = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::WindowStateChange && static_cast<QWidget*>(watched)->isMinimized())
            seen = true;
        return QObject::eventFilter(watched, event);
    }
};

// The settings window at its Layout section, shown, its alerts shown by `alerts` and its layout store the fixture's;
// its Reset button.
struct LayoutSettings {
    LayoutSettings(test::MainWindowFixture& f, std::shared_ptr<AlertPresenter> alerts)
        : window(f.config, servicesOf(f, std::move(alerts)))
    {
        window.showSection(SettingsSection::layout);
        reset = window.pane(SettingsSection::layout)->findChild<QAbstractButton*>(QStringLiteral("resetButton"));
        window.showWindow();
    }
    static SettingsServices servicesOf(test::MainWindowFixture& f, std::shared_ptr<AlertPresenter> alerts)
    {
        SettingsServices services = SettingsServices::standard();
        services.alerts = std::move(alerts);
        services.itemManager = [&f]() -> LauchpadItemManager& { return *f.store; };
        return services;
    }

    SettingsWindowController window;
    QAbstractButton* reset = nullptr;
};

} // namespace

class LauncherAboveAlertTest : public QObject {
    Q_OBJECT

private slots:
    void theLauncherTakesKeysAndClicksAboveEveryAlert_data()
    {
        QTest::addColumn<QString>("alert");
        // What the runs returned: a confirmation's button (Reset, Import), then -1 for the alert that the user
        // closed in the end (it took none of the keys and clicks meant for the launcher).
        QTest::addColumn<QList<int>>("answers");
        QTest::newRow("a confirmation") << LocalizedStrings::resetLayout() << QList<int>{-1};
        QTest::newRow("Acknowledgements") << LocalizedStrings::acknowledgements() << QList<int>{-1};
        QTest::newRow("Reset Successful after its confirmation")
            << LocalizedStrings::resetSuccessful() << QList<int>{0, -1};
        QTest::newRow("Reset Failed after its confirmation") << LocalizedStrings::resetFailed() << QList<int>{0, -1};
        QTest::newRow("Import Successful after its confirmation")
            << LocalizedStrings::importSuccessful() << QList<int>{0, -1};
        QTest::newRow("Check for Updates from the launcher's menu")
            << LocalizedStrings::checkForUpdates() << QList<int>{-1};
    }

    void theLauncherTakesKeysAndClicksAboveEveryAlert()
    {
        QFETCH(QString, alert);
        test::MainWindowFixture f;
        f.workspace.locate = [](const QString& bundleID) { return QStringLiteral("/Applications/") + bundleID; };
        LaunchpadViewController& launcher = f.controller->viewController();
        LaunchpadWindow* launcherWindow = f.controller->window();
        const XConnection user;
        const auto alerts = std::make_shared<AnsweredDialogs>();
        MenuDelegate delegate(alerts);

        const QTemporaryDir failingStorage(test::isolatedDirectory() + QStringLiteral("/failing-XXXXXX"));
        const std::unique_ptr<LauchpadItemManager> failingStore =
            alert == LocalizedStrings::resetFailed() ? storeWithoutDefaultDatabase(failingStorage.path()) : nullptr;
        if (alert == LocalizedStrings::importSuccessful())
            writeSystemDatabase();
        SettingsServices services = SettingsServices::standard();
        services.alerts = alerts;
        services.itemManager = [&]() -> LauchpadItemManager& { return failingStore ? *failingStore : *f.store; };
        SettingsWindowController settings(f.config, services);
        // The settings button that brings the alert, and its section, shown; none for the launcher's menu.
        QAbstractButton* settingsButton = nullptr;
        if (alert != LocalizedStrings::checkForUpdates()) {
            const bool about = alert == LocalizedStrings::acknowledgements();
            const SettingsSection section = about ? SettingsSection::about : SettingsSection::layout;
            const char* name = about                                          ? "acknowledgementsButton"
                               : alert == LocalizedStrings::importSuccessful() ? "importButton"
                                                                               : "resetButton";
            settings.showSection(section);
            settingsButton = settings.pane(section)->findChild<QAbstractButton*>(QString::fromLatin1(name));
            QVERIFY(settingsButton);
            settings.showWindow();
            QVERIFY(QTest::qWaitForWindowActive(&settings));
        }

        const auto showLauncher = [&] { f.controller->showWindow(); };
        User play(f);
        // The alert comes.
        if (settingsButton)
            test::fakeClick(user, globalCenter(settingsButton));
        if (alert == LocalizedStrings::resetSuccessful() || alert == LocalizedStrings::resetFailed()) {
            play.when(QStringLiteral("the confirmation"), alertInFront(LocalizedStrings::resetLayout()),
                      clickAlertButton(user, LocalizedStrings::resetLayout(), LocalizedStrings::resetConfirm()));
        } else if (alert == LocalizedStrings::importSuccessful()) {
            play.when(QStringLiteral("the confirmation"), alertInFront(LocalizedStrings::importMacOSLayout()),
                      clickAlertButton(user, LocalizedStrings::importMacOSLayout(), LocalizedStrings::importConfirm()));
        } else if (!settingsButton) {
            showLauncher();
            play.when(QStringLiteral("the launcher"), [&] { return launcherShown(f); },
                      [&] { test::fakeClick(user, globalCenter(launcher.menuButton(), launcherWindow)); })
                .when(QStringLiteral("the launcher's menu"), [] { return openMenu() != nullptr; },
                      [&] { test::fakeClick(user, menuEntry(openMenu(), LocalizedStrings::checkForUpdates())); });
        }
        // Above it, the launcher takes keys and clicks.
        QPointer<QDialog> shown;
        bool alertStayed = false;
        play.when(QStringLiteral("the alert"), [&] { return shown = visibleAlert(alert); }, showLauncher);
        playKeysAndClicks(play, f, user, [&] {
            alertStayed = shown && shown->isVisible();
            if (shown)
                shown->close();
        });
        play.start();
        QTRY_VERIFY_WITH_TIMEOUT(play.finished(), 60000);
        QVERIFY2(play.failure().isEmpty(), qPrintable(play.failure()));
        QVERIFY(alertStayed);
        QTEST(alerts->answers, "answers");
        f.run(0.4);
    }

    // Another window of the program brought to the front beneath the launcher, which still covers the screen (the
    // window manager's switcher, Alt+Tab, brings the settings window): the launcher keeps the keyboard, and takes
    // keys and clicks.
    void anotherWindowOfTheProgramLeavesTheKeysToTheLauncher()
    {
        test::MainWindowFixture f;
        f.workspace.locate = [](const QString& bundleID) { return QStringLiteral("/Applications/") + bundleID; };
        const XConnection user;
        SettingsWindowController settings(f.config);
        settings.showWindow();
        QVERIFY(QTest::qWaitForWindowActive(&settings));
        FocusTaken settingsTookTheKeys([&] { return settings.windowHandle(); });

        f.controller->showWindow();
        const auto letGoOfAlt = qScopeGuard([&] { test::fakeKey(user, keysymAlt, false); });
        User play(f);
        // Alt is let go once the switcher holds the keyboard (the launcher has lost it), as a person lets it go.
        play.when(QStringLiteral("the launcher"), [&] { return launcherShown(f); },
                  [&] {
                      settingsTookTheKeys.clear();
                      test::fakeKey(user, keysymAlt, true);
                      test::fakeKeyTap(user, keysymTab);
                  })
            .when(QStringLiteral("the window switcher"), [] { return QGuiApplication::focusWindow() == nullptr; },
                  [&] { test::fakeKey(user, keysymAlt, false); })
            .when(QStringLiteral("the settings window brought to the front"), [&] { return settingsTookTheKeys.taken(); });
        playKeysAndClicks(play, f, user);
        play.start();
        QTRY_VERIFY_WITH_TIMEOUT(play.finished(), 60000);
        QVERIFY2(play.failure().isEmpty(), qPrintable(play.failure()));
        f.run(0.4);
    }

    // The launcher hidden while its delete confirmation is up (closed as a second start or the shortcut closes it,
    // hidden as another program's window comes to the front, or minimised by the window manager with the confirmation
    // that the user minimised): the confirmation ends as Cancel, nothing is deleted, and the launcher shown again (the
    // first way in, which shows a hidden launcher) takes keys and clicks. A click on the launcher behind the confirmation
    // leaves the confirmation the keyboard: Escape answers it as Cancel, and the launcher takes keys and clicks.
    void aDeleteConfirmationEndsAsCancel_data()
    {
        QTest::addColumn<ConfirmationEnd>("end");
        QTest::newRow("the launcher closed by a second start") << ConfirmationEnd::secondStart;
        QTest::newRow("the launcher hidden by another program's window") << ConfirmationEnd::anotherProgram;
        QTest::newRow("the confirmation minimised, and the launcher with it") << ConfirmationEnd::minimised;
        QTest::newRow("Escape after a click on the launcher behind it") << ConfirmationEnd::escapeAfterAClickBehind;
    }
    void aDeleteConfirmationEndsAsCancel()
    {
        QFETCH(ConfirmationEnd, end);
        test::AppBundleFixture bundle;
        bundle.fileName = QStringLiteral("Mail");
        bundle.bundleIdentifier = QStringLiteral("com.example.mail");
        const QString mail = bundle.writeTo(test::systemRoot() + QStringLiteral("/Applications"));
        QVERIFY(!mail.isEmpty());
        const auto removeMail = qScopeGuard([&] { QDir(mail).removeRecursively(); });
        test::MainWindowFixture f;
        f.store->updateRootPages({test::samplePage(
            QStringLiteral("page0"),
            {LauchpadItem(QStringLiteral("mail"), QStringLiteral("Mail"),
                          LauchpadItem::AppInfo{bundle.bundleIdentifier, 0,
                                                Bookmark::create(mail).value_or(QByteArray())})})});
        const XConnection user;
        // The other program's window, gone with its connection.
        const XConnection otherProgram;

        const QString confirmation = QStringLiteral("Delete Mail?");
        QPointer<QDialog> shown;
        bool confirmationEnded = false;
        FocusTaken launcherTookTheClick([&] { return f.controller->window()->windowHandle(); });
        f.controller->showWindow();
        User play(f);
        play.when(QStringLiteral("the launcher"), [&] { return launcherShown(f); },
                  [&] { test::fakeClick(user, firstApplicationIcon(f), 3); })
            .when(QStringLiteral("the application's menu"), [] { return openMenu() != nullptr; },
                  [&] { test::fakeClick(user, menuEntry(openMenu(), LocalizedStrings::deleteItem())); })
            .when(QStringLiteral("the confirmation in front of the launcher"), alertInFront(confirmation), [&] {
                shown = visibleAlert(confirmation);
                switch (end) {
                case ConfirmationEnd::secondStart:
                    f.controller->closeWithAnimation();
                    break;
                case ConfirmationEnd::anotherProgram:
                    RunningApplications::shared().activate(
                        {0, test::mapClientWindow(otherProgram, 0, "Other"), {}});
                    break;
                case ConfirmationEnd::minimised:
                    test::minimiseWindow(user, quint32(shown->winId()));
                    break;
                case ConfirmationEnd::escapeAfterAClickBehind:
                    launcherTookTheClick.clear();
                    test::fakeClick(user, QPoint(60, 1000));
                    break;
                }
            });
        if (end == ConfirmationEnd::escapeAfterAClickBehind) {
            play.when(QStringLiteral("the launcher activated by the click"), [&] { return launcherTookTheClick.taken(); })
                .when(QStringLiteral("the confirmation with the keyboard again"), alertInFront(confirmation),
                      [&] { test::fakeKeyTap(user, keysymEscape); })
                .when(QStringLiteral("the confirmation answered"), [&] { return !(shown && shown->isVisible()); },
                      // Escape was the confirmation's: the launcher stays.
                      [&] { confirmationEnded = f.controller->isWindowVisible(); });
        } else {
            play.when(QStringLiteral("the launcher gone"), [&] { return launcherGone(f); },
                      [&] {
                          confirmationEnded = !(shown && shown->isVisible());
                          f.controller->showWindow();
                      });
        }
        playKeysAndClicks(play, f, user);
        play.start();
        QTRY_VERIFY_WITH_TIMEOUT(play.finished(), 60000);
        QVERIFY2(play.failure().isEmpty(), qPrintable(play.failure()));
        QVERIFY(confirmationEnded);
        QTRY_VERIFY(!shown);
        QVERIFY(QFileInfo::exists(mail + QStringLiteral("/Contents/Info.plist")));
        QCOMPARE(f.workspace.openedApplications, QStringList{mail});
        f.run(0.4);
    }

    // A click on the settings window behind its Reset confirmation activates the settings window, which the
    // confirmation blocks: the confirmation takes the keyboard back, and Escape answers it as Cancel.
    void aClickOnTheWindowBehindAnAlertLeavesTheAlertTheKeys()
    {
        test::MainWindowFixture f;
        const XConnection user;
        const auto alerts = std::make_shared<AnsweredDialogs>();
        LayoutSettings settings(f, alerts);
        QVERIFY(settings.reset);
        QVERIFY(QTest::qWaitForWindowActive(&settings.window));
        FocusTaken settingsTookTheClick([&] { return settings.window.windowHandle(); });

        const QString confirmation = LocalizedStrings::resetLayout();
        test::fakeClick(user, globalCenter(settings.reset));
        User play(f);
        play.when(QStringLiteral("the confirmation"), alertInFront(confirmation),
                  [&] {
                      settingsTookTheClick.clear();
                      test::fakeClick(user, settings.window.mapToGlobal(QPoint(20, settings.window.height() - 20)));
                  })
            .when(QStringLiteral("the settings window activated by the click"),
                  [&] { return settingsTookTheClick.taken(); })
            .when(QStringLiteral("the confirmation with the keyboard again"), alertInFront(confirmation),
                  [&] { test::fakeKeyTap(user, keysymEscape); })
            .when(QStringLiteral("the confirmation answered by Escape"),
                  [&] { return visibleAlert(confirmation) == nullptr; });
        play.start();
        QTRY_VERIFY_WITH_TIMEOUT(play.finished(), 60000);
        QVERIFY2(play.failure().isEmpty(), qPrintable(play.failure()));
        QCOMPARE(alerts->answers, QList<int>{-1});
        f.run(0.4);
    }

    // Reset confirmed while a later alert is up (Check for Updates, from the launcher's menu): the reset runs at
    // once and tells its result while the later alert is still open; the later one is answered after.
    void aConfirmedResetRunsWhileALaterAlertIsUp()
    {
        test::MainWindowFixture f;
        const XConnection user;
        const auto alerts = std::make_shared<AnsweredDialogs>();
        MenuDelegate delegate(alerts);
        LayoutSettings settings(f, alerts);
        QVERIFY(settings.reset);
        QVERIFY(QTest::qWaitForWindowActive(&settings.window));
        // What the user arranged, which the reset replaces.
        f.store->updateRootPages({test::samplePage(QStringLiteral("mine"), {test::sampleApp(QStringLiteral("mine"))})});
        f.store->saveCurrentState();
        const auto stateHoldsMine = [&f] {
            QFile state(f.storage.path() + QStringLiteral("/launchpad_state.json"));
            return state.open(QIODevice::ReadOnly) && state.readAll().contains("com.example.mine");
        };
        QVERIFY(stateHoldsMine());

        LaunchpadViewController& launcher = f.controller->viewController();
        QPointer<QDialog> updates;
        bool updatesOpenAtTheResult = false;
        bool resetWritten = false;
        test::fakeClick(user, globalCenter(settings.reset));
        User play(f);
        play.when(QStringLiteral("the confirmation"), alertInFront(LocalizedStrings::resetLayout()),
                  [&] { f.controller->showWindow(); })
            .when(QStringLiteral("the launcher"), [&] { return launcherShown(f); },
                  [&] { test::fakeClick(user, globalCenter(launcher.menuButton(), f.controller->window())); })
            .when(QStringLiteral("the launcher's menu"), [] { return openMenu() != nullptr; },
                  [&] { test::fakeClick(user, menuEntry(openMenu(), LocalizedStrings::checkForUpdates())); })
            .when(QStringLiteral("the update check's alert"),
                  [&] { return launcherGone(f) && (updates = visibleAlert(LocalizedStrings::checkForUpdates())); })
            // Moved off the confirmation, as a person would drag it (again while the window manager places it).
            .when(QStringLiteral("the update check's alert off the confirmation"),
                  [&] {
                      const QDialog* confirmation = visibleAlert(LocalizedStrings::resetLayout());
                      if (!updates || !confirmation)
                          return false;
                      if (!updates->frameGeometry().intersects(confirmation->frameGeometry()))
                          return true;
                      updates->move(0, 0);
                      return false;
                  },
                  clickAlertButton(user, LocalizedStrings::resetLayout(), LocalizedStrings::resetConfirm()))
            .when(QStringLiteral("the reset's result"),
                  [&] { return visibleAlert(LocalizedStrings::resetSuccessful()) != nullptr; },
                  [&] {
                      updatesOpenAtTheResult = updates && updates->isVisible();
                      resetWritten = !stateHoldsMine();
                      visibleAlert(LocalizedStrings::resetSuccessful())->close();
                      if (updates)
                          updates->close();
                  });
        play.start();
        QTRY_VERIFY_WITH_TIMEOUT(play.finished(), 60000);
        QVERIFY2(play.failure().isEmpty(), qPrintable(play.failure()));
        QVERIFY(updatesOpenAtTheResult);
        QVERIFY(resetWritten);
        QCOMPARE(alerts->answers, (QList<int>{0, -1, -1}));
        f.run(0.4);
    }

    // The settings window minimised with the window manager's own minimise (alone, or with its Reset confirmation,
    // which the user minimised): the launcher menu's Settings brings it back in front with the keyboard, its
    // confirmation in front of it.
    void aMinimisedSettingsWindowComesBackAtTheMenusSettings_data()
    {
        QTest::addColumn<bool>("withConfirmation");
        QTest::newRow("the settings window minimised") << false;
        QTest::newRow("its Reset confirmation minimised, and the window with it") << true;
    }
    void aMinimisedSettingsWindowComesBackAtTheMenusSettings()
    {
        QFETCH(bool, withConfirmation);
        test::MainWindowFixture f;
        const XConnection user;
        const auto alerts = std::make_shared<AnsweredDialogs>();
        MenuDelegate delegate(alerts);
        LayoutSettings settings(f, alerts);
        delegate.settingsWindow = &settings.window;
        QVERIFY(settings.reset);
        QVERIFY(QTest::qWaitForWindowActive(&settings.window));
        const auto settingsWindow = quint32(settings.window.winId());
        const QString confirmation = LocalizedStrings::resetLayout();
        LaunchpadViewController& launcher = f.controller->viewController();

        User play(f);
        if (withConfirmation) {
            test::fakeClick(user, globalCenter(settings.reset));
            play.when(QStringLiteral("the confirmation"), alertInFront(confirmation),
                      [&] { test::minimiseWindow(user, quint32(visibleAlert(confirmation)->winId())); });
        } else {
            test::minimiseWindow(user, settingsWindow);
        }
        play.when(QStringLiteral("the settings window minimised"), [&] { return test::isMinimised(user, settingsWindow); },
                  [&] { f.controller->showWindow(); })
            .when(QStringLiteral("the launcher"), [&] { return launcherShown(f); },
                  [&] { test::fakeClick(user, globalCenter(launcher.menuButton(), f.controller->window())); })
            .when(QStringLiteral("the launcher's menu"), [] { return openMenu() != nullptr; },
                  [&] { test::fakeClick(user, menuEntry(openMenu(), LocalizedStrings::settings())); });
        if (withConfirmation) {
            play.when(QStringLiteral("the settings window back, its confirmation in front"),
                      [&] { return !test::isMinimised(user, settingsWindow) && alertInFront(confirmation)(); },
                      [&] { test::fakeKeyTap(user, keysymEscape); })
                .when(QStringLiteral("the confirmation answered by Escape"),
                      [&] { return visibleAlert(confirmation) == nullptr; });
        } else {
            play.when(QStringLiteral("the settings window back in front"), [&] {
                return !test::isMinimised(user, settingsWindow) &&
                    QGuiApplication::focusWindow() == settings.window.windowHandle();
            });
        }
        play.start();
        QTRY_VERIFY_WITH_TIMEOUT(play.finished(), 60000);
        QVERIFY2(play.failure().isEmpty(), qPrintable(play.failure()));
        QCOMPARE(alerts->answers, withConfirmation ? QList<int>{-1} : QList<int>{});
        f.run(0.4);
    }

    // The launcher menu's Check for Updates chosen again while its alert is open (the settings window open too):
    // the open alert comes to the front with the keyboard, no second one; Return answers it, and none is left.
    void aQuestionAskedAgainBringsItsAlertToTheFront()
    {
        test::MainWindowFixture f;
        const XConnection user;
        const auto alerts = std::make_shared<AnsweredDialogs>();
        MenuDelegate delegate(alerts);
        LayoutSettings settings(f, alerts);
        QVERIFY(QTest::qWaitForWindowActive(&settings.window));
        const QString updates = LocalizedStrings::checkForUpdates();
        const auto updateAlerts = [&updates] { return visibleAlerts(updates); };
        LaunchpadViewController& launcher = f.controller->viewController();
        const auto clickMenuButton = [&] {
            test::fakeClick(user, globalCenter(launcher.menuButton(), f.controller->window()));
        };
        const auto clickCheckForUpdates = [&] { test::fakeClick(user, menuEntry(openMenu(), updates)); };

        int alertsAtTheRepeat = 0;
        f.controller->showWindow();
        User play(f);
        play.when(QStringLiteral("the launcher"), [&] { return launcherShown(f); }, clickMenuButton)
            .when(QStringLiteral("the launcher's menu"), [] { return openMenu() != nullptr; }, clickCheckForUpdates)
            .when(QStringLiteral("the update check's alert"),
                  [&] { return launcherGone(f) && visibleAlert(updates) != nullptr; }, [&] { f.controller->showWindow(); })
            .when(QStringLiteral("the launcher again"), [&] { return launcherShown(f); }, clickMenuButton)
            .when(QStringLiteral("the launcher's menu again"), [] { return openMenu() != nullptr; },
                  clickCheckForUpdates)
            .when(QStringLiteral("the update check's alert in front"),
                  [&] { return launcherGone(f) && alerts->answers.size() == 1 && alertInFront(updates)(); },
                  [&] {
                      alertsAtTheRepeat = updateAlerts();
                      test::fakeKeyTap(user, keysymReturn);
                  })
            .when(QStringLiteral("the update check answered by Return"), [&] { return alerts->answers.size() == 2; });
        play.start();
        QTRY_VERIFY_WITH_TIMEOUT(play.finished(), 60000);
        QVERIFY2(play.failure().isEmpty(), qPrintable(play.failure()));
        QCOMPARE(alertsAtTheRepeat, 1);
        // The repeat ended at once as Cancel; the alert was answered with its default button.
        QCOMPARE(alerts->answers, (QList<int>{-1, 0}));
        f.run(0.4);
        QCOMPARE(updateAlerts(), 0);
    }

    // Two alerts standing alone (as the launcher's menu shows its alerts), the settings window clicked between them:
    // Return answers the one in front, and the keyboard goes to the other, not to the settings window, so a second
    // Return answers it.
    void anAnsweredAlertHandsTheKeyboardToTheOtherAlertStandingAlone()
    {
        test::MainWindowFixture f;
        const XConnection user;
        const auto alerts = std::make_shared<AnsweredDialogs>();
        LayoutSettings settings(f, alerts);
        QVERIFY(QTest::qWaitForWindowActive(&settings.window));
        const auto question = [](const QString& text) {
            return Alert{Alert::Style::warning, text, {}, {LocalizedStrings::ok(), LocalizedStrings::cancel()}};
        };
        const QString first = QStringLiteral("First question?");
        const QString second = QStringLiteral("Second question?");

        alerts->show(question(first), nullptr, {});
        User play(f);
        const auto settingsWindowInFront = [&] {
            return QGuiApplication::focusWindow() == settings.window.windowHandle() &&
                test::inputFocus(user) == quint32(settings.window.winId());
        };
        play.when(QStringLiteral("the first alert"), alertInFront(first),
                  [&] { test::fakeClick(user, settings.window.mapToGlobal(QPoint(20, settings.window.height() - 20))); })
            .when(QStringLiteral("the settings window clicked"), settingsWindowInFront,
                  [&] { alerts->show(question(second), nullptr, {}); })
            .when(QStringLiteral("the second alert"), alertInFront(second),
                  [&] { test::fakeKeyTap(user, keysymReturn); })
            .when(QStringLiteral("the first alert with the keyboard again"),
                  [&] { return visibleAlert(second) == nullptr && alertInFront(first)(); },
                  [&] { test::fakeKeyTap(user, keysymReturn); })
            .when(QStringLiteral("the first alert answered by Return"), [&] { return visibleAlert(first) == nullptr; });
        play.start();
        QTRY_VERIFY_WITH_TIMEOUT(play.finished(), 60000);
        QVERIFY2(play.failure().isEmpty(), qPrintable(play.failure()));
        QCOMPARE(alerts->answers, (QList<int>{0, 0}));
        f.run(0.4);
    }

    // The quit's alert, which blocks every window, minimised by the user while the settings window stays on screen:
    // the window manager hands the keyboard to the settings window, which the alert blocks, and the alert comes back
    // at once, restored and in front with the keyboard (a dead settings window is never left), and Return answers it.
    void aMinimisedAlertThatBlocksEveryWindowComesBackWhileItsWindowsShow()
    {
        test::MainWindowFixture f;
        const XConnection user;
        const auto alerts = std::make_shared<AnsweredDialogs>();
        LayoutSettings settings(f, alerts);
        QVERIFY(QTest::qWaitForWindowActive(&settings.window));
        Alert quit{Alert::Style::critical, LocalizedStrings::notSaved(false, true), QStringLiteral("Lost."),
                   {LocalizedStrings::ok()}};
        quit.blocksEveryWindow = true;
        const QString title = quit.messageText;

        alerts->show(quit, nullptr, {});
        MinimisedSeen minimised;
        quint32 alert = 0;
        User play(f);
        play.when(QStringLiteral("the alert"), alertInFront(title),
                  [&] {
                      visibleAlert(title)->installEventFilter(&minimised);
                      test::minimiseWindow(user, alert = quint32(visibleAlert(title)->winId()));
                  })
            .when(QStringLiteral("the alert minimised, then back in front"),
                  [&] { return minimised.seen && !test::isMinimised(user, alert) && alertInFront(title)(); },
                  [&] { test::fakeKeyTap(user, keysymReturn); })
            .when(QStringLiteral("the alert answered by Return"), [&] { return visibleAlert(title) == nullptr; });
        play.start();
        QTRY_VERIFY_WITH_TIMEOUT(play.finished(), 60000);
        QVERIFY2(play.failure().isEmpty(), qPrintable(play.failure()));
        QCOMPARE(alerts->answers, QList<int>{0});
        f.run(0.4);
    }

    // The settings window's Acknowledgements open, then the launcher menu's Check for Updates, then a click on the
    // settings window: Acknowledgements, which blocks that window, has the keyboard as the window manager shows it,
    // and takes Return, Escape and space. Played over and over: the keys went astray in some plays only.
    void theBoxWithTheKeyboardTakesItsKeysWhileTheUpdateBoxIsUp()
    {
        test::MainWindowFixture f;
        const XConnection user;
        const auto alerts = std::make_shared<AnsweredDialogs>();
        MenuDelegate delegate(alerts);
        SettingsWindowController settings(f.config, LayoutSettings::servicesOf(f, alerts));
        settings.showSection(SettingsSection::about);
        QAbstractButton* acknowledgementsButton =
            settings.pane(SettingsSection::about)->findChild<QAbstractButton*>(QStringLiteral("acknowledgementsButton"));
        QVERIFY(acknowledgementsButton);
        settings.showWindow();
        QVERIFY(QTest::qWaitForWindowActive(&settings));
        const QString acknowledgements = LocalizedStrings::acknowledgements();
        const QString updates = LocalizedStrings::checkForUpdates();
        LaunchpadViewController& launcher = f.controller->viewController();
        const auto settingsInFront = [&] {
            return QGuiApplication::focusWindow() == settings.windowHandle() &&
                test::inputFocus(user) == quint32(settings.winId());
        };

        // The answers: Acknowledgements' (OK for Return and space, Cancel for Escape), then the update box's, closed.
        QList<int> answers;
        User play(f);
        for (int round = 0; round < 12; ++round) {
            const std::uint32_t key = std::array{keysymReturn, keysymEscape, keysymSpace}.at(std::size_t(round % 3));
            answers << (key == keysymEscape ? -1 : 0) << -1;
            play.when(QStringLiteral("the settings window in front"), settingsInFront,
                      [&] { test::fakeClick(user, globalCenter(acknowledgementsButton)); })
                .when(QStringLiteral("Acknowledgements"), alertInFront(acknowledgements),
                      [&] { f.controller->showWindow(); })
                .when(QStringLiteral("the launcher"), [&] { return launcherShown(f); },
                      [&] { test::fakeClick(user, globalCenter(launcher.menuButton(), f.controller->window())); })
                .when(QStringLiteral("the launcher's menu"), [] { return openMenu() != nullptr; },
                      [&] { test::fakeClick(user, menuEntry(openMenu(), updates)); })
                .when(QStringLiteral("the update box"), [&] { return launcherGone(f) && alertInFront(updates)(); },
                      [&] { test::fakeClick(user, settings.mapToGlobal(QPoint(20, settings.height() - 20))); })
                .when(QStringLiteral("Acknowledgements with the X server's focus after the click"),
                      [&] {
                          const QDialog* box = visibleAlert(acknowledgements);
                          return box && test::inputFocus(user) == quint32(box->winId());
                      },
                      [&user, key] { test::fakeKeyTap(user, key); })
                .when(QStringLiteral("Acknowledgements answered by its key"),
                      [&] { return visibleAlert(acknowledgements) == nullptr; },
                      [&] { visibleAlert(updates)->close(); })
                .when(QStringLiteral("the update box closed"), [&] { return visibleAlert(updates) == nullptr; },
                      [&] { settings.showWindow(); });
        }
        play.start();
        QTRY_VERIFY_WITH_TIMEOUT(play.finished(), 600000);
        QVERIFY2(play.failure().isEmpty(), qPrintable(play.failure()));
        QCOMPARE(alerts->answers, answers);
        f.run(0.4);
    }

    // The launcher menu's Check for Updates, then the menu's Settings: the update box stays above the settings window
    // that came up after it. The General pane's Check for Updates then brings that box to the front with the
    // keyboard, no second one, and Return answers it.
    void theUpdateBoxIsOneForTheProgramAndStaysAboveItsWindows()
    {
        test::MainWindowFixture f;
        const XConnection user;
        const auto alerts = std::make_shared<AnsweredDialogs>();
        MenuDelegate delegate(alerts);
        SettingsServices services = LayoutSettings::servicesOf(f, alerts);
        std::optional<SettingsWindowController> settings;
        services.checkForUpdates = [&] { delegate.updater().checkForUpdates(&*settings); };
        settings.emplace(f.config, services);
        delegate.settingsWindow = &*settings;
        QAbstractButton* checkButton = settings->pane(SettingsSection::general)
                                           ->findChild<QAbstractButton*>(QStringLiteral("checkForUpdatesButton"));
        QVERIFY(checkButton);
        const QString updates = LocalizedStrings::checkForUpdates();
        LaunchpadViewController& launcher = f.controller->viewController();
        const auto clickMenuButton = [&] {
            test::fakeClick(user, globalCenter(launcher.menuButton(), f.controller->window()));
        };
        const auto buttonRect = [&] { return QRect(checkButton->mapToGlobal(QPoint()), checkButton->size()); };

        int alertsAtTheRepeat = 0;
        f.controller->showWindow();
        User play(f);
        play.when(QStringLiteral("the launcher"), [&] { return launcherShown(f); }, clickMenuButton)
            .when(QStringLiteral("the launcher's menu"), [] { return openMenu() != nullptr; },
                  [&] { test::fakeClick(user, menuEntry(openMenu(), updates)); })
            .when(QStringLiteral("the update box"), [&] { return launcherGone(f) && alertInFront(updates)(); },
                  [&] { f.controller->showWindow(); })
            .when(QStringLiteral("the launcher again"), [&] { return launcherShown(f); }, clickMenuButton)
            .when(QStringLiteral("the launcher's menu again"), [] { return openMenu() != nullptr; },
                  [&] { test::fakeClick(user, menuEntry(openMenu(), LocalizedStrings::settings())); })
            .when(QStringLiteral("the settings window in front, the update box above it"),
                  [&] {
                      const QDialog* box = visibleAlert(updates);
                      return launcherGone(f) && settings->isVisible() && box &&
                          stackedAbove(user, box, &*settings);
                  })
            // Moved off the button, as a person would drag it.
            .when(QStringLiteral("the update box off the General pane's Check for Updates"),
                  [&] {
                      QDialog* box = visibleAlert(updates);
                      if (!box->frameGeometry().intersects(buttonRect()))
                          return true;
                      box->move(0, 0);
                      return false;
                  },
                  [&] { test::fakeClick(user, buttonRect().center()); })
            .when(QStringLiteral("the update box in front again"),
                  [&] { return alerts->answers.size() == 1 && alertInFront(updates)(); },
                  [&] {
                      alertsAtTheRepeat = visibleAlerts(updates);
                      test::fakeKeyTap(user, keysymReturn);
                  })
            .when(QStringLiteral("the update box answered by Return"), [&] { return alerts->answers.size() == 2; });
        play.start();
        QTRY_VERIFY_WITH_TIMEOUT(play.finished(), 60000);
        QVERIFY2(play.failure().isEmpty(), qPrintable(play.failure()));
        QCOMPARE(alertsAtTheRepeat, 1);
        // The repeat ended at once as Cancel; the box was answered with its default button.
        QCOMPARE(alerts->answers, (QList<int>{-1, 0}));
        f.run(0.4);
        QCOMPARE(visibleAlerts(updates), 0);
    }

    // The settings window's Reset confirmation open, then the launcher menu's Check for Updates: the update box does
    // not land over the confirmation (both would sit in the middle of the screen): the confirmation's corner, where
    // its title begins, stays in sight.
    void twoBoxesNeverCoverEachOtherExactly()
    {
        test::MainWindowFixture f;
        const XConnection user;
        const auto alerts = std::make_shared<AnsweredDialogs>();
        MenuDelegate delegate(alerts);
        LayoutSettings settings(f, alerts);
        QVERIFY(settings.reset);
        QVERIFY(QTest::qWaitForWindowActive(&settings.window));
        const QString confirmation = LocalizedStrings::resetLayout();
        const QString updates = LocalizedStrings::checkForUpdates();
        LaunchpadViewController& launcher = f.controller->viewController();

        QRect confirmationPlace;
        QRect updatesPlace;
        test::fakeClick(user, globalCenter(settings.reset));
        User play(f);
        play.when(QStringLiteral("the confirmation"), alertInFront(confirmation), [&] { f.controller->showWindow(); })
            .when(QStringLiteral("the launcher"), [&] { return launcherShown(f); },
                  [&] { test::fakeClick(user, globalCenter(launcher.menuButton(), f.controller->window())); })
            .when(QStringLiteral("the launcher's menu"), [] { return openMenu() != nullptr; },
                  [&] { test::fakeClick(user, menuEntry(openMenu(), updates)); })
            .when(QStringLiteral("the update box placed"),
                  [&] { return launcherGone(f) && alertInFront(updates)(); },
                  [&] {
                      confirmationPlace = placeOf(user, visibleAlert(confirmation));
                      updatesPlace = placeOf(user, visibleAlert(updates));
                      visibleAlert(updates)->close();
                      visibleAlert(confirmation)->close();
                  });
        play.start();
        QTRY_VERIFY_WITH_TIMEOUT(play.finished(), 60000);
        QVERIFY2(play.failure().isEmpty(), qPrintable(play.failure()));
        QVERIFY(!confirmationPlace.isEmpty());
        QVERIFY2(!updatesPlace.contains(confirmationPlace.topLeft() + QPoint(8, 8)),
                 qPrintable(QStringLiteral("the update box at %1,%2 over the confirmation at %3,%4")
                                .arg(updatesPlace.x())
                                .arg(updatesPlace.y())
                                .arg(confirmationPlace.x())
                                .arg(confirmationPlace.y())));
        f.run(0.4);
    }

    // The launcher menu's Check for Updates, then the settings window: whatever the user clicks on the settings
    // window, which the window manager raises (a section of its sidebar, its title bar, its Reset button, whose
    // confirmation comes up), the update box comes back above it as the X server stacks them, until it is answered.
    void anOpenBoxStaysAboveTheProgramsWindowsWhateverIsClicked()
    {
        test::MainWindowFixture f;
        const XConnection user;
        const auto alerts = std::make_shared<AnsweredDialogs>();
        MenuDelegate delegate(alerts);
        LayoutSettings settings(f, alerts);
        QVERIFY(settings.reset);
        QVERIFY(QTest::qWaitForWindowActive(&settings.window));
        const auto* sidebar = settings.window.findChild<SettingsSidebar*>();
        QVERIFY(sidebar);
        const auto clickSection = [&](SettingsSection section) {
            test::fakeClick(user, sidebar->viewport()->mapToGlobal(
                                      sidebar->visualItemRect(sidebar->item(int(section))).center()));
        };
        const auto showing = [&](SettingsSection section) { return settings.window.currentSection() == section; };
        const QString updates = LocalizedStrings::checkForUpdates();
        const QString confirmation = LocalizedStrings::resetLayout();
        const auto updatesAboveSettings = [&] {
            const QDialog* box = visibleAlert(updates);
            return box && stackedAbove(user, box, &settings.window);
        };
        QElapsedTimer sinceTheClick;

        delegate.checkForUpdates();
        User play(f);
        play.when(QStringLiteral("the update box"), alertInFront(updates))
            // Moved off the settings window, as a person would drag it, so that the clicks reach that window.
            .when(QStringLiteral("the update box off the settings window"),
                  [&] {
                      QDialog* box = visibleAlert(updates);
                      if (!box->frameGeometry().intersects(settings.window.frameGeometry()))
                          return true;
                      box->move(0, 0);
                      return false;
                  },
                  [&] { settings.window.showWindow(); })
            .when(QStringLiteral("the settings window in front, beneath the update box"),
                  [&] {
                      return QGuiApplication::focusWindow() == settings.window.windowHandle() &&
                          updatesAboveSettings();
                  },
                  [&] { clickSection(SettingsSection::general); })
            .when(QStringLiteral("General, clicked in the sidebar, beneath the update box"),
                  [&] { return showing(SettingsSection::general) && updatesAboveSettings(); },
                  [&] {
                      test::fakeClick(user, titleBarOf(user, &settings.window).center());
                      sinceTheClick.start();
                  })
            // A click on the title bar of the window that has the keyboard changes nothing the program hears of.
            .when(QStringLiteral("the settings window, clicked on its title bar, beneath the update box"),
                  [&] { return sinceTheClick.hasExpired(1000) && updatesAboveSettings(); },
                  [&] { clickSection(SettingsSection::layout); })
            .when(QStringLiteral("Layout, clicked in the sidebar, beneath the update box"),
                  [&] { return showing(SettingsSection::layout) && updatesAboveSettings(); },
                  [&] { test::fakeClick(user, globalCenter(settings.reset)); })
            .when(QStringLiteral("the confirmation in front, the settings window beneath the update box"),
                  [&] { return alertInFront(confirmation)() && updatesAboveSettings(); },
                  [&] { test::fakeKeyTap(user, keysymEscape); })
            .when(QStringLiteral("the confirmation answered, the settings window beneath the update box"),
                  [&] { return visibleAlert(confirmation) == nullptr && updatesAboveSettings(); },
                  [&] { visibleAlert(updates)->close(); });
        play.start();
        QTRY_VERIFY_WITH_TIMEOUT(play.finished(), 60000);
        QVERIFY2(play.failure().isEmpty(), qPrintable(play.failure()));
        QCOMPARE(alerts->answers, (QList<int>{-1, -1}));
        f.run(0.4);
    }

    // Boxes opened one after another, each left open: each new one, placed with the window manager's frame, on the
    // screen, covers the title bar of no box open before it, nor has its own under one of them.
    void aNewBoxLeavesTheTitleBarOfEveryOpenBoxInSight_data()
    {
        QTest::addColumn<QList<Box>>("boxes");
        QTest::newRow("the update box over Acknowledgements") << QList<Box>{Box::acknowledgements, Box::updates};
        QTest::newRow("a box of the launcher over the update box") << QList<Box>{Box::updates, Box::onTheLauncher};
        QTest::newRow("the quit's alert over the update box") << QList<Box>{Box::updates, Box::quit};
        QTest::newRow("the Reset confirmation, the update box, the quit's alert")
            << QList<Box>{Box::reset, Box::updates, Box::quit};
    }
    void aNewBoxLeavesTheTitleBarOfEveryOpenBoxInSight()
    {
        QFETCH(QList<Box>, boxes);
        test::MainWindowFixture f;
        const XConnection user;
        const auto alerts = std::make_shared<AnsweredDialogs>();
        MenuDelegate delegate(alerts);
        LayoutSettings settings(f, alerts);
        settings.window.showSection(SettingsSection::about);
        QAbstractButton* acknowledgements = settings.window.pane(SettingsSection::about)
                                                ->findChild<QAbstractButton*>(QStringLiteral("acknowledgementsButton"));
        QVERIFY(acknowledgements && settings.reset);
        QVERIFY(QTest::qWaitForWindowActive(&settings.window));
        // With the texts the program gives them.
        Alert quit{Alert::Style::critical, LocalizedStrings::notSaved(false, true),
                   LocalizedStrings::format(LocalizedStrings::settingsLostAtQuit(),
                                            {QStringLiteral("Could not write \"/home/user/.config/Quillspan/"
                                                            "com.zentrova.Quillspan.plist\": Not a directory")}),
                   {LocalizedStrings::ok()}};
        quit.blocksEveryWindow = true;
        const Alert onTheLauncher{
            Alert::Style::warning, QStringLiteral("Delete Contacts?"),
            LocalizedStrings::deleteAppWarning() + QStringLiteral("\n\n/Applications/Contacts.app"),
            {LocalizedStrings::deleteItem(), LocalizedStrings::cancel()}};
        const auto titleOf = [&](Box box) {
            switch (box) {
            case Box::acknowledgements: return LocalizedStrings::acknowledgements();
            case Box::reset: return LocalizedStrings::resetLayout();
            case Box::updates: return LocalizedStrings::checkForUpdates();
            case Box::quit: return quit.messageText;
            case Box::onTheLauncher: return onTheLauncher.messageText;
            }
            return QString();
        };
        const auto open = [&](Box box) {
            switch (box) {
            case Box::acknowledgements: acknowledgements->click(); break;
            case Box::reset: settings.reset->click(); break;
            case Box::updates: delegate.checkForUpdates(); break;
            case Box::quit: alerts->show(quit, nullptr, {}); break;
            case Box::onTheLauncher: alerts->show(onTheLauncher, f.controller->window(), {}); break;
            }
        };

        QList<QRect> frames;
        QList<QRect> titleBars;
        User play(f);
        for (const Box box : boxes) {
            if (box == Box::onTheLauncher)
                play.when(QStringLiteral("the launcher asked for"), [] { return true; },
                          [&] { f.controller->showWindow(); })
                    .when(QStringLiteral("the launcher"), [&] { return launcherShown(f); });
            play.when(QStringLiteral("the box before placed"), [] { return true; }, [&open, box] { open(box); })
                .when(titleOf(box) + QStringLiteral(" placed"), alertInFront(titleOf(box)), [&, box] {
                    frames << placeOf(user, visibleAlert(titleOf(box)));
                    titleBars << titleBarOf(user, visibleAlert(titleOf(box)));
                });
        }
        play.when(QStringLiteral("every box placed"), [] { return true; }, [&] {
            for (const Box box : boxes)
                visibleAlert(titleOf(box))->close();
        });
        play.start();
        QTRY_VERIFY_WITH_TIMEOUT(play.finished(), 60000);
        QVERIFY2(play.failure().isEmpty(), qPrintable(play.failure()));
        const auto text = [](const QRect& r) {
            return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
        };
        for (qsizetype newer = 0; newer < boxes.size(); ++newer) {
            QVERIFY2(QRect(0, 0, 1920, 1080).contains(frames.at(newer)), qPrintable(text(frames.at(newer))));
            for (qsizetype older = 0; older < newer; ++older) {
                QVERIFY(!titleBars.at(older).isEmpty());
                // Whichever of the two the window manager puts above the other.
                QVERIFY2(!frames.at(newer).intersects(titleBars.at(older)) &&
                             !frames.at(older).intersects(titleBars.at(newer)),
                         qPrintable(QStringLiteral("%1 at %2 and the title bar of %3 at %4 meet")
                                        .arg(titleOf(boxes.at(newer)), text(frames.at(newer)),
                                             titleOf(boxes.at(older)), text(titleBars.at(older)))));
            }
        }
        f.run(0.4);
    }
};

int main(int argc, char** argv)
{
    test::ProgramDisplay display(true);
    if (!display.ready())
        return 1;
    QUILLSPAN_RUN_TESTS(LauncherAboveAlertTest)
}

#include "tst_LauncherAboveAlert.moc"
