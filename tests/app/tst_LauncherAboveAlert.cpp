// The launcher shown (as its shortcut, a hot corner or a second start show it) while an alert of the program is
// open, on an X display of the test's own with a window manager: whichever alert it is and however it came (from a
// settings button, after a confirmation, from the launcher's own menu), the launcher takes the user's keys and
// clicks, typed and clicked through the X server, and the alert stays open for when the user comes back to it.

#include "LaunchpadDatabaseBuilder.h"
#include "MainWindowFixture.h"
#include "VirtualDisplay.h"

#include "app/MainWindowController.h"
#include "model/ApplicationDelegate.h"
#include "model/LocalizedStrings.h"
#include "platform/ui/Alert.h"
#include "platform/ui/XConnection.h"
#include "settings/SettingsServices.h"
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

using namespace quill;

namespace {

constexpr std::uint32_t keysymEscape = 0xff1b;

// The user's part, played from a timer that also fires inside an alert's own event loop (running an alert returns
// only when it ends): steps one after another, each waiting until its condition holds (5 s at most), then acting.
// Every turn runs the virtual clock and the animations a little.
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
        // The next turn first: an act, or the events run below, may start an alert's loop, inside which the play
        // goes on.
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
            // Ends the alerts' loops, so that the test comes back.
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

QDialog* visibleAlert(const QString& title)
{
    for (QWidget* window : QApplication::topLevelWidgets()) {
        auto* dialog = qobject_cast<QDialog*>(window);
        if (dialog && dialog->isVisible() && dialog->windowTitle() == title)
            return dialog;
    }
    return nullptr;
}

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

// Alerts as dialogs, with what each modal run returned.
class AnsweredDialogs final : public AlertPresenter {
public:
    QList<int> answers;

    int runModal(const Alert& alert, QWidget* window) override
    {
        answers << m_dialogs.runModal(alert, window);
        return answers.constLast();
    }
    void beginSheet(const Alert& alert, QWidget* window, std::function<void(int answer)> completion) override
    {
        m_dialogs.beginSheet(alert, window, std::move(completion));
    }

private:
    DialogAlertPresenter m_dialogs;
};

// The program's delegate as far as the launcher's menu needs it: the update check, whose alert belongs to no
// window, as the launcher's menu runs it once the launcher has gone.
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

private:
    UpdaterController m_updater;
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

        // Zoomed in and in front.
        const auto launcherShown = [&] {
            return QGuiApplication::focusWindow() == launcherWindow->windowHandle() &&
                !f.controller->animator().isAnimating();
        };
        const auto launcherGone = [&] { return !f.controller->isWindowVisible(); };
        const auto showLauncher = [&] { f.controller->showWindow(); };
        // A confirmation in front (placed by the window manager), and a click on its button.
        const auto confirmationInFront = [](const QString& title) {
            return [title] {
                const QDialog* confirmation = visibleAlert(title);
                return confirmation && QGuiApplication::focusWindow() == confirmation->windowHandle();
            };
        };
        const auto confirm = [&](const QString& confirmation, const QString& button) {
            return [&, confirmation, button] {
                test::fakeClick(user, globalCenter(alertButton(visibleAlert(confirmation), button)));
            };
        };
        User play(f);
        QMenu* menu = nullptr;
        // The alert comes.
        if (settingsButton)
            test::fakeClick(user, globalCenter(settingsButton));
        if (alert == LocalizedStrings::resetSuccessful() || alert == LocalizedStrings::resetFailed()) {
            play.when(QStringLiteral("the confirmation"), confirmationInFront(LocalizedStrings::resetLayout()),
                      confirm(LocalizedStrings::resetLayout(), LocalizedStrings::resetConfirm()));
        } else if (alert == LocalizedStrings::importSuccessful()) {
            play.when(QStringLiteral("the confirmation"), confirmationInFront(LocalizedStrings::importMacOSLayout()),
                      confirm(LocalizedStrings::importMacOSLayout(), LocalizedStrings::importConfirm()));
        } else if (!settingsButton) {
            showLauncher();
            play.when(QStringLiteral("the launcher"), launcherShown,
                      [&] { test::fakeClick(user, globalCenter(launcher.menuButton(), launcherWindow)); })
                .when(
                    QStringLiteral("the launcher's menu"),
                    [&] { return menu = qobject_cast<QMenu*>(QApplication::activePopupWidget()); },
                    [&] {
                        for (QAction* action : menu->actions()) {
                            if (action->text().startsWith(LocalizedStrings::checkForUpdates()))
                                test::fakeClick(user, menu->mapToGlobal(menu->actionGeometry(action).center()));
                        }
                    });
        }
        // Above it, the launcher takes a typed search, Escape (twice: the search, then the launcher), a click beside
        // the icons and a click on an application's icon.
        QPointer<QDialog> shown;
        bool alertStayed = false;
        play.when(QStringLiteral("the alert"), [&] { return shown = visibleAlert(alert); }, showLauncher)
            .when(QStringLiteral("the launcher above the alert"), launcherShown, [&] { test::fakeKeyTap(user, 'a'); })
            .when(QStringLiteral("a search for \"a\""), [&] { return launcher.searchField()->text() == "a"; },
                  [&] { test::fakeKeyTap(user, keysymEscape); })
            .when(QStringLiteral("the search ended by Escape"), [&] { return launcher.searchField()->text().isEmpty(); },
                  [&] { test::fakeKeyTap(user, keysymEscape); })
            .when(QStringLiteral("the launcher closed by Escape"), launcherGone, showLauncher)
            .when(QStringLiteral("the launcher again"), launcherShown, [&] { test::fakeClick(user, QPoint(60, 1000)); })
            .when(QStringLiteral("the launcher closed by a click beside the icons"), launcherGone, showLauncher)
            .when(QStringLiteral("the launcher once more"), launcherShown,
                  [&] {
                      const auto& items = launcher.itemsShown();
                      const auto app = std::find_if(items.begin(), items.end(),
                                                    [](const LauchpadItem& item) { return item.appInfo(); });
                      QVERIFY(app != items.end());
                      test::fakeClick(user, globalCenter(launcher.mainCollectionView()->cellForItem(
                                                             {0, int(app - items.begin())}),
                                                         launcherWindow));
                  })
            .when(QStringLiteral("an application launched by a click on its icon"),
                  [&] { return !f.workspace.openedApplications.isEmpty() && launcherGone(); },
                  [&] {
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
};

int main(int argc, char** argv)
{
    test::ProgramDisplay display(true);
    if (!display.ready())
        return 1;
    QUILLSPAN_RUN_TESTS(LauncherAboveAlertTest)
}

#include "tst_LauncherAboveAlert.moc"
