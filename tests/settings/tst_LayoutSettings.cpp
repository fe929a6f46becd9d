/*
 * Tests the layout settings pane: how a stored grid of rows and columns maps to an entry of its
 * preset popup, the order in which a chosen preset is stored, and the Reset and Import actions
 * with their alerts, notifications and resulting pages. Each test builds a SettingsWorld and hands
 * the pane its configuration and services; the world's clock must run its pending work before the
 * popup reflects stored values. The import tests first place a shell script at the getconf path
 * under systemRoot() and a Launchpad database beside the directory that script prints.
 */
#include "SettingsWorld.h"
#include "TestMain.h"

#include "settings/LayoutSettingsViewController.h"

#include <QComboBox>
#include <QFile>

using namespace quill;
using namespace quill::test;

namespace {

// The directory the import script prints; systemDatabasePath() is built from the same string, so a
// database written there is the one a successful import reads.
const QString userDir = QStringLiteral("/var/folders/qs/T0/");

QString getconfPath() { return systemRoot() + QStringLiteral("/usr/bin/getconf"); }
QString systemDatabasePath()
{
    return systemRoot() + QStringLiteral("/private") + userDir + QStringLiteral("com.apple.dock.launchpad/db/db");
}

// Creates missing parent directories, replaces any earlier content, and leaves only owner read,
// write and execute bits so the script can be run.
void writeExecutable(const QString& path, const QByteArray& script)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(script);
    file.close();
    QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
}

// Records the notifications and the alerts of one world in the order they happen.
struct Events {
    QStringList log;
    explicit Events(SettingsWorld& world)
    {
        // Tests expect plain "reset", so a notification posted with a non-null sender would no
        // longer match their logs.
        world.center.addObserver(LaunchpadLayoutDidReset, nullptr, nullptr, [this](const Notification& note) {
            log << (note.sender ? QStringLiteral("reset from a sender") : QStringLiteral("reset"));
        });
        // Alert message texts go into the same log as notifications, which is what lets tests
        // check that a confirmation comes before the reset and the result alert after it.
        world.alerts->onShow = [this](const Alert& alert, QWidget*) { log << alert.messageText; };
    }
};

} // namespace

class TestLayoutSettings : public QObject {
    Q_OBJECT

private slots:
    // The tag is the preset's index in the popup, or -1 when the grid is not a preset; for example
    // 9 rows by 6 columns is index 16, while 7.5 or 4 rows match nothing.
    void presetsByTag_data()
    {
        QTest::addColumn<double>("rows");
        QTest::addColumn<double>("columns");
        QTest::addColumn<int>("tag");
        QTest::newRow("5 x 6") << 5.0 << 6.0 << 0;
        QTest::newRow("7 x 8") << 7.0 << 8.0 << 10;
        QTest::newRow("9 x 6") << 9.0 << 6.0 << 16;
        QTest::newRow("9 x 9") << 9.0 << 9.0 << 19;
        QTest::newRow("7.5 rows") << 7.5 << 8.0 << -1;
        QTest::newRow("4 rows") << 4.0 << 6.0 << -1;
    }

    void presetsByTag()
    {
        QFETCH(double, rows);
        QFETCH(double, columns);
        QFETCH(int, tag);
        QCOMPARE(LayoutSettingsViewController::tagOfLayout(rows, columns), tag);
        // QString::arg prints 5.0 as "5", so a preset's title reads like "5 x 6".
        if (tag >= 0)
            QCOMPARE(LayoutSettingsViewController::layoutOptions().at(std::size_t(tag)).title,
                     QStringLiteral("%1 x %2").arg(rows).arg(columns));

        SettingsWorld world;
        world.defaults.setDouble(QStringLiteral("launchpad.rows"), rows);
        world.defaults.setDouble(QStringLiteral("launchpad.columns"), columns);
        ConfigurationManager configuration(world.defaults);
        LayoutSettingsViewController pane(configuration, world.services());
        // Runs the pane's pending work, so the popup is read only after the stored grid has been
        // applied; with tag -1 no entry is current.
        world.clock.runPending();
        auto* popup = pane.findChild<QComboBox*>(QStringLiteral("layoutPopup"));
        QCOMPARE(popup->count(), 20);
        QCOMPARE(popup->currentIndex(), tag);
    }

    void choosingAPresetStoresRowsThenColumns()
    {
        SettingsWorld world;
        LayoutSettingsViewController pane(world.configuration, world.services());
        world.clock.runPending();
        QStringList assigned;
        auto rows = world.configuration.rows.subscribe([&](double value) { assigned << QStringLiteral("rows %1").arg(value); });
        auto columns = world.configuration.columns.subscribe(
            [&](double value) { assigned << QStringLiteral("columns %1").arg(value); });
        // Drops anything recorded while subscribing, so only what the choice below assigns is
        // compared.
        assigned.clear();
        auto* popup = pane.findChild<QComboBox*>(QStringLiteral("layoutPopup"));
        // Index 16 is the 9 x 6 preset; rows must be assigned before columns, and both reach the
        // defaults at once.
        emit popup->activated(16);
        QCOMPARE(assigned, (QStringList{"rows 9", "columns 6"}));
        QCOMPARE(world.defaults.doubleForKey(QStringLiteral("launchpad.rows")), 9.0);
        QCOMPARE(world.defaults.doubleForKey(QStringLiteral("launchpad.columns")), 6.0);
        // The popup's text is checked only after pending work runs, once the stored values have
        // come back to it.
        world.clock.runPending();
        QCOMPARE(popup->currentText(), QStringLiteral("9 x 6"));

        // -1 and 20 lie outside the 20 entries, valid indices being 0 to 19, so neither may assign
        // anything and the count stays at the two above.
        pane.layoutOptionChanged(-1);
        pane.layoutOptionChanged(20);
        QCOMPARE(assigned.size(), 2);
    }

    void cancelChangesNothing()
    {
        SettingsWorld world;
        Events events(world);
        LayoutSettingsViewController pane(world.configuration, world.services());
        const auto before = world.store().rootPages();
        // Answer 1 picks each alert's second button, Cancel, for both confirmations.
        world.alerts->answers = {1, 1};
        pane.resetLayout();
        pane.importSystemLayout();
        QCOMPARE(events.log, (QStringList{"Reset Layout", "Import macOS Layout"}));
        QCOMPARE(world.store().rootPages(), before);
        QCOMPARE(world.alerts->shown.first().buttons, (QStringList{"Reset", "Cancel"}));
        QCOMPARE(world.alerts->shown.last().buttons, (QStringList{"Import", "Cancel"}));
    }

    void reset()
    {
        SettingsWorld world;
        Events events(world);
        LayoutSettingsViewController pane(world.configuration, world.services());
        // Hiding maps and emptying the pages makes a restored default page visibly different from
        // the state before the reset.
        world.store().hideApp(*world.appOnPages(QStringLiteral("com.example.maps")));
        world.store().updateRootPages({});
        pane.resetLayout();
        // Confirmation, then the reset notification, then the result alert.
        QCOMPARE(events.log, (QStringList{"Reset Layout", "reset", "Reset Successful"}));
        QCOMPARE(world.alerts->shown.last().informativeText, QStringLiteral("Layout has been reinitialized"));
        // Both block the pane's window, whatever window is active when the second comes.
        QCOMPARE(world.alerts->windows, (QList<QWidget*>{&pane, &pane}));
        // The default layout is back, without the application that stays hidden.
        QCOMPARE(SettingsWorld::appsOnPage(world.store().rootPages().front()), QStringList{"com.example.mail"});
        // A reset rebuilds the pages but keeps the hidden list, so maps stays off the first page.
        QCOMPARE(world.store().hiddenApps().size(), std::size_t(1));
    }

    void resetWithoutADefaultDatabaseFails()
    {
        SettingsWorld world;
        Events events(world);
        LayoutSettingsViewController pane(world.configuration, world.services());
        // Asking for the store first makes the default database exist, so its removal below
        // succeeds.
        world.store();
        QVERIFY(QFile::remove(world.defaultDatabase()));
        pane.resetLayout();
        QCOMPARE(events.log, (QStringList{"Reset Layout", "Reset Failed"}));
        QCOMPARE(world.alerts->shown.last().informativeText, QStringLiteral("Database file not found"));
        QCOMPARE(world.alerts->shown.last().style, Alert::Style::critical);
    }

    void import_data()
    {
        QTest::addColumn<QByteArray>("tool"); // empty: no tool at all
        QTest::addColumn<QByteArray>("database"); // empty: none; "layout": a readable one
        QTest::addColumn<QStringList>("log");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QStringList>("firstPage");
        // The script prints userDir on one line, which points the import at systemDatabasePath().
        const QByteArray tool = "#!/bin/sh\nprintf '%s\\n' '" + userDir.toUtf8() + "'\n";
        const QStringList defaultPage{"com.example.mail", "com.example.maps"};
        // Without a tool the message is not fixed, so an empty message here only requires some
        // informative text.
        QTest::newRow("no location tool")
            << QByteArray() << QByteArray() << QStringList{"Import macOS Layout", "Import Failed"} << QString()
            << QStringList{"com.example.old"};
        // A tool that writes to stderr and exits with status 2 gives no location, and the import
        // reports that the database file was not found.
        QTest::newRow("tool fails") << QByteArray("#!/bin/sh\necho 'Unrecognized variable' >&2\nexit 2\n")
                                    << QByteArray() << QStringList{"Import macOS Layout", "Import Failed"}
                                    << QStringLiteral("Database file not found") << QStringList{"com.example.old"};
        QTest::newRow("system database")
            << tool << QByteArray("layout") << QStringList{"Import macOS Layout", "reset", "Import Successful"}
            << QStringLiteral("Layout imported from system") << QStringList{"com.example.system"};
        // A database that cannot be read still resets, but to the default page of mail and maps.
        QTest::newRow("unreadable system database")
            << tool << QByteArray("not a database") << QStringList{"Import macOS Layout", "reset", "Default Layout Used"}
            << QStringLiteral("The macOS Launchpad database could not be read, so the default layout was used.")
            << defaultPage;
    }

    void import()
    {
        QFETCH(QByteArray, tool);
        QFETCH(QByteArray, database);
        QFETCH(QStringList, log);
        QFETCH(QString, message);
        QFETCH(QStringList, firstPage);
        // Files from an earlier row share systemRoot(), so both are removed before this row writes
        // its own.
        QFile::remove(getconfPath());
        QFile::remove(systemDatabasePath());
        if (!tool.isEmpty())
            writeExecutable(getconfPath(), tool);
        if (database == "layout") {
            // The builder returns an empty string on success.
            QCOMPARE(LaunchpadDatabaseBuilder()
                         .outline(QStringLiteral("root @ROOTPAGE\n  page\n    app com.example.system \"System\"\n"))
                         .write(systemDatabasePath()),
                     QString());
        } else if (!database.isEmpty()) {
            QDir().mkpath(QFileInfo(systemDatabasePath()).absolutePath());
            QFile file(systemDatabasePath());
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(database);
        }

        SettingsWorld world;
        Events events(world);
        LayoutSettingsViewController pane(world.configuration, world.services());
        // One page holding only com.example.old; after a failed import that page must remain
        // first.
        world.store().updateRootPages({LauchpadItem(QStringLiteral("p"), std::nullopt,
                                                    LauchpadItem::Page{{LauchpadItem(
                                                        QStringLiteral("com.example.old"), std::nullopt,
                                                        LauchpadItem::AppInfo{QStringLiteral("com.example.old"), 0, {}})}})});
        pane.importSystemLayout();
        QCOMPARE(events.log, log);
        if (!message.isEmpty())
            QCOMPARE(world.alerts->shown.last().informativeText, message);
        else
            QVERIFY(!world.alerts->shown.last().informativeText.isEmpty());
        QCOMPARE(SettingsWorld::appsOnPage(world.store().rootPages().front()), firstPage);
    }
};

QUILLSPAN_TEST_MAIN(TestLayoutSettings)
#include "tst_LayoutSettings.moc"
