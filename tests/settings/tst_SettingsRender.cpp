// Renders the settings window with each of its panes, in the light and the dark palette, into
// settings_<pane>_<light|dark>.png beside the test program, for people to look at, and the window while the
// settings cannot be saved into settings_not_saved_<light|dark>.png. The checks look only at what the pictures must
// show: the form boxes' fills of each appearance, and the banner.

#include "AppBundleFixture.h"
#include "HostileFiles.h"
#include "SettingsWorld.h"
#include "TestMain.h"

#include "model/ShortcutNames.h"
#include "platform/Bookmark.h"
#include "platform/ui/Workspace.h"
#include "settings/SettingsPane.h"
#include "settings/SettingsSaveFailureBanner.h"
#include "settings/SettingsWindowController.h"
#include "views/Auxiliary.h"

#include <QStyle>

using namespace quill;
using namespace quill::test;

namespace {

QPalette darkPalette()
{
    QPalette dark = QApplication::style()->standardPalette();
    const QColor window(0x1E, 0x1E, 0x1E), text(0xEC, 0xEC, 0xEC), base(0x2A, 0x2A, 0x2A);
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        dark.setColor(group, QPalette::Window, window);
        dark.setColor(group, QPalette::WindowText, text);
        dark.setColor(group, QPalette::Base, base);
        dark.setColor(group, QPalette::AlternateBase, window);
        dark.setColor(group, QPalette::Text, text);
        dark.setColor(group, QPalette::Button, QColor(0x3A, 0x3A, 0x3C));
        dark.setColor(group, QPalette::ButtonText, text);
        dark.setColor(group, QPalette::Highlight, QColor(0x0A, 0x84, 0xFF));
        dark.setColor(group, QPalette::HighlightedText, Qt::white);
        dark.setColor(group, QPalette::Light, QColor(0x4A, 0x4A, 0x4C));
        dark.setColor(group, QPalette::Midlight, QColor(0x3A, 0x3A, 0x3C));
        dark.setColor(group, QPalette::Mid, QColor(0x2C, 0x2C, 0x2E));
        dark.setColor(group, QPalette::Dark, QColor(0x10, 0x10, 0x10));
        dark.setColor(group, QPalette::Shadow, Qt::black);
    }
    return dark;
}

const char* fileNameOf(SettingsSection section)
{
    switch (section) {
    case SettingsSection::general: return "general";
    case SettingsSection::layout: return "layout";
    case SettingsSection::hiddenApps: return "hidden_apps";
    case SettingsSection::keyboardShortcuts: return "shortcuts";
    case SettingsSection::about: break;
    }
    return "about";
}

LauchpadItem hiddenApp(const QString& directory, const QString& name, const QString& bundleID, QColor colour)
{
    AppBundleFixture fixture;
    fixture.fileName = name;
    fixture.bundleIdentifier = bundleID;
    fixture.iconFile = QStringLiteral("AppIcon.png");
    fixture.iconColor = colour;
    const QString path = fixture.writeTo(directory);
    return LauchpadItem(bundleID, name, LauchpadItem::AppInfo{bundleID, 0, Bookmark::create(path).value_or(QByteArray())});
}

} // namespace

class TestSettingsRender : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QApplication::setStyle(QStringLiteral("Fusion")); }

    void renderEachPane()
    {
        SystemWorkspace workspace;
        Workspace::setShared(&workspace);
        SettingsWorld world;
        installDispatchClock(nullptr); // the About pane's entrance plays in real time
        const QString apps = world.dir.path() + QStringLiteral("/Applications");
        LauchpadItemManager::SavedState state;
        state.rootPages.emplace_back(QStringLiteral("page-0"), QStringLiteral("Page 1"), LauchpadItem::Page{});
        state.hiddenApps = {hiddenApp(apps, QStringLiteral("Weather"), QStringLiteral("com.example.weather"), QColor(0x3A, 0x9B, 0xF0)),
                            hiddenApp(apps, QStringLiteral("Chess"), QStringLiteral("com.example.chess"), QColor(0x8E, 0x6B, 0x3F)),
                            LauchpadItem(QStringLiteral("com.example.gone"), std::nullopt,
                                         LauchpadItem::AppInfo{QStringLiteral("com.example.gone"), 0, {}})};
        QDir().mkpath(world.storage());
        QFile stateFile(world.storage() + QStringLiteral("/launchpad_state.json"));
        QVERIFY(stateFile.open(QIODevice::WriteOnly));
        stateFile.write(LauchpadItemManager::encodeState(state));
        stateFile.close();
        world.configuration.hotCorners.assign(HotCornerOptions{9});
        world.configuration.pinchFingerCount.assign(4);
        world.shortcuts.setShortcut(ShortcutNames::toggleLaunchpad(),
                                    QKeyCombination(Qt::ControlModifier | Qt::AltModifier, Qt::Key_Space));
        // The longest kind of shortcut, shown whole.
        world.shortcuts.setShortcut(ShortcutNames::nextPage(),
                                    QKeyCombination(Qt::MetaModifier | Qt::ControlModifier | Qt::AltModifier |
                                                        Qt::ShiftModifier,
                                                    Qt::Key_PageDown));

        SettingsWindowController window(world.configuration, world.services());
        window.showWindow();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QPalette light = QApplication::palette();
        for (const bool dark : {false, true}) {
            QApplication::setPalette(dark ? darkPalette() : light);
            QCoreApplication::processEvents();
            for (SettingsSection section : allSettingsSections) {
                window.showSection(section);
                if (section == SettingsSection::about)
                    QTest::qWait(900);
                QCoreApplication::processEvents();
                const QImage picture = window.grab().toImage();
                const QString path = QCoreApplication::applicationDirPath()
                                     + QStringLiteral("/settings_%1_%2.png")
                                           .arg(QString::fromLatin1(fileNameOf(section)),
                                                dark ? QStringLiteral("dark") : QStringLiteral("light"));
                QVERIFY(picture.save(path));
                auto* pane = qobject_cast<SettingsPane*>(window.pane(section));
                for (FormContainer* box : pane->formContainers())
                    QCOMPARE(box->fillColor(), formFill(dark));
            }
        }
        QApplication::setPalette(light);
        Workspace::setShared(nullptr);
    }

    void renderSettingsNotSaved()
    {
        SettingsWorld world;
        const FolderTakenByFile settingsFolder(world.settingsFolder());
        QVERIFY(settingsFolder.isTaken());
        SettingsWindowController window(world.configuration, world.services());
        window.showWindow();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        world.configuration.isLaunchpadFullscreen.assign(true);
        world.clock.runPending();
        auto* banner = window.findChild<SettingsSaveFailureBanner*>();
        const QPalette light = QApplication::palette();
        for (const bool dark : {false, true}) {
            QApplication::setPalette(dark ? darkPalette() : light);
            QCoreApplication::processEvents();
            QVERIFY(banner->isVisible());
            const QImage picture = window.grab().toImage();
            QVERIFY(picture.save(QCoreApplication::applicationDirPath()
                                 + QStringLiteral("/settings_not_saved_%1.png").arg(dark ? "dark" : "light")));
        }
        QApplication::setPalette(light);
    }
};

QUILLSPAN_TEST_MAIN(TestSettingsRender)
#include "tst_SettingsRender.moc"
