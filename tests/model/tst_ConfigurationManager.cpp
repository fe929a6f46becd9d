/*
 * Tests a settings store built over a UserDefaults dictionary. It checks that stored values are
 * read at load without being corrected or written back. It checks that an assignment publishes the
 * assigned value, corrects it into range, publishes again and writes only that key, and that the
 * store follows another writer of the same file and behaves sensibly when the file cannot be read
 * at start. Each test builds its own UserDefaults, in memory or at a path under an isolated
 * directory, and wraps a ConfigurationManager around it. A TestClock is installed as the dispatch
 * clock for each test, so deferred work such as save retries and shortcut actions runs only when a
 * test advances the clock or runs what is pending.
 */
#include "HostileFiles.h"
#include "TestMain.h"

#include "model/ApplicationDelegate.h"
#include "model/ConfigurationManager.h"
#include "model/ShortcutNames.h"
#include "platform/Dispatch.h"

#include <QFile>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTimeZone>

#include <cmath>
#include <limits>
#include <memory>

using namespace quill;

namespace {

// The eight setting keys, in the order the helpers below index them. settingsOf, defaultSettings
// and assignUnchanged all address a setting by its position here, so reordering this list changes
// which setting each index means.
const QStringList settingKeys{
    "launchpad.rows",         "launchpad.columns",           "launchpad.fullscreen",
    "launchpad.hasCompletedOnboarding", "launchpad.pinchFingerCount", "launchpad.hotCorners",
    "launchpad.pageGestureThreshold",   "launchpad.showHiddenAppsInSearch",
};
// Key of the first-start date. The tests expect the store to write only this key on a first start,
// and never to replace a value already under it.
const QString installedDateKey = QStringLiteral("launchpad.installedDate");
// Non-finite inputs used in both the load cases and the assignment cases. NaN compares unequal to
// itself, which is why sameNumbers exists.
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();

// The eight settings as the store holds them, by key.
QVariantMap settingsOf(const ConfigurationManager& store)
{
    // Builds a map that QCOMPARE can check against defaultSettings. Hot corners are taken as their
    // raw integer, so the expected maps hold a qint64 for that setting, while rows, columns and
    // threshold are doubles.
    return {
        {settingKeys[0], store.rows.value()},
        {settingKeys[1], store.columns.value()},
        {settingKeys[2], store.isLaunchpadFullscreen.value()},
        {settingKeys[3], store.hasCompletedOnboarding.value()},
        {settingKeys[4], store.pinchFingerCount.value()},
        {settingKeys[5], store.hotCorners.value().rawValue},
        {settingKeys[6], store.pageGestureThreshold.value()},
        {settingKeys[7], store.showHiddenAppsInSearch.value()},
    };
}

// What a store built over empty defaults reads: rows 5, columns 7, threshold 150, both integer
// settings 0 and every switch off. Types matter in the comparison, so 5.0 and 0LL are not
// interchangeable here.
const QVariantMap defaultSettings{
    {settingKeys[0], 5.0},   {settingKeys[1], 7.0},   {settingKeys[2], false}, {settingKeys[3], false},
    {settingKeys[4], 0LL},   {settingKeys[5], 0LL},   {settingKeys[6], 150.0}, {settingKeys[7], false},
};

// Compares two lists of doubles element by element, counting two NaNs at the same position as
// equal, because operator== alone would make any list holding NaN unequal to itself.
bool sameNumbers(const QList<double>& a, const QList<double>& b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        // For example, {NaN, 5} against {NaN, 5} passes: the first pair fails == but both values
        // are NaN, and the second pair is equal.
        if (!(a[i] == b[i] || (std::isnan(a[i]) && std::isnan(b[i]))))
            return false;
    }
    return true;
}

// Maps a data-row name to one of the three numeric settings. Any name other than rows or columns,
// such as threshold, yields pageGestureThreshold.
ConfigurationManager::Setting<double>& numberSetting(ConfigurationManager& store, const QString& name)
{
    if (name == "rows")
        return store.rows;
    if (name == "columns")
        return store.columns;
    return store.pageGestureThreshold;
}

// Assigns each setting its present value, by key.
void assignUnchanged(ConfigurationManager& store, const QString& key)
{
    // indexOf gives -1 for a key not in the list, which falls to the default branch, the same
    // branch as the eighth key.
    const int index = int(settingKeys.indexOf(key));
    switch (index) {
    // Each case assigns the value the setting already holds, so the test sees what an assignment
    // does on its own, apart from any change of value.
    case 0: store.rows.assign(store.rows.value()); break;
    case 1: store.columns.assign(store.columns.value()); break;
    case 2: store.isLaunchpadFullscreen.assign(store.isLaunchpadFullscreen.value()); break;
    case 3: store.hasCompletedOnboarding.assign(store.hasCompletedOnboarding.value()); break;
    case 4: store.pinchFingerCount.assign(store.pinchFingerCount.value()); break;
    case 5: store.hotCorners.assign(store.hotCorners.value()); break;
    case 6: store.pageGestureThreshold.assign(store.pageGestureThreshold.value()); break;
    default: store.showHiddenAppsInSearch.assign(store.showHiddenAppsInSearch.value()); break;
    }
}

// Writes a settings file that holds `values`; whether it was written.
bool writeSettingsFile(const QString& path, const QVariantMap& values)
{
    // A UserDefaults bound to the file at path. setObject changes its dictionary and synchronize
    // writes the file, so the return value tells whether the write succeeded.
    UserDefaults defaults(path);
    for (auto it = values.begin(); it != values.end(); ++it)
        defaults.setObject(it.key(), *it);
    return defaults.synchronize();
}

// Records the name of each delegate action it receives, so a test can check which action a
// released shortcut reached and that nothing arrived before the pending work ran.
class FakeDelegate : public ApplicationDelegate {
public:
    void toggleMainWindow() override { calls << "toggleMainWindow"; }
    void goToNextPage() override { calls << "goToNextPage"; }
    void goToPreviousPage() override { calls << "goToPreviousPage"; }
    QStringList calls;
};

} // namespace

class TestConfigurationManager : public QObject {
    Q_OBJECT

    std::unique_ptr<TestClock> m_clock;

private slots:
    void init()
    {
        // Each test gets a fresh clock installed before any store exists, so no retry or deferred
        // action scheduled by one test can run in another.
        m_clock = std::make_unique<TestClock>();
        installDispatchClock(m_clock.get());
    }

    void cleanup()
    {
        // The current delegate is cleared first, then the clock is uninstalled before it is
        // destroyed, so dispatch code is not left pointing at a freed clock or a test's stack
        // delegate.
        ApplicationDelegate::setCurrent(nullptr);
        installDispatchClock(nullptr);
        m_clock.reset();
    }

    void firstStartReadsDefaultsAndWritesOnlyTheDate()
    {
        // Empty in-memory defaults stand for a first start.
        UserDefaults defaults;
        // Captured before the store exists; the check below lets the recorded date be up to one
        // second earlier than this instant.
        const QDateTime before = QDateTime::currentDateTimeUtc();
        ConfigurationManager store(defaults);
        // Every setting reads its default, and the only key written is the date; no default is
        // stored back.
        QCOMPARE(settingsOf(store), defaultSettings);
        QCOMPARE(defaults.dictionaryRepresentation().keys(), QStringList{installedDateKey});
        QVERIFY(store.installedDate().has_value());
        QVERIFY(*store.installedDate() >= before.addSecs(-1));
    }

    // Each row stores one value under one key and names what that setting should read. The rows
    // cover out-of-range values that are kept, numbers of the other kind that are converted, and
    // wrong kinds that fall back to the default.
    void storedValuesAreReadAsStored_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QVariant>("expected");

        // Nothing is corrected at load.
        QTest::newRow("rows 12 kept") << settingKeys[0] << QVariant(12.0) << QVariant(12.0);
        QTest::newRow("rows integer") << settingKeys[0] << QVariant(6LL) << QVariant(6.0);
        QTest::newRow("threshold 1000 kept") << settingKeys[6] << QVariant(1000.0) << QVariant(1000.0);
        QTest::newRow("threshold integer") << settingKeys[6] << QVariant(200LL) << QVariant(200.0);
        // An integer setting accepts a real that is a whole number, read as the integer 4; a
        // fraction under the same key, further down, reads as the default 0.
        QTest::newRow("finger count exact real") << settingKeys[4] << QVariant(4.0) << QVariant(4LL);
        QTest::newRow("hot corner extra bits kept") << settingKeys[5] << QVariant(0x36LL) << QVariant(0x36LL);
        QTest::newRow("text under fullscreen") << settingKeys[2] << QVariant("YES") << QVariant(true);
        QTest::newRow("number under onboarding") << settingKeys[3] << QVariant(1LL) << QVariant(true);
        // A stored boolean counts as a number: true reads as 1.
        QTest::newRow("boolean under rows") << settingKeys[0] << QVariant(true) << QVariant(1.0);

        // Wrong kinds read as the default.
        QTest::newRow("text under rows") << settingKeys[0] << QVariant("7") << QVariant(5.0);
        // Text that looks like a number is not parsed, and a date is not a number, so both read as
        // the default.
        QTest::newRow("date under columns") << settingKeys[1] << QVariant(QDateTime::currentDateTimeUtc())
                                            << QVariant(7.0);
        QTest::newRow("fraction under finger count") << settingKeys[4] << QVariant(3.5) << QVariant(0LL);
        // A real too large for the integer setting reads as the default rather than being
        // converted.
        QTest::newRow("huge real under hot corners") << settingKeys[5] << QVariant(1e300) << QVariant(0LL);
        QTest::newRow("array under threshold") << settingKeys[6] << QVariant(QVariantList{1}) << QVariant(150.0);
        // Non-finite reals are rejected at load for double settings as well as integer ones,
        // unlike assignments, which take them and then correct them.
        QTest::newRow("NaN under rows") << settingKeys[0] << QVariant(notANumber) << QVariant(5.0);
        QTest::newRow("infinity under threshold") << settingKeys[6] << QVariant(infinity) << QVariant(150.0);
        QTest::newRow("NaN under finger count") << settingKeys[4] << QVariant(notANumber) << QVariant(0LL);
        // Raw data is not read as a boolean, even when its byte looks like one.
        QTest::newRow("data under search switch") << settingKeys[7] << QVariant(QByteArray("1")) << QVariant(false);
    }

    void storedValuesAreReadAsStored()
    {
        QFETCH(QString, key);
        QFETCH(QVariant, stored);
        QFETCH(QVariant, expected);
        // Fresh defaults hold only the row's key, so the expected map is the defaults with that
        // one entry replaced.
        UserDefaults defaults;
        defaults.setObject(key, stored);
        ConfigurationManager store(defaults);
        QVariantMap want = defaultSettings;
        want.insert(key, expected);
        QCOMPARE(settingsOf(store), want);
        // Nothing is written back at load.
        QStringList keys{key, installedDateKey};
        // dictionaryRepresentation yields a QVariantMap, whose keys come back sorted, so the
        // expected list is sorted to match; only the row's key and the date are present.
        keys.sort();
        QCOMPARE(defaults.dictionaryRepresentation().keys(), keys);
    }

    void assignmentsAreCorrectedAndPublishedTwice_data()
    {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<double>("assigned");
        QTest::addColumn<QList<double>>("published");

        // Each row gives the setting, the value assigned, and every value published after it:
        // first the assigned value, then the corrected one when it differs. By these rows, rows
        // run from 5 to 9, columns from 6 to 9, and the threshold from 40 to 400 as a whole
        // number, while rows and columns keep fractions.
        QTest::newRow("rows in range") << "rows" << 7.0 << QList<double>{7};
        // 12 is published as assigned, then clamped to the upper bound 9 and published again.
        QTest::newRow("rows 12") << "rows" << 12.0 << QList<double>{12, 9};
        QTest::newRow("rows 4") << "rows" << 4.0 << QList<double>{4, 5};
        QTest::newRow("rows fraction kept") << "rows" << 6.5 << QList<double>{6.5};
        QTest::newRow("columns 5") << "columns" << 5.0 << QList<double>{5, 6};
        QTest::newRow("columns 10") << "columns" << 10.0 << QList<double>{10, 9};
        // The threshold rounds a half up, so 39.5 becomes 40 and 150.5 becomes 151; 400.4 becomes
        // 400, and 400.5 also ends at the upper bound 400.
        QTest::newRow("threshold 39.5") << "threshold" << 39.5 << QList<double>{39.5, 40};
        QTest::newRow("threshold 150.5") << "threshold" << 150.5 << QList<double>{150.5, 151};
        QTest::newRow("threshold 400.4") << "threshold" << 400.4 << QList<double>{400.4, 400};
        QTest::newRow("threshold 400.5") << "threshold" << 400.5 << QList<double>{400.5, 400};
        QTest::newRow("threshold 1000") << "threshold" << 1000.0 << QList<double>{1000, 400};
        QTest::newRow("threshold 10") << "threshold" << 10.0 << QList<double>{10, 40};
        QTest::newRow("threshold -0.5") << "threshold" << -0.5 << QList<double>{-0.5, 40};
        QTest::newRow("threshold whole") << "threshold" << 200.0 << QList<double>{200};
        QTest::newRow("threshold 1e300") << "threshold" << 1e300 << QList<double>{1e300, 400};
        // Not a number ends at the lower bound instead of being corrected forever.
        QTest::newRow("rows NaN") << "rows" << notANumber << QList<double>{notANumber, 5};
        QTest::newRow("columns NaN") << "columns" << notANumber << QList<double>{notANumber, 6};
        QTest::newRow("threshold NaN") << "threshold" << notANumber << QList<double>{notANumber, 40};
        // Infinities go to the nearest bound: plus infinity to the upper one, 9, and minus
        // infinity to the lower one, 5.
        QTest::newRow("columns infinity") << "columns" << infinity << QList<double>{infinity, 9};
        QTest::newRow("rows minus infinity") << "rows" << -infinity << QList<double>{-infinity, 5};
    }

    void assignmentsAreCorrectedAndPublishedTwice()
    {
        QFETCH(QString, setting);
        QFETCH(double, assigned);
        QFETCH(QList<double>, published);
        // Maps the row's setting to its key the same way numberSetting maps it to a property, so
        // threshold rows check the threshold key.
        const QString key = setting == "rows"      ? settingKeys[0]
                            : setting == "columns" ? settingKeys[1]
                                                   : settingKeys[6];
        UserDefaults defaults;
        ConfigurationManager store(defaults);
        auto& property = numberSetting(store, setting);
        // The value before the assignment; the subscription below is first called with it.
        const double initial = property.value();
        // Counts objectWillChange emissions; one is expected per published value.
        QSignalSpy willChange(&store, &ConfigurationManager::objectWillChange);

        QList<double> seen;
        QList<double> heldDuringDelivery;
        QList<QVariant> storedDuringDelivery;
        // The callback records each published value, what the property holds while that value is
        // delivered, and what the defaults hold for the key at that moment.
        const Subscription subscription = property.subscribe([&](const double& value) {
            seen << value;
            heldDuringDelivery << property.value();
            storedDuringDelivery << defaults.objectForKey(key);
        });
        property.assign(assigned);

        // The first callback comes from subscribing, with the current value, so it is dropped
        // before comparing; when the lists differ, the message gives how many values were
        // published.
        QVERIFY2(sameNumbers(seen.mid(1), published), qPrintable(QString("published %1 values").arg(seen.size() - 1)));
        QCOMPARE(property.value(), published.last());
        // Stored as it ends, also when that is the value held before.
        QCOMPARE(defaults.objectForKey(key), QVariant(published.last()));
        QCOMPARE(willChange.count(), published.size());
        // Each value is published before the property holds it, and nothing is saved before the correction.
        QVERIFY(sameNumbers(heldDuringDelivery, QList<double>{initial, initial} + published.mid(0, published.size() - 1)));
        // Every recorded value is invalid, because the key is absent from the fresh defaults
        // during each delivery, including that of the final corrected value.
        for (const QVariant& stored : storedDuringDelivery)
            QVERIFY(!stored.isValid());
    }

    void anAssignmentWritesItsSettingAndNoOther_data()
    {
        QTest::addColumn<QString>("key");
        // One row per key, named after the key, so each setting is assigned in turn.
        for (const QString& key : settingKeys)
            QTest::newRow(qPrintable(key)) << key;
    }

    // An assignment is the user's choice: also one of the value a setting holds is published and written as held
    // (corrected when out of range), and no other setting is written with it, so what the defaults hold for the
    // others (here values the store reads otherwise, or would correct) stays.
    void anAssignmentWritesItsSettingAndNoOther()
    {
        QFETCH(QString, key);
        UserDefaults defaults;
        // Rows holds 12, above its range; hot corners hold a raw value; the finger count holds
        // text, a kind it reads as 0. The store reads all three without writing them.
        defaults.setObject(settingKeys[0], 12.0);
        defaults.setObject(settingKeys[5], 0x16LL);
        defaults.setObject(settingKeys[4], QStringLiteral("three"));
        ConfigurationManager store(defaults);
        QSignalSpy willChange(&store, &ConfigurationManager::objectWillChange);

        assignUnchanged(store, key);

        // Only rows is out of range as held (12 against a bound of 9), so only rows publishes
        // twice.
        QCOMPARE(willChange.count(), key == settingKeys[0] ? 2 : 1);
        const QVariantMap all = defaults.dictionaryRepresentation();
        // Rows is written as corrected, 9, only when rows is the assigned setting; otherwise the
        // stored 12 stays.
        QCOMPARE(all.value(settingKeys[0]), QVariant(key == settingKeys[0] ? 9.0 : 12.0));
        // Assigning the finger count writes the 0 it reads in place of the text; otherwise the
        // text stays.
        QCOMPARE(all.value(settingKeys[4]), key == settingKeys[4] ? QVariant(0LL) : QVariant(QStringLiteral("three")));
        // The raw hot-corner value stays as stored either way, also when hot corners are assigned
        // it.
        QCOMPARE(all.value(settingKeys[5]), QVariant(0x16LL));
        QCOMPARE(all.value(key), settingsOf(store).value(key));
        // Three stored keys plus the date make four. Assigning one of those three adds no key,
        // while any other setting adds a fifth.
        QCOMPARE(all.size(), key == settingKeys[0] || key == settingKeys[4] || key == settingKeys[5] ? 4 : 5);
        QVERIFY(all.contains(installedDateKey));
    }

    // Another writer of the file (an editor, an installer) changes settings while the store runs, also one this store
    // assigned and wrote before, and removes one. A change of an unrelated setting here writes that setting only, and
    // after that write the store holds the other writer's values: later writes keep them, and so does the next
    // start. Each setting is published once when it follows the file.
    void anotherWritersSettingsStayWhenOthersChange()
    {
        // A file-backed store under an isolated directory, so a second UserDefaults at the same
        // path can act as the other writer.
        const QString path = quill::test::isolatedDirectory() + "/other-writer.plist";
        UserDefaults defaults(path);
        ConfigurationManager store(defaults);
        // The store's own writes of columns and threshold reach the file before the editor changes
        // them.
        store.columns.assign(8);
        store.pageGestureThreshold.assign(160);
        QVERIFY(defaults.synchronize());
        {
            // The editor is destroyed at the end of this block, after its synchronize has written
            // the file.
            UserDefaults editor(path);
            editor.setDouble(settingKeys[0], 6);
            editor.setDouble(settingKeys[1], 9);
            editor.removeObject(settingKeys[6]);
            QVERIFY(editor.synchronize());
        }
        QList<double> columnsSeen;
        // Subscribing publishes the current 8 at once; the later 9 comes from following the file.
        const Subscription subscription = store.columns.subscribe([&](const double& columns) { columnsSeen << columns; });
        // A write of an unrelated setting is what makes the store take the file's values here.
        store.isLaunchpadFullscreen.assign(true);
        QVERIFY(defaults.synchronize());
        QCOMPARE(store.rows.value(), 6.0);
        QCOMPARE(store.columns.value(), 9.0);
        // The editor removed the threshold key, so the threshold reads as the default 150 rather
        // than the 160 written before.
        QCOMPARE(store.pageGestureThreshold.value(), 150.0);
        QCOMPARE(columnsSeen, (QList<double>{8, 9}));
        store.isLaunchpadFullscreen.assign(false);
        // Assigning rows its present value writes the editor's 6 as the store's own. Fullscreen
        // was set back to false so the next start can check that the latest write survives.
        store.rows.assign(store.rows.value());
        QVERIFY(defaults.synchronize());

        UserDefaults reread(path);
        // A second UserDefaults reading the file from scratch stands for the next start.
        ConfigurationManager next(reread);
        QCOMPARE(next.rows.value(), 6.0);
        QCOMPARE(next.columns.value(), 9.0);
        // The threshold key stays absent, because no later write put back the value the editor
        // removed.
        QVERIFY(!reread.objectForKey(settingKeys[6]).isValid());
        QVERIFY(!next.isLaunchpadFullscreen.value());
    }

    // The threshold a stored value puts in effect, which the launcher pages at and the settings show.
    void gestureThresholdIsGuarded()
    {
        // Positive finite values pass through unclamped, including 35 and 1000, which lie outside
        // the 40 to 400 range that assignments are corrected into. Zero, negatives, NaN and
        // infinity give 150.
        QCOMPARE(pageGestureThresholdFromSetting(220), 220.0);
        QCOMPARE(pageGestureThresholdFromSetting(35), 35.0);
        QCOMPARE(pageGestureThresholdFromSetting(1000), 1000.0);
        QCOMPARE(pageGestureThresholdFromSetting(0), 150.0);
        QCOMPARE(pageGestureThresholdFromSetting(-40), 150.0);
        QCOMPARE(pageGestureThresholdFromSetting(std::numeric_limits<double>::quiet_NaN()), 150.0);
        QCOMPARE(pageGestureThresholdFromSetting(std::numeric_limits<double>::infinity()), 150.0);
    }

    void settingsSurviveARestart()
    {
        const QString path = quill::test::isolatedDirectory() + "/restart.plist";
        {
            UserDefaults defaults(path);
            ConfigurationManager store(defaults);
            store.columns.assign(8);
            store.isLaunchpadFullscreen.assign(true);
            store.pinchFingerCount.assign(4);
            // topLeft is stored as the raw value 1, as the expected map below shows.
            store.hotCorners.assign(HotCornerOptions::topLeft);
            // 99.6 is rounded on assignment, so the restart reads 100.
            store.pageGestureThreshold.assign(99.6);
            // The block ends the store and its defaults only after the file has been written.
            QVERIFY(defaults.synchronize());
        }
        UserDefaults reread(path);
        ConfigurationManager store(reread);
        QVariantMap want = defaultSettings;
        want.insert(settingKeys[1], 8.0);
        want.insert(settingKeys[2], true);
        want.insert(settingKeys[4], 4LL);
        want.insert(settingKeys[5], 1LL);
        want.insert(settingKeys[6], 100.0);
        QCOMPARE(settingsOf(store), want);
    }

    void hotCornersAreABitMask()
    {
        // A default-constructed option set holds no bits.
        HotCornerOptions corners;
        QVERIFY(corners.isEmpty());
        corners.insert(HotCornerOptions::topRight);
        corners.insert(HotCornerOptions::bottomLeft);
        QVERIFY(corners.contains(HotCornerOptions::topRight));
        QVERIFY(!corners.contains(HotCornerOptions::topLeft));
        // topRight and bottomLeft together give the raw value 6.
        QCOMPARE(corners.rawValue, 6);

        UserDefaults defaults;
        ConfigurationManager store(defaults);
        store.hotCorners.assign(corners);
        // The set is written as its raw value, an integer.
        QCOMPARE(defaults.objectForKey("launchpad.hotCorners"), QVariant(6LL));

        corners.remove(HotCornerOptions::topRight);
        corners.remove(HotCornerOptions::bottomLeft);
        QVERIFY(corners.isEmpty());
        // Removing every inserted option leaves a set equal to the empty one.
        QCOMPARE(corners, HotCornerOptions{});
    }

    void theFirstStartDateIsKept_data()
    {
        // Each row stores a value under the date key and says whether the store should offer it as
        // the first-start date; only a real date is offered.
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<bool>("offered");
        QTest::newRow("date") << QVariant(QDateTime(QDate(2024, 2, 29), QTime(12, 0), QTimeZone::utc())) << true;
        QTest::newRow("number") << QVariant(42LL) << false;
        QTest::newRow("text") << QVariant("2024-02-29") << false;
    }

    void theFirstStartDateIsKept()
    {
        QFETCH(QVariant, stored);
        QFETCH(bool, offered);
        UserDefaults defaults;
        defaults.setObject(installedDateKey, stored);
        ConfigurationManager first(defaults);
        // An assignment makes the first store write, so the check below also covers a write that
        // leaves the stored value alone.
        first.rows.assign(6);
        ConfigurationManager second(defaults);
        // The stored value stays as it was even when it is not a date, and the second store does
        // not replace it.
        QCOMPARE(defaults.objectForKey(installedDateKey), stored);
        QCOMPARE(second.installedDate().has_value(), offered);
        if (offered)
            QCOMPARE(*second.installedDate(), stored.toDateTime());
    }

    void aSecondStoreKeepsTheFirstDate()
    {
        UserDefaults defaults;
        ConfigurationManager first(defaults);
        // The date written at the first store's start.
        const QVariant date = defaults.objectForKey(installedDateKey);
        QVERIFY(UserDefaults::isDate(date));
        ConfigurationManager second(defaults);
        // The second store finds a date already there and leaves it.
        QCOMPARE(defaults.objectForKey(installedDateKey), date);
    }

    // Settings that cannot be read now (mode 000, as another owner's file) are no first start: the onboarding
    // counts as completed and no first-start date is recorded, so nothing is to be written over the file, which
    // keeps the date it holds.
    void settingsThatCannotBeReadAreNoFirstStart()
    {
        const QString path = quill::test::isolatedDirectory() + "/unreadable.plist";
        // The scope guard removes the file whether the test passes, fails or skips.
        const auto remove = qScopeGuard([&] { QFile::remove(path); });
        QVERIFY(writeSettingsFile(
            path, {{installedDateKey, QDateTime(QDate(2024, 2, 29), QTime(12, 0), QTimeZone::utc())}}));
        // Makes the file impossible to open; restore, further down, undoes this and must succeed
        // before the file can be read back.
        quill::test::FileNobodyMayOpen unreadable(path);
        QVERIFY(unreadable.isSet());
        {
            // Holds this thread to permission bits for the block; where that is impossible the
            // test skips, since the file would otherwise stay readable.
            const quill::test::PermissionBitsHold hold;
            if (!hold.isSet())
                QSKIP("the system does not let this thread be held to permission bits");
            UserDefaults defaults(path);
            ConfigurationManager store(defaults);
            // Unreadable settings count as existing ones, so onboarding reads as completed.
            QVERIFY(store.hasCompletedOnboarding.value());
            QVERIFY(!store.installedDate());
            // Nothing was read and nothing was recorded, so the in-memory dictionary is empty.
            QVERIFY(defaults.dictionaryRepresentation().isEmpty());
            // Nothing changed, so nothing is written; but the file is not in step either.
            QVERIFY(!defaults.synchronize());
        }
        QVERIFY(unreadable.restore());
        // With permissions restored, the file still holds only its date.
        QCOMPARE(UserDefaults(path).dictionaryRepresentation().keys(), QStringList{installedDateKey});
    }

    // A damaged settings file was kept aside and its replacement never written (a full disk, a kill); then another
    // writer (an installer) wrote its own keys in its place. Settings were there before: the start is no first
    // start (no onboarding, no first-start date), and the file in their place says so from then on.
    void settingsKeptAsideBesideTheFileMakeNoFirstStart()
    {
        const QString path = quill::test::isolatedDirectory() + "/kept-beside.plist";
        const auto remove = qScopeGuard([&] {
            QFile::remove(path);
            QFile::remove(path + ".damaged");
        });
        // The .damaged file beside the settings path holds an onboarding flag; the main file holds
        // only an unrelated key put there by another writer.
        QVERIFY(writeSettingsFile(path + ".damaged", {{settingKeys[3], true}}));
        QVERIFY(writeSettingsFile(path, {{QStringLiteral("Code"), QStringLiteral("ab12")}}));
        {
            UserDefaults defaults(path);
            ConfigurationManager store(defaults);
            // Settings in the file kept aside are enough to make this start no first start.
            QVERIFY(store.hasCompletedOnboarding.value());
            QVERIFY(!store.installedDate());
            // synchronize succeeds and records the outcome in the file itself.
            QVERIFY(defaults.synchronize());
        }
        const UserDefaults next(path);
        // The next start reads onboarding as completed from the file alone, with no date recorded.
        QVERIFY(next.boolForKey(settingKeys[3]));
        QVERIFY(!next.objectForKey(installedDateKey).isValid());
    }

    // The user's settings cannot be read for a while at the start (mode 000, as a restore tool leaves a file). The
    // user changes one setting meanwhile, and assigns another the value shown. Nothing is written over the file while
    // it cannot be read; once it can, the next retry writes both as assigned over the file's values, and the store
    // takes the file's values for every other setting, as the next start does.
    void settingsReadLateAreTakenWithTheChangesMadeMeanwhile()
    {
        const QString path = quill::test::isolatedDirectory() + "/read-late.plist";
        const auto remove = qScopeGuard([&] { QFile::remove(path); });
        // The user's file holds rows 4, below its range, other settings away from their defaults,
        // and a date; the finger count and fullscreen are absent.
        const QVariantMap users{
            {settingKeys[0], 4.0}, {settingKeys[1], 9.0}, {settingKeys[3], true}, {settingKeys[5], 9LL},
            {settingKeys[6], 220.0}, {settingKeys[7], true},
            {installedDateKey, QDateTime(QDate(2024, 2, 29), QTime(12, 0), QTimeZone::utc())},
        };
        QVERIFY(writeSettingsFile(path, users));
        quill::test::FileNobodyMayOpen unreadable(path);
        QVERIFY(unreadable.isSet());
        const quill::test::PermissionBitsHold hold;
        if (!hold.isSet())
            QSKIP("the system does not let this thread be held to permission bits");
        UserDefaults defaults(path);
        ConfigurationManager store(defaults);
        // Counts save-status changes; none is expected while the file stays unreadable.
        QSignalSpy told(&store, &ConfigurationManager::saveStatusDidChange);
        QVERIFY(store.isUnread());
        // Until the file is read, every setting shows its default except onboarding, which counts
        // as completed.
        QVariantMap shown = defaultSettings;
        shown.insert(settingKeys[3], true);
        QCOMPARE(settingsOf(store), shown);
        QList<double> rowsSeen;
        // Subscribing records the current 5 at once.
        const Subscription subscription = store.rows.subscribe([&](const double& rows) { rowsSeen << rows; });

        store.isLaunchpadFullscreen.assign(true);
        store.rows.assign(5); // what it holds: the user's choice all the same
        // Three retry delays pass while the file is still unreadable; the store stays unread with
        // a save failure, and no status change is signalled.
        m_clock->advance(3 * UserDefaults::saveRetryDelay);
        QVERIFY(store.isUnread());
        QVERIFY(store.saveFailure().has_value());
        QVERIFY(told.isEmpty());

        QVERIFY(unreadable.restore());
        // One more delay after the file becomes readable again lets the next retry read it and
        // write it.
        m_clock->advance(UserDefaults::saveRetryDelay);
        QVERIFY(!store.isUnread());
        QVERIFY(!store.saveFailure());
        // Exactly one status change is signalled, once the file has been read and written.
        QCOMPARE(told.count(), 1);
        // The store takes the file's values except the two assigned ones: rows 5 instead of the
        // file's 4, and fullscreen on. The finger count is in neither, so it keeps the default 0.
        QVariantMap taken = users;
        taken.remove(installedDateKey);
        taken.insert(settingKeys[0], 5.0);
        taken.insert(settingKeys[2], true);
        taken.insert(settingKeys[4], 0LL);
        QCOMPARE(settingsOf(store), taken);
        // The second 5 comes from assigning 5; taking the file publishes nothing more for rows,
        // since the assignment overrides the file's 4.
        QCOMPARE(rowsSeen, (QList<double>{5, 5}));
        // The file keeps every key it held, date included, with only the two assigned values
        // written over it; the unassigned finger count is not added.
        QVariantMap written = users;
        written.insert(settingKeys[0], 5.0);
        written.insert(settingKeys[2], true);
        QCOMPARE(UserDefaults(path).dictionaryRepresentation(), written);
    }

    // A file that cannot be read at the start and is never changed here is read again until it can be, and then
    // nothing is said any more: the settings are the file's and nothing needs saving.
    void settingsReadLateWithoutChangesAreOnlyRead()
    {
        const QString path = quill::test::isolatedDirectory() + "/read-late-unchanged.plist";
        const auto remove = qScopeGuard([&] { QFile::remove(path); });
        QVERIFY(writeSettingsFile(path, {{settingKeys[1], 9.0}}));
        // The file's bytes before it is made unreadable, kept for comparison after the late read.
        const QByteArray before = [&] {
            QFile file(path);
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        }();
        quill::test::FileNobodyMayOpen unreadable(path);
        QVERIFY(unreadable.isSet());
        const quill::test::PermissionBitsHold hold;
        if (!hold.isSet())
            QSKIP("the system does not let this thread be held to permission bits");
        UserDefaults defaults(path);
        ConfigurationManager store(defaults);
        // The unreadable file shows as a save failure from construction, though nothing was
        // assigned.
        QVERIFY(store.saveFailure().has_value());
        QVERIFY(unreadable.restore());
        m_clock->advance(UserDefaults::saveRetryDelay);
        QVERIFY(!store.saveFailure());
        QVERIFY(!store.isUnread());
        QCOMPARE(store.columns.value(), 9.0);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The file is byte for byte as before, so reading it late wrote nothing.
        QCOMPARE(file.readAll(), before);
    }

    void shortcutHandlersActOnTheMainQueueAfterRelease_data()
    {
        // Each row pairs a shortcut name with the delegate action its release should reach.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("action");
        QTest::newRow("toggle") << "toggleLaunchpad" << "toggleMainWindow";
        QTest::newRow("next") << "nextPage" << "goToNextPage";
        QTest::newRow("previous") << "previousPage" << "goToPreviousPage";
    }

    void shortcutHandlersActOnTheMainQueueAfterRelease()
    {
        QFETCH(QString, name);
        QFETCH(QString, action);
        UserDefaults defaults;
        KeyboardShortcuts service(defaults);
        ConfigurationManager store(defaults);
        store.registerKeyboardShortcutHandlers(service);
        const QList<KeyboardShortcuts::Name> names{ShortcutNames::toggleLaunchpad(), ShortcutNames::nextPage(),
                                                   ShortcutNames::previousPage()};
        const QList<Qt::Key> keys{Qt::Key_L, Qt::Key_Right, Qt::Key_Left};
        // Binds each of the three names to Control+Alt with its own key, so every handler has a
        // shortcut to release.
        for (qsizetype i = 0; i < names.size(); ++i)
            service.setShortcut(names[i], QKeyCombination(Qt::ControlModifier | Qt::AltModifier, keys[i]));
        const auto shortcut = service.shortcut(KeyboardShortcuts::Name(name));
        QVERIFY(shortcut);

        FakeDelegate delegate;
        ApplicationDelegate::setCurrent(&delegate);
        // The release only schedules the action; the delegate sees nothing until the clock runs
        // the pending work.
        service.shortcutReleased(*shortcut);
        QVERIFY(delegate.calls.isEmpty());
        m_clock->runPending();
        QCOMPARE(delegate.calls, QStringList{action});

        // Without a delegate nothing happens.
        ApplicationDelegate::setCurrent(nullptr);
        // With no current delegate when the scheduled work runs, the recorded calls stay at the
        // one action from before.
        service.shortcutReleased(*shortcut);
        m_clock->runPending();
        QCOMPARE(delegate.calls, QStringList{action});
    }

    void shortcutHandlersDoNothingOnceTheStoreIsGone()
    {
        UserDefaults defaults;
        KeyboardShortcuts service(defaults);
        const QKeyCombination shortcut(Qt::ControlModifier, Qt::Key_Space);
        service.setShortcut(ShortcutNames::toggleLaunchpad(), shortcut);
        FakeDelegate delegate;
        ApplicationDelegate::setCurrent(&delegate);
        {
            ConfigurationManager store(defaults);
            // The store that registers the handlers is destroyed at the end of this block, before
            // the shortcut is released.
            store.registerKeyboardShortcutHandlers(service);
        }
        service.shortcutReleased(shortcut);
        m_clock->runPending();
        // Even with a current delegate and the pending work run, no call arrives, since the store
        // that registered the handler no longer exists.
        QVERIFY(delegate.calls.isEmpty());
    }
};

QUILLSPAN_TEST_MAIN(TestConfigurationManager)
#include "tst_ConfigurationManager.moc"
