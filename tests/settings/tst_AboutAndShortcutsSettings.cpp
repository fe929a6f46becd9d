#include "SettingsWorld.h"
#include "TestMain.h"
#include "VirtualDisplay.h"

#include "model/LocalizedStrings.h"
#include "model/ShortcutNames.h"
#include "platform/ui/KeyboardShortcutRecorder.h"
#include "platform/ui/X11HotKeyBinder.h"
#include "settings/AboutSettingsViewController.h"
#include "settings/KeyboardShortcutsSettingsViewController.h"
#include "settings/UpdaterController.h"
#include "views/Auxiliary.h"

#include <QLabel>
#include <QLineEdit>

#include <xcb/xcb.h>

using namespace quill;
using namespace quill::test;

namespace {

// A click on a recorder's box, where the user starts a recording.
void clickBox(KeyboardShortcutRecorder* recorder)
{
    QTest::mouseClick(recorder->findChild<QLineEdit*>(), Qt::LeftButton);
}

// Shows the pane at `size` as the active window; false when it does not become active.
bool showActive(QWidget& pane, QSize size)
{
    pane.resize(size);
    pane.show();
    QApplication::setActiveWindow(&pane);
    return QTest::qWaitForWindowActive(&pane);
}

// The service's shortcuts bound on an X display of the test's own (without a window manager), where a second
// client can hold them as another program would.
struct HotKeysOnOwnDisplay {
    explicit HotKeysOnOwnDisplay(KeyboardShortcuts& service)
    {
        if (!display.problem().isEmpty())
            return;
        const QByteArray sharedDisplay = qgetenv("DISPLAY");
        qputenv("DISPLAY", display.name());
        binder = std::make_unique<X11HotKeyBinder>(service);
        if (sharedDisplay.isEmpty())
            qunsetenv("DISPLAY");
        else
            qputenv("DISPLAY", sharedDisplay);
    }
    // Another program, holding Ctrl+Alt and the key (until it is reset).
    std::unique_ptr<XConnection> holdCtrlAlt(std::uint32_t keysym) const
    {
        auto other = std::make_unique<XConnection>(display.name());
        if (!test::grabKeyOnRoot(*other, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1, keysym))
            return nullptr;
        return other;
    }

    test::VirtualDisplay display{QSize(640, 480), false};
    std::unique_ptr<X11HotKeyBinder> binder;
};

} // namespace

class TestAboutAndShortcutsSettings : public QObject {
    Q_OBJECT

private slots:
    void versionAndBuildFallBack_data()
    {
        QTest::addColumn<QVariantMap>("info");
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("build");
        QTest::newRow("both") << QVariantMap{{"CFBundleShortVersionString", "2.3.4"}, {"CFBundleVersion", "567"}}
                              << "2.3.4" << "567";
        QTest::newRow("none") << QVariantMap{} << "1.0.0" << "1";
        QTest::newRow("not texts") << QVariantMap{{"CFBundleShortVersionString", 2}, {"CFBundleVersion", QVariantList{}}}
                                   << "1.0.0" << "1";
        QTest::newRow("empty texts") << QVariantMap{{"CFBundleShortVersionString", ""}, {"CFBundleVersion", ""}}
                                     << "" << "";
    }

    void versionAndBuildFallBack()
    {
        QFETCH(QVariantMap, info);
        QFETCH(QString, version);
        QFETCH(QString, build);
        QCOMPARE(AboutSettingsViewController::versionOf(info), version);
        QCOMPARE(AboutSettingsViewController::buildOf(info), build);

        SettingsWorld world;
        SettingsServices services = world.services();
        services.infoDictionary = info;
        AboutSettingsViewController pane(services);
        QCOMPARE(pane.findChild<QLabel*>(QStringLiteral("versionLabel"))->text(), QStringLiteral("Version ") + version);
        QCOMPARE(pane.findChild<QLabel*>(QStringLiteral("buildLabel"))->text(), QStringLiteral("Build ") + build);
        QCOMPARE(pane.entranceAnimationCount(), 1);
        QCOMPARE(pane.formContainers().size(), 1);
    }

    // Between the light and the dark appearance the version box changes its fill and its two lines their
    // colours (the label colour and the secondary one of the palette), and the pane's other texts follow.
    void versionBoxFollowsTheAppearance()
    {
        SettingsWorld world;
        AboutSettingsViewController pane(world.services());
        const QPalette light = QApplication::palette();
        for (const bool dark : {false, true, false}) {
            const QPalette palette = dark ? paletteForAppearance(light, true) : light;
            QApplication::setPalette(palette);
            world.clock.runPending();
            QCOMPARE(pane.versionContainer()->fillColor(), formFill(dark));
            const auto colourOf = [&pane](const char* name) {
                return pane.findChild<QLabel*>(QLatin1String(name))->palette().color(QPalette::WindowText);
            };
            QCOMPARE(colourOf("versionLabel"), textColor(palette, TextLevel::primary));
            QCOMPARE(colourOf("buildLabel"), textColor(palette, TextLevel::secondary));
        }
        QCOMPARE(pane.formContainers(), QList<FormContainer*>{pane.versionContainer()});
    }

    void buttons()
    {
        SettingsWorld world;
        AboutSettingsViewController pane(world.services());
        auto* website = pane.findChild<QAbstractButton*>(QStringLiteral("visitWebsiteButton"));
        QTest::mouseClick(website, Qt::LeftButton);
        QVERIFY(world.openedUrls.isEmpty()); // no site configured
        world.home = QUrl(QStringLiteral("https://example.org/"));
        QTest::mouseClick(website, Qt::LeftButton);
        QCOMPARE(world.openedUrls, QList<QUrl>{world.home});

        QTest::mouseClick(pane.findChild<QAbstractButton*>(QStringLiteral("acknowledgementsButton")), Qt::LeftButton);
        QCOMPARE(world.alerts->shown.size(), 1);
        const Alert& alert = world.alerts->shown.first();
        QCOMPARE(alert.messageText, QStringLiteral("Acknowledgements"));
        QCOMPARE(alert.buttons, QStringList{"Ok"});
        QCOMPARE(alert.style, Alert::Style::informational);
        QVERIFY(alert.informativeText.startsWith(
            QStringLiteral("This application uses the following open source libraries:\n\n\u2022 ")));
        QVERIFY(alert.informativeText.endsWith(
            QStringLiteral(" - Software update framework\n\n"
                           "Special thanks to all contributors and the open source community.")));
    }

    void updater_data()
    {
        QTest::addColumn<QVariant>("feed");
        QTest::addColumn<bool>("opens");
        QTest::addColumn<QString>("text"); // empty: no alert
        const QString packageManager =
            QStringLiteral("This build of Quillspan gets its updates from the system's package manager.");
        QTest::newRow("no feed") << QVariant() << true << packageManager;
        QTest::newRow("https feed") << QVariant(QStringLiteral("https://example.org/feed.xml")) << true << QString();
        QTest::newRow("feed nothing opens") << QVariant(QStringLiteral("https://example.org/feed.xml")) << false
                                            << QStringLiteral("Updates for this build are published at "
                                                              "https://example.org/feed.xml.");
        QTest::newRow("a file is no feed") << QVariant(QStringLiteral("file:///bin/sh")) << true << packageManager;
        QTest::newRow("not a text") << QVariant(42) << true << packageManager;
    }

    void updater()
    {
        QFETCH(QVariant, feed);
        QFETCH(bool, opens);
        QFETCH(QString, text);
        auto alerts = std::make_shared<FakeAlertPresenter>();
        QList<QUrl> opened;
        QVariantMap info;
        if (feed.isValid())
            info.insert(QString::fromLatin1(UpdaterController::feedURLKey), feed);
        UpdaterController updater(
            alerts,
            [&](const QUrl& url) {
                opened << url;
                return opens;
            },
            info);
        updater.checkForUpdates(nullptr);
        QCOMPARE(opened.size(), UpdaterController::feedURL(info).isEmpty() ? 0 : 1);
        QCOMPARE(alerts->shown.size(), text.isEmpty() ? 0 : 1);
        if (!text.isEmpty()) {
            QCOMPARE(alerts->shown.first().informativeText, text);
            QCOMPARE(alerts->shown.first().messageText, QStringLiteral("Check for Updates"));
        }
    }

    void shortcutRecordersAreBoundToTheThreeNames()
    {
        SettingsWorld world;
        KeyboardShortcutsSettingsViewController pane(world.shortcuts);
        const auto recorders = pane.findChildren<KeyboardShortcutRecorder*>();
        QCOMPARE(recorders.size(), 3);
        QCOMPARE(recorders.at(0)->name(), ShortcutNames::toggleLaunchpad());
        QCOMPARE(recorders.at(1)->name(), ShortcutNames::nextPage());
        QCOMPARE(recorders.at(2)->name(), ShortcutNames::previousPage());
        for (auto* recorder : recorders)
            QVERIFY(recorder->keySequence().isEmpty());

        int turns = 0;
        world.shortcuts.onKeyUp(ShortcutNames::nextPage(), [&turns] { ++turns; });
        clickBox(recorders.at(1));
        QTest::keyPress(recorders.at(1), Qt::Key_Right, Qt::ControlModifier | Qt::AltModifier);
        const QKeyCombination chord(Qt::ControlModifier | Qt::AltModifier, Qt::Key_Right);
        QCOMPARE(world.shortcuts.shortcut(ShortcutNames::nextPage()), chord);
        world.shortcuts.shortcutReleased(chord);
        QCOMPARE(turns, 1);
    }

    void theRecordersShowTheWholeShortcutAndWhyOneWasRefused()
    {
        SettingsWorld world;
        const QKeyCombination longest(Qt::MetaModifier | Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier,
                                      Qt::Key_PageDown);
        world.shortcuts.setShortcut(ShortcutNames::nextPage(), longest);
        KeyboardShortcutsSettingsViewController pane(world.shortcuts);
        pane.resize(500, 400);
        pane.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pane));
        auto* next = pane.findChild<KeyboardShortcutRecorder*>(ShortcutNames::nextPage().rawValue());
        auto* previous = pane.findChild<KeyboardShortcutRecorder*>(ShortcutNames::previousPage().rawValue());
        QVERIFY(next && previous);
        // Grown past the 160 px of an empty one, as far as its text needs, and inside the pane.
        QCOMPARE(previous->width(), 160);
        QCOMPARE(next->width(), next->sizeHint().width());
        QVERIFY(next->width() > 160);
        const QRect inPane(next->mapTo(&pane, QPoint(0, 0)), next->size());
        QVERIFY(pane.rect().contains(inPane));

        auto* message = pane.findChild<QLabel*>(QStringLiteral("shortcutMessage"));
        QVERIFY(message && message->isHidden());
        clickBox(previous);
        QTest::keyPress(previous, Qt::Key_K);
        QVERIFY(!message->isHidden());
        QCOMPARE(message->text(), previous->message());
        QVERIFY(!world.shortcuts.shortcut(ShortcutNames::previousPage()));
        QTest::keyPress(previous, Qt::Key_K, Qt::ControlModifier);
        QVERIFY(message->isHidden());
    }

    // One press would run two actions: the pane refuses a chord another row has and says which row, and the
    // picture settings_shortcuts_refused.png shows it under a box that waits for another chord.
    void aChordAnotherRowHasIsRefusedNamingTheRow()
    {
        SettingsWorld world;
        KeyboardShortcutsSettingsViewController pane(world.shortcuts);
        pane.resize(500, 300);
        pane.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pane));
        auto* toggle = pane.findChild<KeyboardShortcutRecorder*>(ShortcutNames::toggleLaunchpad().rawValue());
        auto* next = pane.findChild<KeyboardShortcutRecorder*>(ShortcutNames::nextPage().rawValue());
        auto* message = pane.findChild<QLabel*>(QStringLiteral("shortcutMessage"));
        QVERIFY(toggle && next && message);
        const QKeyCombination ctrlAltK(Qt::ControlModifier | Qt::AltModifier, Qt::Key_K);
        clickBox(toggle);
        QTest::keyPress(toggle, Qt::Key_K, Qt::ControlModifier | Qt::AltModifier);
        QCOMPARE(world.shortcuts.shortcut(ShortcutNames::toggleLaunchpad()), ctrlAltK);

        clickBox(next);
        QTest::keyPress(next, Qt::Key_K, Qt::ControlModifier | Qt::AltModifier);
        QVERIFY(!world.shortcuts.shortcut(ShortcutNames::nextPage()));
        QVERIFY(!message->isHidden());
        QVERIFY2(message->text().contains(QStringLiteral("\u201c") + LocalizedStrings::showHideShortcut() +
                                          QStringLiteral("\u201d")),
                 qPrintable(message->text()));
        QVERIFY(next->isRecording());
        QVERIFY(pane.grab().toImage().save(QCoreApplication::applicationDirPath() +
                                           QStringLiteral("/settings_shortcuts_refused.png")));

        // A free chord is taken and the message goes.
        QTest::keyPress(next, Qt::Key_L, Qt::ControlModifier | Qt::AltModifier);
        QCOMPARE(world.shortcuts.shortcut(ShortcutNames::nextPage()),
                 QKeyCombination(Qt::ControlModifier | Qt::AltModifier, Qt::Key_L));
        QVERIFY(message->isHidden());
    }

    // A press outside the box ends the recording, also where it takes no focus away: the next chord is not saved.
    void aClickOutsideTheBoxEndsTheRecording_data()
    {
        QTest::addColumn<QString>("where");
        QTest::newRow("the pane's empty space below the rows") << QString();
        QTest::newRow("a row's title") << LocalizedStrings::previousPage();
        QTest::newRow("the section title") << LocalizedStrings::shortcuts();
    }

    void aClickOutsideTheBoxEndsTheRecording()
    {
        QFETCH(QString, where);
        SettingsWorld world;
        KeyboardShortcutsSettingsViewController pane(world.shortcuts);
        QVERIFY(showActive(pane, QSize(500, 400)));
        auto* next = pane.findChild<KeyboardShortcutRecorder*>(ShortcutNames::nextPage().rawValue());
        QVERIFY(next);
        clickBox(next);
        QVERIFY(next->isRecording());

        QWidget* target = &pane;
        QPoint point(250, 380);
        if (!where.isEmpty()) {
            const auto labels = pane.findChildren<QLabel*>();
            const auto label = std::find_if(labels.begin(), labels.end(), [&](QLabel* l) { return l->text() == where; });
            QVERIFY(label != labels.end());
            target = *label;
            point = target->rect().center();
        }
        QTest::mouseClick(target, Qt::LeftButton, {}, point);
        QVERIFY(!next->isRecording());
        QTest::keyPress(next, Qt::Key_K, Qt::ControlModifier | Qt::AltModifier);
        QVERIFY(!world.shortcuts.shortcut(ShortcutNames::nextPage()));
    }

    // A stored shortcut that another program holds when this one binds it (on an X display of the test's own)
    // does nothing: the pane says so under the boxes, naming the row, and marks the row with a caution sign, as long
    // as it does; the pictures settings_shortcuts_taken_<light|dark>.png show it.
    void aShortcutAnotherProgramHoldsIsMarked()
    {
        SettingsWorld world;
        HotKeysOnOwnDisplay hotKeys(world.shortcuts);
        if (!hotKeys.binder)
            QSKIP(qPrintable(hotKeys.display.problem()));
        QVERIFY(hotKeys.binder->isAvailable());
        const QKeyCombination ctrlAltJ(Qt::ControlModifier | Qt::AltModifier, Qt::Key_J);
        QCOMPARE(world.shortcuts.setShortcut(ShortcutNames::nextPage(), ctrlAltJ), KeyboardShortcuts::Outcome::stored);
        // Another program takes the chord before the launcher listens to it (the launcher binds it then).
        auto other = hotKeys.holdCtrlAlt('j');
        QVERIFY(other);
        world.shortcuts.onKeyUp(ShortcutNames::nextPage(), [] {});

        KeyboardShortcutsSettingsViewController pane(world.shortcuts);
        QVERIFY(showActive(pane, QSize(500, 300)));
        auto* message = pane.findChild<QLabel*>(QStringLiteral("shortcutMessage"));
        QVERIFY(message);
        QVERIFY(!message->isHidden());
        const QString chord = QKeySequence(ctrlAltJ).toString(QKeySequence::NativeText);
        QVERIFY2(message->text().contains(chord) &&
                     message->text().contains(QStringLiteral("\u201c") + LocalizedStrings::nextPage() +
                                              QStringLiteral("\u201d")),
                 qPrintable(message->text()));
        QCOMPARE(takenSigns(pane), QStringList{ShortcutNames::nextPage().rawValue()});
        const QPalette light = QApplication::palette();
        for (const bool dark : {false, true}) {
            QApplication::setPalette(dark ? paletteForAppearance(light, true) : light);
            QCoreApplication::processEvents();
            QVERIFY(pane.grab().toImage().save(QCoreApplication::applicationDirPath() +
                                               QStringLiteral("/settings_shortcuts_taken_%1.png")
                                                   .arg(dark ? QStringLiteral("dark") : QStringLiteral("light"))));
        }
        QApplication::setPalette(light);

        // The other program ends; once the shortcut is bound (a recording ended), the mark goes.
        other.reset();
        auto* next = pane.findChild<KeyboardShortcutRecorder*>(ShortcutNames::nextPage().rawValue());
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                clickBox(next);
                QTest::keyClick(next, Qt::Key_Escape);
                return message->isHidden();
            }(),
            5000);
        QCOMPARE(world.shortcuts.shortcut(ShortcutNames::nextPage()), ctrlAltJ);
        QVERIFY(takenSigns(pane).isEmpty());
    }

    // The note and the row's sign follow every binding: another program that takes a shortcut while it is let go
    // (a recording in another row) is named when the binding after the recording fails, and the note goes when a
    // later binding takes the shortcut, whichever row's recording made it.
    void theMarkOfAHeldShortcutFollowsEachBinding()
    {
        SettingsWorld world;
        HotKeysOnOwnDisplay hotKeys(world.shortcuts);
        if (!hotKeys.binder)
            QSKIP(qPrintable(hotKeys.display.problem()));
        const QKeyCombination ctrlAltJ(Qt::ControlModifier | Qt::AltModifier, Qt::Key_J);
        world.shortcuts.setShortcut(ShortcutNames::nextPage(), ctrlAltJ);
        for (const KeyboardShortcuts::Name& name : {ShortcutNames::toggleLaunchpad(), ShortcutNames::nextPage()})
            world.shortcuts.onKeyUp(name, [] {});
        KeyboardShortcutsSettingsViewController pane(world.shortcuts);
        QVERIFY(showActive(pane, QSize(500, 300)));
        auto* message = pane.findChild<QLabel*>(QStringLiteral("shortcutMessage"));
        auto* toggle = pane.findChild<KeyboardShortcutRecorder*>(ShortcutNames::toggleLaunchpad().rawValue());
        QVERIFY(message && toggle);
        QVERIFY(message->isHidden());

        // While the show/hide box records, every shortcut is let go, and another program takes Ctrl+Alt+J.
        clickBox(toggle);
        auto other = hotKeys.holdCtrlAlt('j');
        QVERIFY(other);
        QTest::keyPress(toggle, Qt::Key_K, Qt::ControlModifier | Qt::AltModifier);
        QVERIFY(!toggle->isRecording());
        QVERIFY(!message->isHidden());
        QVERIFY2(message->text().contains(QStringLiteral("\u201c") + LocalizedStrings::nextPage() +
                                          QStringLiteral("\u201d")),
                 qPrintable(message->text()));
        QCOMPARE(takenSigns(pane), QStringList{ShortcutNames::nextPage().rawValue()});

        // It lets go; the next binding (after another recording of the show/hide box) takes the shortcut.
        other.reset();
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                clickBox(toggle);
                QTest::keyPress(toggle, Qt::Key_K, Qt::ControlModifier | Qt::AltModifier);
                return message->isHidden();
            }(),
            5000);
        QVERIFY(takenSigns(pane).isEmpty());
        QVERIFY(!world.shortcuts.isTakenElsewhere(ShortcutNames::nextPage()));
    }

private:
    // The names whose rows show the caution sign of a shortcut that does nothing.
    static QStringList takenSigns(const QWidget& pane)
    {
        QStringList names;
        for (const KeyboardShortcuts::Name& name :
             {ShortcutNames::toggleLaunchpad(), ShortcutNames::nextPage(), ShortcutNames::previousPage()}) {
            const auto* sign = pane.findChild<QWidget*>(name.rawValue() + QStringLiteral("TakenSign"));
            if (sign && sign->isVisibleTo(&pane))
                names << name.rawValue();
        }
        return names;
    }
};

QUILLSPAN_TEST_MAIN(TestAboutAndShortcutsSettings)
#include "tst_AboutAndShortcutsSettings.moc"
