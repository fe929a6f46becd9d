/*
 * Qt Test cases for the general settings pane, built by GeneralSettingsViewController on top of a
 * SettingsWorld that supplies the defaults store, a manual clock, fake services and counters. Most
 * tests build the pane and run the clock's pending work. They then drive a control found by object
 * name and check both the ConfigurationManager value and the defaults key it is saved under.
 * Values assigned to the configuration reach the widgets only after world.clock.runPending(), so
 * each test keeps the order: change, run the queue, then read the widget.
 */
#include "SettingsWorld.h"
#include "TestMain.h"

#include "settings/GeneralSettingsViewController.h"
#include "settings/HotCornerSelectionView.h"
#include "settings/SettingsSwitch.h"

#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QSlider>

#include <cmath>
#include <limits>

using namespace quill;
using namespace quill::test;

namespace {

// Finds a child of the pane by object name and type, and returns null when none matches; a renamed
// control therefore shows up as a null dereference in the calling test.
template <typename T>
T* control(QWidget& pane, const char* name)
{
    return pane.findChild<T*>(QString::fromLatin1(name));
}

// Reads the autostart entry at LoginItem::standardEntryPath. A file that cannot be opened, such as
// one that does not exist, yields an empty array, so a following contains() check fails instead of
// crashing.
QByteArray autostartEntry()
{
    QFile file(LoginItem::standardEntryPath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Permission rows shown (not hidden by the pane).
int shownPermissionRows(QWidget& pane)
{
    int shown = 0;
    // Each status label sits three parents below its row, so the row itself is tested.
    // isVisibleTo(&pane) ignores whether the pane is on screen, which lets the rows be counted
    // before show().
    for (QLabel* label : pane.findChildren<QLabel*>(QStringLiteral("accessibilityStatusLabel")))
        shown += label->parentWidget()->parentWidget()->parentWidget()->isVisibleTo(&pane) ? 1 : 0;
    return shown;
}

} // namespace

class TestGeneralSettings : public QObject {
    Q_OBJECT

private slots:
    // Finite positive values are rounded half away from zero and not clamped: 150.5 gives 151 and
    // 400.5 gives 401. Zero, negative, NaN and infinite values all show the default of 150 px.
    void thresholdLabel_data()
    {
        QTest::addColumn<double>("stored");
        QTest::addColumn<QString>("text");
        QTest::newRow("default") << 150.0 << "150 px";
        QTest::newRow("just under a half") << 150.4 << "150 px";
        QTest::newRow("half rounds away from zero") << 150.5 << "151 px";
        QTest::newRow("lowest") << 40.0 << "40 px";
        QTest::newRow("highest") << 400.0 << "400 px";
        // Values loaded at start are not corrected: the launcher pages at them, and the label shows them.
        QTest::newRow("below the range") << 39.5 << "40 px";
        QTest::newRow("above the range") << 400.5 << "401 px";
        QTest::newRow("35") << 35.0 << "35 px";
        QTest::newRow("1000") << 1000.0 << "1000 px";
        // The expected text is built with the same formatting call, which avoids writing out every
        // digit of 1e300.
        QTest::newRow("huge") << 1e300 << QString::number(1e300, 'f', 0) + " px";
        QTest::newRow("zero") << 0.0 << "150 px";
        QTest::newRow("negative") << -40.0 << "150 px";
        QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << "150 px";
        QTest::newRow("infinite") << std::numeric_limits<double>::infinity() << "150 px";
    }

    void thresholdLabel()
    {
        QFETCH(double, stored);
        QFETCH(QString, text);
        // thresholdText is static, so this check needs no world, configuration or pane.
        QCOMPARE(GeneralSettingsViewController::thresholdText(stored), text);
    }

    // The slider column is in whole points and is multiplied by sliderScale before comparing. For
    // example, 35 shows "35 px" while the slider sits at its minimum of 40, and 1000 shows "1000
    // px" with the slider at 400. A negative value shows the default 150 in both the label and the
    // slider.
    void aStoredThresholdShowsTheValueInEffect_data()
    {
        QTest::addColumn<double>("stored");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("slider");
        QTest::newRow("35") << 35.0 << "35 px" << 40;
        QTest::newRow("1000") << 1000.0 << "1000 px" << 400;
        QTest::newRow("huge") << 1e300 << QString::number(1e300, 'f', 0) + " px" << 400;
        QTest::newRow("negative") << -5.0 << "150 px" << 150;
    }
    void aStoredThresholdShowsTheValueInEffect()
    {
        QFETCH(double, stored);
        QFETCH(QString, text);
        QFETCH(int, slider);
        SettingsWorld world;
        // The value is put into the defaults before the ConfigurationManager is built, so it
        // arrives as a loaded value and not through assign().
        world.defaults.setDouble(QStringLiteral("launchpad.pageGestureThreshold"), stored);
        ConfigurationManager configuration(world.defaults);
        GeneralSettingsViewController pane(configuration, world.services());
        // Lets the updates queued while the pane was being built reach its widgets before they are
        // read.
        world.clock.runPending();
        // What the launcher pages at.
        QCOMPARE(control<QLabel>(pane, "pageGestureThresholdValueLabel")->text(), text);
        // The slider stands at its end for a value beyond its range.
        QCOMPARE(control<QSlider>(pane, "pageGestureThresholdSlider")->value(),
                 slider * GeneralSettingsViewController::sliderScale);
        // Showing it writes nothing back.
        QCOMPARE(configuration.pageGestureThreshold.value(), stored);
        // Checking the defaults key as well shows that parking the slider at its end did not write
        // 40 or 400 back into the store.
        QCOMPARE(world.defaults.doubleForKey(QStringLiteral("launchpad.pageGestureThreshold")), stored);
    }

    // The slider's minimum and maximum map to 40 and 400 points. Each move is followed by
    // runPending, because the label only follows once the queued change has been delivered.
    void sliderWritesWholeStepsAndTheLabelFollows()
    {
        SettingsWorld world;
        GeneralSettingsViewController pane(world.configuration, world.services());
        world.clock.runPending();
        auto* slider = control<QSlider>(pane, "pageGestureThresholdSlider");
        auto* label = control<QLabel>(pane, "pageGestureThresholdValueLabel");
        // The spy is attached after the first runPending, so only the writes caused by the three
        // slider moves are counted.
        QSignalSpy changes(&world.configuration, &ConfigurationManager::objectWillChange);

        slider->setValue(slider->minimum());
        world.clock.runPending();
        QCOMPARE(world.configuration.pageGestureThreshold.value(), 40.0);
        QCOMPARE(label->text(), QStringLiteral("40 px"));
        slider->setValue(slider->maximum());
        world.clock.runPending();
        QCOMPARE(world.configuration.pageGestureThreshold.value(), 400.0);
        QCOMPARE(label->text(), QStringLiteral("400 px"));
        // A position between two whole points is written rounded, and the slider snaps to it.
        slider->setValue(123 * GeneralSettingsViewController::sliderScale + 6);
        world.clock.runPending();
        QCOMPARE(world.configuration.pageGestureThreshold.value(), 124.0);
        // The slider is moved back to the whole-point position, so its raw value becomes 124 ×
        // sliderScale.
        QCOMPARE(slider->value(), 124 * GeneralSettingsViewController::sliderScale);
        // One assignment per user step: what the store sends back is never written again.
        QCOMPARE(changes.count(), 3);
        QCOMPARE(world.defaults.doubleForKey(QStringLiteral("launchpad.pageGestureThreshold")), 124.0);
    }

    // A finger count maps to a popup index: 0 (off) to 0, 3 to 1 and 5 to 3. The user-choice test
    // shows that index 2 writes 4. Counts with no entry, such as 2 and 7, leave the popup with no
    // selection (-1).
    void pinchPopupSelectsByTag_data()
    {
        QTest::addColumn<qint64>("count");
        QTest::addColumn<int>("index");
        QTest::newRow("off") << qint64(0) << 0;
        QTest::newRow("three") << qint64(3) << 1;
        QTest::newRow("five") << qint64(5) << 3;
        QTest::newRow("two") << qint64(2) << -1;
        QTest::newRow("seven") << qint64(7) << -1;
    }

    void pinchPopupSelectsByTag()
    {
        QFETCH(qint64, count);
        QFETCH(int, index);
        SettingsWorld world;
        GeneralSettingsViewController pane(world.configuration, world.services());
        world.clock.runPending();
        // The assignment is made after the first runPending, and a second runPending is needed
        // before the popup shows it.
        world.configuration.pinchFingerCount.assign(count);
        auto* popup = control<QComboBox>(pane, "pinchPopup");
        world.clock.runPending();
        QCOMPARE(popup->currentIndex(), index);
    }

    // The pane is shown at a fixed size so the mouse clicks land on laid-out widgets. Three
    // separate user choices must produce exactly three objectWillChange signals and be saved to
    // the defaults.
    void userChoicesWriteTheStoreOnce()
    {
        SettingsWorld world;
        GeneralSettingsViewController pane(world.configuration, world.services());
        pane.resize(600, 700);
        pane.show();
        world.clock.runPending();
        QSignalSpy changes(&world.configuration, &ConfigurationManager::objectWillChange);

        auto* popup = control<QComboBox>(pane, "pinchPopup");
        // Emitting activated stands in for a user pick without opening the popup. Index 2 stores 4
        // fingers, and the popup keeps that index after the round trip through the store.
        emit popup->activated(2);
        world.clock.runPending();
        QCOMPARE(world.configuration.pinchFingerCount.value(), 4);
        QCOMPARE(popup->currentIndex(), 2);

        QTest::mouseClick(control<SettingsSwitch>(pane, "fullscreenToggle"), Qt::LeftButton);
        world.clock.runPending();
        QVERIFY(world.configuration.isLaunchpadFullscreen.value());

        auto* corners = control<HotCornerSelectionView>(pane, "hotCornerSelector");
        QTest::mouseClick(corners, Qt::LeftButton, {}, QPoint(120, 60));
        world.clock.runPending();
        QCOMPARE(world.configuration.hotCorners.value(), HotCornerOptions::bottomRight);

        QCOMPARE(changes.count(), 3);
        // bottomRight is saved as its raw bit value, 8.
        QCOMPARE(world.defaults.integerForKey(QStringLiteral("launchpad.hotCorners")), 8);
        QVERIFY(world.defaults.boolForKey(QStringLiteral("launchpad.fullscreen")));
    }

    // Assignments made in code leave the widgets stale until the queue runs. A mask of 5 combines
    // top-left (1) and bottom-left (4), the bit values used by the hot-corner hit test.
    void changesFromElsewhereLandAfterTheQueueRuns()
    {
        SettingsWorld world;
        GeneralSettingsViewController pane(world.configuration, world.services());
        world.clock.runPending();
        auto* fullscreen = control<SettingsSwitch>(pane, "fullscreenToggle");
        auto* corners = control<HotCornerSelectionView>(pane, "hotCornerSelector");
        auto* label = control<QLabel>(pane, "pageGestureThresholdValueLabel");

        world.configuration.isLaunchpadFullscreen.assign(true);
        world.configuration.hotCorners.assign(HotCornerOptions{5});
        world.configuration.pageGestureThreshold.assign(212);
        // Read before runPending, the switch and selector still show the old state.
        QVERIFY(!fullscreen->isChecked());
        QCOMPARE(corners->selectedCorners().rawValue, 0);
        world.clock.runPending();
        QVERIFY(fullscreen->isChecked());
        QCOMPARE(corners->selectedCorners().rawValue, 5);
        QCOMPARE(label->text(), QStringLiteral("212 px"));
    }

    // Rows stay hidden before the pane is shown. Showing the pane starts the accessibility poll,
    // and one poll interval with trust withdrawn reveals both rows. The button opens the system
    // Privacy_Accessibility pane URL, which the world records in openedUrls.
    void permissionRowsFollowTheTrustWhileShown()
    {
        SettingsWorld world;
        GeneralSettingsViewController pane(world.configuration, world.services());
        pane.resize(600, 700);
        QCOMPARE(shownPermissionRows(pane), 0);
        pane.show();
        QVERIFY(pane.isPollingAccessibility());

        world.trusted = false;
        // Advancing by exactly one poll interval makes the poll run once.
        world.clock.advance(GeneralSettingsViewController::accessibilityPollInterval);
        QCOMPARE(shownPermissionRows(pane), 2);
        const auto labels = pane.findChildren<QLabel*>(QStringLiteral("accessibilityStatusLabel"));
        QCOMPARE(labels.first()->text(), QStringLiteral("Not Granted"));

        QTest::mouseClick(pane.findChild<QAbstractButton*>(QStringLiteral("openAccessibilitySettingsButton")),
                          Qt::LeftButton);
        QCOMPARE(world.openedUrls,
                 QList<QUrl>{QUrl(QStringLiteral(
                     "x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility"))});

        // Off screen the poll stops; shown again, it starts over and catches up at once.
        pane.hide();
        // Hiding stops the poll, so trust regained while hidden leaves both rows showing until the
        // pane is shown again.
        QVERIFY(!pane.isPollingAccessibility());
        world.trusted = true;
        world.clock.advance(5);
        QCOMPARE(shownPermissionRows(pane), 2);
        pane.show();
        QVERIFY(pane.isPollingAccessibility());
        QCOMPARE(shownPermissionRows(pane), 0);
    }

    // The pane does not need to be shown; a click on the button calls the updater once, and the
    // world counts those calls in updateChecks.
    void checkForUpdatesAsksTheUpdater()
    {
        SettingsWorld world;
        GeneralSettingsViewController pane(world.configuration, world.services());
        QTest::mouseClick(control<QAbstractButton>(pane, "checkForUpdatesButton"), Qt::LeftButton);
        QCOMPARE(world.updateChecks, 1);
    }

    // The existing entry is removed first so the switch starts off. Turning the switch on writes
    // an entry and turning it off deletes the file. The switch state is read straight after each
    // click, with no runPending.
    void launchAtLoginWritesTheAutostartEntry()
    {
        SettingsWorld world;
        QFile::remove(LoginItem::standardEntryPath());
        GeneralSettingsViewController pane(world.configuration, world.services());
        auto* toggle = control<SettingsSwitch>(pane, "launchAtLoginToggle");
        QVERIFY(!toggle->isChecked());

        QTest::mouseClick(toggle, Qt::LeftButton);
        QVERIFY(toggle->isChecked());
        const QByteArray entry = autostartEntry();
        // The newlines on both sides make the match cover a whole Exec line. On failure the entry
        // is printed.
        QVERIFY2(entry.contains("\nExec=/opt/quillspan/bin/quillspan --login-start\n"), entry.constData());

        QTest::mouseClick(toggle, Qt::LeftButton);
        QVERIFY(!toggle->isChecked());
        QVERIFY(!QFileInfo::exists(LoginItem::standardEntryPath()));
    }

    // A plain file is placed where the autostart folder should be, so the folder and the entry
    // cannot be created. The switch is expected to read back off.
    void launchAtLoginShowsWhatTheEntrySays()
    {
        SettingsWorld world;
        QFile::remove(LoginItem::standardEntryPath());
        // The autostart folder cannot be made: the switch falls back to the entry's real state.
        const QString autostart = QFileInfo(LoginItem::standardEntryPath()).absolutePath();
        QDir(autostart).removeRecursively();
        {
            // The inner scope closes the blocker file before the pane tries to use that path.
            QFile blocker(autostart);
            QVERIFY(blocker.open(QIODevice::WriteOnly));
        }
        GeneralSettingsViewController pane(world.configuration, world.services());
        auto* toggle = control<SettingsSwitch>(pane, "launchAtLoginToggle");
        QTest::mouseClick(toggle, Qt::LeftButton);
        QVERIFY(!toggle->isChecked());
        // Removing the blocker lets later tests create the autostart folder again.
        QFile::remove(autostart);
    }
};

QUILLSPAN_TEST_MAIN(TestGeneralSettings)
#include "tst_GeneralSettings.moc"
