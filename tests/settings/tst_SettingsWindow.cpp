#include "HostileFiles.h"
#include "SettingsWorld.h"
#include "TestMain.h"

#include "settings/AboutSettingsViewController.h"
#include "settings/HotCornerSelectionView.h"
#include "settings/SettingsPane.h"
#include "settings/SettingsSaveFailureBanner.h"
#include "settings/SettingsSidebar.h"
#include "settings/SettingsSwitch.h"
#include "settings/SettingsWindowController.h"
#include "views/Auxiliary.h"

#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QSlider>
#include <QSplitter>
#include <QStackedWidget>
#include <QTimeZone>

using namespace quill;
using namespace quill::test;

namespace {

QPalette darkPalette()
{
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(0x1E, 0x1E, 0x1E));
    dark.setColor(QPalette::WindowText, QColor(0xF0, 0xF0, 0xF0));
    dark.setColor(QPalette::Base, QColor(0x28, 0x28, 0x28));
    dark.setColor(QPalette::Text, QColor(0xF0, 0xF0, 0xF0));
    return dark;
}

SettingsSidebar* sidebarOf(SettingsWindowController& window) { return window.findChild<SettingsSidebar*>(); }

// Writes the user's settings file at `path` with `values`; the path.
QString writtenSettings(const QString& path, const QVariantMap& values)
{
    UserDefaults users(path);
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        users.setObject(it.key(), *it);
    return users.synchronize() ? path : QString();
}

// The user's settings in a file that cannot be read at the start (mode 000 for a while, as a restore tool leaves a
// file), and the window over them. The test checks `unreadable` and skips where `hold` is not set.
struct UnreadableSettingsWindow {
    UnreadableSettingsWindow(SettingsWorld& world, const QVariantMap& stored)
        : path(writtenSettings(world.settingsFolder() + QStringLiteral("/users.plist"), stored)), unreadable(path),
          defaults(path), configuration(defaults), window(configuration, world.services())
    {
        window.showWindow();
        world.clock.runPending();
    }

    QString path;
    FileNobodyMayOpen unreadable;
    const PermissionBitsHold hold;
    UserDefaults defaults;
    ConfigurationManager configuration;
    SettingsWindowController window;
};

} // namespace

class TestSettingsWindow : public QObject {
    Q_OBJECT

private slots:
    void opensOnGeneralWithOnlyThatPaneMade()
    {
        SettingsWorld world;
        SettingsWindowController window(world.configuration, world.services());
        QCOMPARE(window.windowTitle(), QStringLiteral("Settings"));
        QCOMPARE(window.currentSection(), SettingsSection::general);
        QVERIFY(window.pane(SettingsSection::general));
        for (SettingsSection section : {SettingsSection::layout, SettingsSection::hiddenApps,
                                        SettingsSection::keyboardShortcuts, SettingsSection::about})
            QVERIFY(!window.pane(section));
        QCOMPARE(sidebarOf(window)->currentRow(), 0);
        QCOMPARE(sidebarOf(window)->count(), 5);
        QCOMPARE(window.minimumSize(), QSize(700, 600));
        QCOMPARE(window.maximumSize(), QSize(1200, 900));
        QCOMPARE(window.size(), QSize(700, 600));
        // The layout store is not even asked for until a pane needs it.
        QVERIFY(!world.itemManager);
    }

    void panesAreMadeOnceAndKept()
    {
        SettingsWorld world;
        SettingsWindowController window(world.configuration, world.services());
        window.showWindow();
        QWidget* general = window.pane(SettingsSection::general);
        sidebarOf(window)->setCurrentRow(int(SettingsSection::hiddenApps));
        QCOMPARE(window.currentSection(), SettingsSection::hiddenApps);
        QWidget* hidden = window.pane(SettingsSection::hiddenApps);
        QVERIFY(hidden && hidden->isVisible() && !general->isVisible());
        QVERIFY(world.itemManager);

        for (SettingsSection section : allSettingsSections)
            window.showSection(section);
        window.showSection(SettingsSection::hiddenApps);
        window.showSection(SettingsSection::general);
        QCOMPARE(window.pane(SettingsSection::general), general);
        QCOMPARE(window.pane(SettingsSection::hiddenApps), hidden);
        auto* host = window.findChild<QStackedWidget*>();
        QCOMPARE(host->count(), 5);
        QCOMPARE(host->currentWidget(), general);
        QCOMPARE(sidebarOf(window)->currentRow(), 0);

        auto* about = qobject_cast<AboutSettingsViewController*>(window.pane(SettingsSection::about));
        QCOMPARE(about->entranceAnimationCount(), 1);
    }

    void sidebarNeverLosesItsSelection()
    {
        SettingsWorld world;
        SettingsWindowController window(world.configuration, world.services());
        window.showWindow();
        SettingsSidebar* sidebar = sidebarOf(window);
        const QRect selected = sidebar->visualItemRect(sidebar->item(0));
        QTest::mouseClick(sidebar->viewport(), Qt::LeftButton, Qt::ControlModifier, selected.center());
        QCOMPARE(sidebar->selectedItems().size(), 1);
        QCOMPARE(sidebar->currentRow(), 0);
        QTest::mouseClick(sidebar->viewport(), Qt::LeftButton, {}, QPoint(20, sidebar->viewport()->height() - 2));
        QCOMPARE(sidebar->selectedItems().size(), 1);

        const QRect layoutRow = sidebar->visualItemRect(sidebar->item(1));
        QTest::mouseClick(sidebar->viewport(), Qt::LeftButton, {}, layoutRow.center());
        QCOMPARE(window.currentSection(), SettingsSection::layout);

        // Rows outside the sections are ignored.
        sidebar->notifySelection(-1);
        sidebar->notifySelection(5);
        QCOMPARE(window.currentSection(), SettingsSection::layout);
    }

    void closingHidesAndHandsTheFocusBackAfterATenthOfASecond()
    {
        SettingsWorld world;
        SettingsWindowController window(world.configuration, world.services());
        window.showWindow();
        window.showSection(SettingsSection::keyboardShortcuts);
        window.move(40, 50);
        const QPoint position = window.pos();
        QVERIFY(window.close());
        QVERIFY(!window.isVisible());
        world.clock.advance(0.09);
        QCOMPARE(world.handBacks, 0);
        world.clock.advance(0.02);
        QCOMPARE(world.handBacks, 1);

        // Every close schedules its own hand-back; reopening keeps the frame and the section.
        window.showWindow();
        QCOMPARE(window.currentSection(), SettingsSection::keyboardShortcuts);
        QCOMPARE(window.pos(), position);
        window.close();
        window.showWindow();
        window.close();
        world.clock.advance(0.2);
        QCOMPARE(world.handBacks, 3);
    }

    // The boxes' fill and the texts over them come from one appearance: a desktop that prefers dark under a
    // light platform palette gives dark boxes under light texts, never dark boxes under black texts.
    void fillsAndTextsComeFromOneAppearance()
    {
        SettingsWorld world;
        SettingsWindowController window(world.configuration, world.services());
        window.showWindow();
        const QPalette light = QApplication::palette();
        QVERIFY(!isDarkAppearance());
        for (const bool dark : {true, false}) {
            QApplication::setPalette(paletteForAppearance(light, dark));
            world.clock.runPending();
            QCOMPARE(isDarkAppearance(), dark);
            auto* pane = qobject_cast<SettingsPane*>(window.pane(SettingsSection::general));
            QCOMPARE(pane->formContainers().constFirst()->fillColor(), formFill(dark));
            for (QLabel* label : pane->formContainers().constFirst()->findChildren<QLabel*>()) {
                if (label->text().isEmpty())
                    continue;
                const QColor text = label->palette().color(QPalette::WindowText);
                QVERIFY2(dark ? text.lightness() > 180 : text.lightness() < 80, qPrintable(label->text()));
            }
        }
        QApplication::setPalette(light);
        world.clock.runPending();
    }

    void appearanceChangeRecoloursEveryPaneMadeSoFar()
    {
        SettingsWorld world;
        SettingsWindowController window(world.configuration, world.services());
        window.showWindow();
        for (SettingsSection section : allSettingsSections)
            window.showSection(section);
        window.showSection(SettingsSection::general);
        const QPalette light = QApplication::palette();
        QVERIFY(!isDarkAppearance());

        // The new palette reaches the widgets from the event loop.
        QApplication::setPalette(darkPalette());
        world.clock.runPending();
        QVERIFY(isDarkAppearance());
        for (SettingsSection section : allSettingsSections) {
            auto* pane = qobject_cast<SettingsPane*>(window.pane(section));
            QVERIFY(!pane->formContainers().isEmpty());
            for (FormContainer* box : pane->formContainers())
                QVERIFY2(box->fillColor() == fromHexAlpha(u"2C2E2F", 0.5), qPrintable(SettingsWindowController::title(section)));
        }
        QApplication::setPalette(light);
        world.clock.runPending();
        for (SettingsSection section : allSettingsSections) {
            for (FormContainer* box : qobject_cast<SettingsPane*>(window.pane(section))->formContainers())
                QCOMPARE(box->fillColor(), fromHex(u"F7F7F7"));
        }
    }

    // Settings that cannot be written (their folder is a file) show in a banner above whatever pane is open: once,
    // with the file and the system's reason, however many changes fail and however often they are tried again,
    // with no alert; it goes when a retry has written them, once the folder is back.
    void settingsThatCannotBeSavedShowOnceAboveThePane()
    {
        SettingsWorld world;
        FolderTakenByFile settingsFolder(world.settingsFolder());
        QVERIFY(settingsFolder.isTaken());
        SettingsWindowController window(world.configuration, world.services());
        window.showWindow();
        auto* banner = window.findChild<SettingsSaveFailureBanner*>();
        QVERIFY(banner);
        QVERIFY(!banner->isVisible());

        world.configuration.isLaunchpadFullscreen.assign(true);
        world.clock.runPending();
        QVERIFY(banner->isVisible());
        const QString shown = banner->detailLines().join(QLatin1Char(' '));
        QVERIFY2(shown.contains(QStringLiteral("com.zentrova.Quillspan.plist\": Not a directory")), qPrintable(shown));
        QCOMPARE(banner->detailLines().last(), QStringLiteral("Quillspan keeps trying to save your changes."));
        // Above the pane, across its column.
        QWidget* pane = window.pane(SettingsSection::general);
        QVERIFY(banner->mapTo(&window, QPoint(0, banner->height())).y() <= pane->mapTo(&window, QPoint()).y());

        window.showSection(SettingsSection::layout);
        world.configuration.rows.assign(6);
        world.configuration.showHiddenAppsInSearch.assign(true);
        world.clock.advance(3 * UserDefaults::saveRetryDelay);
        QVERIFY(banner->isVisible());
        QCOMPARE(banner->detailLines().join(QLatin1Char(' ')), shown);
        QVERIFY(world.alerts->shown.isEmpty());

        QVERIFY(settingsFolder.restore());
        world.clock.advance(UserDefaults::saveRetryDelay);
        QVERIFY(!banner->isVisible());
        const UserDefaults written(world.defaults.filePath());
        QVERIFY(written.boolForKey(QStringLiteral("launchpad.fullscreen")));
        QCOMPARE(written.doubleForKey(QStringLiteral("launchpad.rows")), 6.0);
    }

    // The user's settings file was cut short before the start (to 60 %, as a copy from a disk that filled up): it is
    // kept aside as ".damaged", and the start is no first start: the onboarding counts as completed and no
    // first-start date is recorded. What the start knows for sure is written in their place at once (the onboarding
    // was completed), so that the next start is none either. The banner says the settings were damaged and under
    // which name they were kept until the user's change of a setting has been written; that write holds the change
    // and nothing the program did not set or know.
    void settingsDamagedBeforeTheStartAreToldUntilAChangeIsWritten()
    {
        SettingsWorld world;
        const QString path = world.settingsFolder() + QStringLiteral("/damaged.plist");
        {
            UserDefaults users(path);
            users.setBool(QStringLiteral("launchpad.hasCompletedOnboarding"), true);
            users.setObject(QStringLiteral("launchpad.installedDate"),
                            QDateTime(QDate(2020, 1, 2), QTime(3, 4, 5), QTimeZone::utc()));
            users.setDouble(QStringLiteral("launchpad.rows"), 6);
            QVERIFY(users.synchronize());
        }
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.resize(file.size() * 6 / 10));
        }
        UserDefaults defaults(path);
        ConfigurationManager configuration(defaults);
        QVERIFY(configuration.hasCompletedOnboarding.value());
        QVERIFY(!configuration.installedDate());
        SettingsWindowController window(configuration, world.services());
        window.showWindow();
        world.clock.advance(3 * UserDefaults::saveRetryDelay);
        const QVariantMap known{{QStringLiteral("launchpad.hasCompletedOnboarding"), true}};
        QCOMPARE(UserDefaults(path).dictionaryRepresentation(), known);
        QVERIFY(QFileInfo::exists(path + QStringLiteral(".damaged")));
        auto* banner = window.findChild<SettingsSaveFailureBanner*>();
        QVERIFY(banner->isVisible());
        QCOMPARE(banner->title(), QStringLiteral("Settings Not Read"));
        QCOMPARE(banner->toolTip(),
                 QStringLiteral("Settings Not Read\nThe saved settings were damaged and were kept as \"%1.damaged\".")
                     .arg(path));

        QWidget* pane = window.pane(SettingsSection::general);
        QTest::mouseClick(pane->findChild<SettingsSwitch*>(QStringLiteral("fullscreenToggle")), Qt::LeftButton);
        world.clock.runPending();
        QVERIFY(!banner->isVisible());
        UserDefaults written(path);
        QVariantMap changed = known;
        changed.insert(QStringLiteral("launchpad.fullscreen"), true);
        QCOMPARE(written.dictionaryRepresentation(), changed);
        QVERIFY(!written.readFailure() && !written.keptDamagedFile());
        QVERIFY(ConfigurationManager(written).hasCompletedOnboarding.value());
    }

    // The user's settings cannot be read at the start (mode 000 for a while, as a restore tool leaves a file): the
    // banner says so, not that changes are being saved. The user switches "Launch in Full-screen Mode" on meanwhile.
    // Once the file can be read, the next retry writes that one change over the file's settings, the banner goes,
    // and the window shows the file's settings.
    void settingsThatCannotBeReadAreNotWrittenOverByTheWindow()
    {
        SettingsWorld world;
        UnreadableSettingsWindow settings(world, {{QStringLiteral("launchpad.rows"), 4.0},
                                                  {QStringLiteral("launchpad.columns"), 9.0},
                                                  {QStringLiteral("launchpad.hotCorners"), 9LL},
                                                  {QStringLiteral("launchpad.pageGestureThreshold"), 220.0},
                                                  {QStringLiteral("launchpad.showHiddenAppsInSearch"), true}});
        QVERIFY(settings.unreadable.isSet());
        if (!settings.hold.isSet())
            QSKIP("the system does not let this thread be held to permission bits");
        const QString& path = settings.path;
        FileNobodyMayOpen& unreadable = settings.unreadable;
        ConfigurationManager& configuration = settings.configuration;
        SettingsWindowController& window = settings.window;
        auto* banner = window.findChild<SettingsSaveFailureBanner*>();
        QVERIFY(banner->isVisible());
        QCOMPARE(banner->title(), QStringLiteral("Settings Not Read"));
        QCOMPARE(banner->toolTip(),
                 QStringLiteral("Settings Not Read\nCould not read \"%1\": Permission denied\nUntil Quillspan can read "
                                "this file, it shows the default settings and writes nothing over it; your changes are "
                                "saved once it can.")
                     .arg(path));
        QVERIFY(banner->detailLines().last().endsWith(QStringLiteral("saved once it can.")));

        QWidget* pane = window.pane(SettingsSection::general);
        QTest::mouseClick(pane->findChild<SettingsSwitch*>(QStringLiteral("fullscreenToggle")), Qt::LeftButton);
        world.clock.advance(3 * UserDefaults::saveRetryDelay);
        QVERIFY(configuration.isLaunchpadFullscreen.value());
        QCOMPARE(banner->title(), QStringLiteral("Settings Not Read"));

        QVERIFY(unreadable.restore());
        world.clock.advance(UserDefaults::saveRetryDelay);
        QVERIFY(!banner->isVisible());
        const UserDefaults written(path);
        QCOMPARE(written.doubleForKey(QStringLiteral("launchpad.rows")), 4.0);
        QCOMPARE(written.doubleForKey(QStringLiteral("launchpad.columns")), 9.0);
        QCOMPARE(written.integerForKey(QStringLiteral("launchpad.hotCorners")), 9);
        QCOMPARE(written.doubleForKey(QStringLiteral("launchpad.pageGestureThreshold")), 220.0);
        QVERIFY(written.boolForKey(QStringLiteral("launchpad.showHiddenAppsInSearch")));
        QVERIFY(written.boolForKey(QStringLiteral("launchpad.fullscreen")));
        QCOMPARE(pane->findChild<QLabel*>(QStringLiteral("pageGestureThresholdValueLabel"))->text(),
                 QStringLiteral("220 px"));
        QCOMPARE(pane->findChild<HotCornerSelectionView*>(QStringLiteral("hotCornerSelector"))->selectedCorners().rawValue,
                 9);
    }

    // The threshold is moved one step in the window and written. Another writer (an editor) then sets it in the file,
    // or removes it. The user switches "Launch in Full-screen Mode" off and on again: each write carries the switch
    // only, the file keeps the other writer's threshold, and the window shows it from the first of these writes on.
    void anotherWritersValueIsShownAndKeptAfterTheNextWrite_data()
    {
        QTest::addColumn<QVariant>("edited"); // invalid: removed
        QTest::addColumn<QString>("shown");
        QTest::newRow("set to 300") << QVariant(300.0) << QStringLiteral("300 px");
        QTest::newRow("removed") << QVariant() << QStringLiteral("150 px");
    }
    void anotherWritersValueIsShownAndKeptAfterTheNextWrite()
    {
        QFETCH(QVariant, edited);
        QFETCH(QString, shown);
        SettingsWorld world;
        const QString path = world.defaults.filePath();
        SettingsWindowController window(world.configuration, world.services());
        window.showWindow();
        QWidget* pane = window.pane(SettingsSection::general);
        auto* slider = pane->findChild<QSlider*>(QStringLiteral("pageGestureThresholdSlider"));
        auto* label = pane->findChild<QLabel*>(QStringLiteral("pageGestureThresholdValueLabel"));
        auto* fullscreen = pane->findChild<SettingsSwitch*>(QStringLiteral("fullscreenToggle"));
        QTest::keyClick(slider, Qt::Key_Right);
        world.clock.runPending();
        QCOMPARE(UserDefaults(path).doubleForKey(QStringLiteral("launchpad.pageGestureThreshold")), 151.0);
        {
            UserDefaults editor(path);
            editor.setObject(QStringLiteral("launchpad.pageGestureThreshold"), edited);
            QVERIFY(editor.synchronize());
        }

        for (const bool on : {true, false}) {
            QTest::mouseClick(fullscreen, Qt::LeftButton);
            world.clock.runPending();
            const UserDefaults written(path);
            QCOMPARE(written.boolForKey(QStringLiteral("launchpad.fullscreen")), on);
            QCOMPARE(written.objectForKey(QStringLiteral("launchpad.pageGestureThreshold")), edited);
            QCOMPARE(label->text(), shown);
        }
        QVERIFY(!world.configuration.saveFailure());
    }

    // The file holds a 4 x 9 grid and the full-screen switch on, and cannot be read at the start (mode 000 for a
    // while): the Layout pane shows the default 5 x 7. The user picks "5 x 8", and turns the switch on and off again.
    // Once the file can be read, both rows and columns are written as chosen, and the switch as last set: the file
    // and the window hold 5 x 8, whatever the defaults shown held already.
    void aGridChosenWhileTheSettingsCannotBeReadIsWrittenAsChosen()
    {
        SettingsWorld world;
        UnreadableSettingsWindow settings(world, {{QStringLiteral("launchpad.rows"), 4.0},
                                                  {QStringLiteral("launchpad.columns"), 9.0},
                                                  {QStringLiteral("launchpad.fullscreen"), true}});
        QVERIFY(settings.unreadable.isSet());
        if (!settings.hold.isSet())
            QSKIP("the system does not let this thread be held to permission bits");
        SettingsWindowController& window = settings.window;
        ConfigurationManager& configuration = settings.configuration;
        auto* fullscreen = window.pane(SettingsSection::general)->findChild<SettingsSwitch*>(
            QStringLiteral("fullscreenToggle"));
        QTest::mouseClick(fullscreen, Qt::LeftButton);
        QTest::mouseClick(fullscreen, Qt::LeftButton);
        window.showSection(SettingsSection::layout);
        world.clock.runPending();
        auto* popup = window.pane(SettingsSection::layout)->findChild<QComboBox*>(QStringLiteral("layoutPopup"));
        QCOMPARE(popup->currentText(), QStringLiteral("5 x 7"));
        QTest::keyClick(popup, Qt::Key_Down);
        QCOMPARE(popup->currentText(), QStringLiteral("5 x 8"));
        world.clock.advance(3 * UserDefaults::saveRetryDelay);

        QVERIFY(settings.unreadable.restore());
        world.clock.advance(UserDefaults::saveRetryDelay);
        QVERIFY(!configuration.saveFailure());
        const UserDefaults written(settings.path);
        QCOMPARE(written.doubleForKey(QStringLiteral("launchpad.rows")), 5.0);
        QCOMPARE(written.doubleForKey(QStringLiteral("launchpad.columns")), 8.0);
        QVERIFY(!written.boolForKey(QStringLiteral("launchpad.fullscreen")));
        QCOMPARE(popup->currentText(), QStringLiteral("5 x 8"));
        QCOMPARE(configuration.rows.value(), 5.0);
        QCOMPARE(configuration.columns.value(), 8.0);
    }

    // The file cannot be read at the start, and once it can another process holds the writers' lock (an installer
    // that is stopped or stuck) while the user's change waits to be written. The window shows the file's settings,
    // and the banner says what is in the way: not that the file cannot be read, but that the change waits for the
    // lock, naming its file. It goes once that process lets the lock go and a retry has written the change.
    void settingsReadableWhileAnotherProcessWritesTellTheLock()
    {
        SettingsWorld world;
        UnreadableSettingsWindow settings(world, {{QStringLiteral("launchpad.pageGestureThreshold"), 220.0}});
        QVERIFY(settings.unreadable.isSet());
        if (!settings.hold.isSet())
            QSKIP("the system does not let this thread be held to permission bits");
        const QString& path = settings.path;
        SettingsWindowController& window = settings.window;
        QWidget* pane = window.pane(SettingsSection::general);
        QTest::mouseClick(pane->findChild<SettingsSwitch*>(QStringLiteral("fullscreenToggle")), Qt::LeftButton);
        world.clock.advance(UserDefaults::saveRetryDelay);
        auto* banner = window.findChild<SettingsSaveFailureBanner*>();
        QCOMPARE(banner->title(), QStringLiteral("Settings Not Read"));

        SettingsWritersLockHolder holder(path);
        QVERIFY(holder.isHeld());
        QVERIFY(settings.unreadable.restore());
        world.clock.advance(UserDefaults::saveRetryDelay);
        QVERIFY(banner->isVisible());
        QCOMPARE(banner->title(), QStringLiteral("Settings Not Saved"));
        QCOMPARE(banner->toolTip(),
                 QStringLiteral("Settings Not Saved\nCould not write \"%1\": its lock file \"%2\" is held by another "
                                "process that is writing it\nQuillspan keeps trying to save your changes.")
                     .arg(path, SettingsWritersLockHolder::lockPathOf(path)));
        QCOMPARE(pane->findChild<QLabel*>(QStringLiteral("pageGestureThresholdValueLabel"))->text(),
                 QStringLiteral("220 px"));
        QVERIFY(settings.configuration.isLaunchpadFullscreen.value());

        holder.release();
        world.clock.advance(UserDefaults::saveRetryDelay);
        QVERIFY(!banner->isVisible());
        const UserDefaults written(path);
        QVERIFY(written.boolForKey(QStringLiteral("launchpad.fullscreen")));
        QCOMPARE(written.doubleForKey(QStringLiteral("launchpad.pageGestureThreshold")), 220.0);
    }
};

QUILLSPAN_TEST_MAIN(TestSettingsWindow)
#include "tst_SettingsWindow.moc"
