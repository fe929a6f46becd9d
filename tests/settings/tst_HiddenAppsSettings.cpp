/*
 * Qt Test cases for the hidden-apps settings pane: how hidden apps are sorted, the rows built from
 * the layout store's saved state, row icons taken from a fake workspace, showing an app again,
 * following hide and unhide calls from the store, and the switch for showing hidden apps in
 * search. Tests seed the store by writing its launchpad_state.json into the world's storage before
 * the pane is built. Rows are found by the object name hiddenAppRow and identified by their
 * bundleID property.
 */
#include "FakeWorkspace.h"
#include "SettingsWorld.h"
#include "TestMain.h"

#include "model/LauchpadItemManager.h"
#include "settings/HiddenAppsSettingsViewController.h"
#include "settings/SettingsSwitch.h"

#include <QCollator>
#include <QLayout>
#include <QFile>

using namespace quill;
using namespace quill::test;

namespace {

// Builds an app item whose id and app info both use the bundle ID. A nullopt title makes an
// untitled item, which lets tests cover sorting and tooltips for items without a title.
LauchpadItem app(const QString& bundleID, const std::optional<QString>& title)
{
    return LauchpadItem(bundleID, title, LauchpadItem::AppInfo{bundleID, 0, {}});
}

// Writes the state file of the world's layout store: one page, and these hidden applications.
void writeState(SettingsWorld& world, const std::vector<LauchpadItem>& hidden)
{
    // The single root page holds Mail, so an app that is shown again has a page to return to; the
    // show test expects it to be appended after Mail. If QVERIFY fails here, it returns only from
    // this helper, but the failure is still recorded against the running test.
    LauchpadItemManager::SavedState state;
    state.rootPages.emplace_back(QStringLiteral("page-0"), QStringLiteral("Page 1"),
                                 LauchpadItem::Page{{app(QStringLiteral("com.example.mail"), QStringLiteral("Mail"))}});
    state.hiddenApps = hidden;
    QFile file(world.storage() + QStringLiteral("/launchpad_state.json"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(LauchpadItemManager::encodeState(state));
}

// Rows whose cell is hidden are skipped, because a dropped row can linger as a child until
// deferred deletion runs, and a hidden leftover must not be listed.
QStringList listedBundleIDs(QWidget& pane)
{
    QStringList ids;
    for (QWidget* row : pane.findChildren<QWidget*>(QStringLiteral("hiddenAppRow"))) {
        if (!row->isHidden() && row->parentWidget() && !row->parentWidget()->isHidden())
            ids << row->property("bundleID").toString();
    }
    return ids;
}

// Uses the same visibility rule as listedBundleIDs and returns null when no visible row carries
// the ID.
QAbstractButton* showButtonOf(QWidget& pane, const QString& bundleID)
{
    for (QWidget* row : pane.findChildren<QWidget*>(QStringLiteral("hiddenAppRow"))) {
        if (!row->parentWidget()->isHidden() && row->property("bundleID").toString() == bundleID)
            return row->findChild<QAbstractButton*>(QStringLiteral("showButton"));
    }
    return nullptr;
}

QStringList titles(const std::vector<LauchpadItem>& items)
{
    QStringList list;
    for (const LauchpadItem& item : items)
        list << item.title().value_or(QStringLiteral("<none>")) + QLatin1Char('/') + item.id();
    return list;
}

} // namespace

class TestHiddenAppsSettings : public QObject {
    Q_OBJECT

private slots:
    // Fixes the default locale so that collation does not depend on the machine running the tests.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    // Ids are 1-based stored positions, so equal titles that differ only in case keep their stored
    // order. In the first row "Alpha"/2 comes before "alpha"/3, and in the second "alpha"/1 comes
    // before "Alpha"/3. An untitled item sorts first.
    void sortsStablyByTitleIgnoringCase_data()
    {
        QTest::addColumn<QStringList>("stored");
        QTest::addColumn<QStringList>("sorted");
        QTest::newRow("beta Alpha alpha") << QStringList{"beta", "Alpha", "alpha"}
                                          << QStringList{"Alpha/2", "alpha/3", "beta/1"};
        QTest::newRow("alpha beta Alpha") << QStringList{"alpha", "beta", "Alpha"}
                                          << QStringList{"alpha/1", "Alpha/3", "beta/2"};
        QTest::newRow("no title first") << QStringList{"beta", "", "Alpha"}
                                        << QStringList{"<none>/2", "Alpha/3", "beta/1"};
    }

    void sortsStablyByTitleIgnoringCase()
    {
        QFETCH(QStringList, stored);
        QFETCH(QStringList, sorted);
        std::vector<LauchpadItem> items;
        for (qsizetype index = 0; index < stored.size(); ++index) {
            const QString& title = stored.at(index);
            // An empty string in the data column stands for an item with no title.
            items.push_back(app(QString::number(index + 1), title.isEmpty() ? std::nullopt : std::optional(title)));
        }
        QCollator collator(QLocale(QLocale::English, QLocale::UnitedStates));
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        QCOMPARE(titles(HiddenAppsSettingsViewController::sortHiddenAppsByTitle(items, collator)), sorted);
    }

    // With no state file written, nothing is hidden, and the pane shows a single cell 64 points
    // high with the "No hidden apps" label and no rows.
    void noHiddenAppsShowsOneEmptyCell()
    {
        SettingsWorld world;
        HiddenAppsSettingsViewController pane(world.configuration, world.store(), world.services());
        auto* empty = pane.findChild<QLabel*>(QStringLiteral("emptyLabel"));
        QVERIFY(empty);
        QCOMPARE(empty->text(), QStringLiteral("No hidden apps"));
        QCOMPARE(empty->parentWidget()->height(), 64);
        QVERIFY(listedBundleIDs(pane).isEmpty());
    }

    // The untitled app sorts first, and "books" comes before "Zed" because case is ignored. Each
    // row's cell is 56 points high, and the untitled row's second label has the tooltip "Unknown".
    void listsHiddenAppsSortedWithSeparatorsBetween()
    {
        SettingsWorld world;
        writeState(world, {app(QStringLiteral("com.example.zed"), QStringLiteral("Zed")),
                           app(QStringLiteral("com.example.anon"), std::nullopt),
                           app(QStringLiteral("com.example.books"), QStringLiteral("books"))});
        HiddenAppsSettingsViewController pane(world.configuration, world.store(), world.services());
        QCOMPARE(listedBundleIDs(pane),
                 (QStringList{"com.example.anon", "com.example.books", "com.example.zed"}));
        QWidget* first = pane.findChildren<QWidget*>(QStringLiteral("hiddenAppRow")).first();
        QCOMPARE(first->parentWidget()->height(), 56);
        QVERIFY(first->findChildren<QLabel*>().size() >= 2);
        QCOMPARE(first->findChildren<QLabel*>().at(1)->toolTip(), QStringLiteral("Unknown"));
        // Three cells and two separators in the list.
        QCOMPARE(first->parentWidget()->parentWidget()->layout()->count(), 5);
    }

    // Rows show the icon of the application where the grid finds it: an imported item carries no bookmark and
    // is found by its bundle identifier; one that cannot be found at all shows the generic icon.
    void rowIconsFindTheApplicationByItsBundleIdentifier()
    {
        SettingsWorld world;
        FakeWorkspace workspace;
        // Only the imported bundle ID resolves to a path, and the fake icon is red for that path.
        // The other app is never located and falls back to the generic icon.
        workspace.locate = [](const QString& bundleID) {
            return bundleID == QStringLiteral("com.example.imported") ? QStringLiteral("/Applications/Imported.app")
                                                                      : QString();
        };
        workspace.icon = [](const QString& path, int pixels) {
            QImage icon(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
            icon.fill(path == QStringLiteral("/Applications/Imported.app") ? Qt::red : Qt::blue);
            return icon;
        };
        writeState(world, {app(QStringLiteral("com.example.imported"), QStringLiteral("Imported")),
                           app(QStringLiteral("com.example.gone"), QStringLiteral("Gone"))});
        HiddenAppsSettingsViewController pane(world.configuration, world.store(), world.services());
        // The first label in a row holds the icon pixmap. A missing row yields a null image.
        const auto iconOf = [&pane](const QString& bundleID) {
            for (QWidget* row : pane.findChildren<QWidget*>(QStringLiteral("hiddenAppRow")))
                if (row->property("bundleID").toString() == bundleID)
                    return row->findChildren<QLabel*>().constFirst()->pixmap().toImage();
            return QImage();
        };
        const QImage imported = iconOf(QStringLiteral("com.example.imported"));
        QVERIFY(!imported.isNull());
        QCOMPARE(imported.pixelColor(imported.rect().center()), QColor(Qt::red));
        // The fake workspace's generic icon is empty.
        QVERIFY(iconOf(QStringLiteral("com.example.gone")).isNull());
    }

    // Clicking Show removes the app's row from the listing, appends the app to the last root page,
    // leaves one app hidden and raises no alert.
    void showPutsTheAppBackAndDropsItsRow()
    {
        SettingsWorld world;
        writeState(world, {app(QStringLiteral("com.example.zed"), QStringLiteral("Zed")),
                           app(QStringLiteral("com.example.books"), QStringLiteral("Books"))});
        HiddenAppsSettingsViewController pane(world.configuration, world.store(), world.services());
        QTest::mouseClick(showButtonOf(pane, QStringLiteral("com.example.zed")), Qt::LeftButton);
        QCOMPARE(listedBundleIDs(pane), QStringList{"com.example.books"});
        QCOMPARE(SettingsWorld::appsOnPage(world.store().rootPages().back()), (QStringList{"com.example.mail", "com.example.zed"}));
        QCOMPARE(world.store().hiddenApps().size(), std::size_t(1));
        QVERIFY(world.alerts->shown.isEmpty());
        // The row widget is deleted later, so its child only disappears once the posted
        // DeferredDelete events are sent.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(pane.findChildren<QWidget*>(QStringLiteral("hiddenAppRow")).size(), 1);

        // An empty identifier does nothing.
        pane.showHiddenApp(QString());
        // Calling showHiddenApp with an empty identifier leaves the hidden list unchanged.
        QCOMPARE(world.store().hiddenApps().size(), std::size_t(1));
    }

    // A show whose save fails to write is made all the same, as every edit: the store reports the failure (which the
    // launcher tells, and tries again), and the next save writes it.
    void aShowWhoseSaveFailsIsKept()
    {
        // The world's failWrites flag makes the store's writes fail, but the unhide still takes
        // effect at once in the store and the listing.
        SettingsWorld world;
        writeState(world, {app(QStringLiteral("com.example.zed"), QStringLiteral("Zed"))});
        HiddenAppsSettingsViewController pane(world.configuration, world.store(), world.services());
        world.failWrites = true;
        QTest::mouseClick(showButtonOf(pane, QStringLiteral("com.example.zed")), Qt::LeftButton);
        QVERIFY(world.alerts->shown.isEmpty());
        QVERIFY(listedBundleIDs(pane).isEmpty());
        QVERIFY(world.store().hiddenApps().empty());
        // The save runs from the clock's queue, so the failure is only reported after runPending.
        world.clock.runPending();
        QVERIFY(world.store().saveFailedToWrite());
        world.failWrites = false;
        // Once writes succeed again, a new save run through the queue clears the recorded failure.
        world.store().saveCurrentState();
        world.clock.runPending();
        QCOMPARE(world.store().saveFailure(), std::nullopt);
    }

    // Maps comes from the world's default pages. Hide and unhide calls on the store update the
    // listing without runPending.
    void followsHidingFromElsewhere()
    {
        SettingsWorld world;
        HiddenAppsSettingsViewController pane(world.configuration, world.store(), world.services());
        const LauchpadItem* maps = world.appOnPages(QStringLiteral("com.example.maps"));
        QVERIFY(maps);
        world.store().hideApp(*maps);
        QCOMPARE(listedBundleIDs(pane), QStringList{"com.example.maps"});
        world.store().unhideApp(QStringLiteral("com.example.maps"));
        QVERIFY(listedBundleIDs(pane).isEmpty());
    }

    // A click writes the configuration and the defaults key immediately.
    void searchSwitchFollowsTheSetting()
    {
        SettingsWorld world;
        HiddenAppsSettingsViewController pane(world.configuration, world.store(), world.services());
        auto* toggle = pane.findChild<SettingsSwitch*>(QStringLiteral("showHiddenAppsInSearchToggle"));
        QTest::mouseClick(toggle, Qt::LeftButton);
        QVERIFY(world.configuration.showHiddenAppsInSearch.value());
        QVERIFY(world.defaults.boolForKey(QStringLiteral("launchpad.showHiddenAppsInSearch")));
        // An assignment made in code reaches the switch only after the queue runs.
        world.configuration.showHiddenAppsInSearch.assign(false);
        world.clock.runPending();
        QVERIFY(!toggle->isChecked());
    }
};

QUILLSPAN_TEST_MAIN(TestHiddenAppsSettings)
#include "tst_HiddenAppsSettings.moc"
