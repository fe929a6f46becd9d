// Renders the settings window with each of its panes, in the light and the dark palette, into
// settings_<pane>_<light|dark>.png beside the test program, for people to look at, the General pane also at twice
// the scale (settings_general_<light|dark>_2x.png), and the window while the settings cannot be saved into
// settings_not_saved_<light|dark>.png. The checks look only at what the pictures must show: the form boxes' fills of
// each appearance, a button title that keeps clear of the button's border, an empty shortcut box that stands apart
// from its row, and the banner.

#include "AppBundleFixture.h"
#include "HostileFiles.h"
#include "SettingsWorld.h"
#include "TestMain.h"

#include "model/ShortcutNames.h"
#include "platform/Bookmark.h"
#include "platform/ui/KeyboardShortcutRecorder.h"
#include "platform/ui/Workspace.h"
#include "settings/SettingsPane.h"
#include "settings/SettingsSaveFailureBanner.h"
#include "settings/SettingsWindowController.h"
#include "views/Auxiliary.h"

#include <QStyle>

#include <algorithm>
#include <cmath>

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

// The window drawn at `scale` device pixels per point.
QImage renderAtScale(QWidget& window, qreal scale)
{
    QImage picture(window.size() * scale, QImage::Format_ARGB32_Premultiplied);
    picture.setDevicePixelRatio(scale);
    picture.fill(Qt::transparent);
    window.render(&picture);
    return picture;
}

// The room, in points, between the outer edges of a button (`button`, in points, in a picture of `scale` device
// pixels per point) and the first and the last column of its title's ink, read along the middle of its height:
// ink is whatever differs clearly from the button's face just inside its border on the same line.
std::pair<qreal, qreal> titleRoom(const QImage& picture, qreal scale, const QRect& button)
{
    const QRect device(QPoint(qRound(button.x() * scale), qRound(button.y() * scale)), button.size() * scale);
    const int inside = qRound(2 * scale);
    int first = device.right();
    int last = device.left();
    for (int y = device.top() + device.height() / 3; y <= device.bottom() - device.height() / 3; ++y) {
        const QColor face = picture.pixelColor(device.left() + inside, y);
        for (int x = device.left() + inside; x <= device.right() - inside; ++x) {
            const QColor here = picture.pixelColor(x, y);
            const int difference = std::max({std::abs(here.red() - face.red()), std::abs(here.green() - face.green()),
                                             std::abs(here.blue() - face.blue())});
            if (difference > 64) {
                first = std::min(first, x);
                last = std::max(last, x);
            }
        }
    }
    return {(first - device.left()) / scale, (device.right() - last) / scale};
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

// The contrast ratio of two opaque colours by their relative luminance (1:1 to 21:1), as the accessibility
// guidelines measure it.
double contrastRatio(QColor a, QColor b)
{
    const auto luminance = [](QColor colour) {
        const auto linear = [](int channel) {
            const double c = channel / 255.0;
            return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * linear(colour.red()) + 0.7152 * linear(colour.green()) + 0.0722 * linear(colour.blue());
    };
    const double first = luminance(a), second = luminance(b);
    return (std::max(first, second) + 0.05) / (std::min(first, second) + 0.05);
}

// How far the edge of a box stands apart from the row around it in a picture of `window`: the strongest contrast
// of the pixels on the box's left edge, at its middle, against the row just left of it.
double edgeContrast(const QImage& picture, const QWidget* window, const QWidget* box)
{
    const qreal ratio = picture.devicePixelRatio();
    const QPoint left = box->mapTo(window, QPoint(0, box->height() / 2));
    const int y = qRound(left.y() * ratio);
    const QColor row = picture.pixelColor(qRound((left.x() - 4) * ratio), y);
    double strongest = 1;
    for (int x = qRound(left.x() * ratio); x < qRound((left.x() + 2) * ratio); ++x)
        strongest = std::max(strongest, contrastRatio(picture.pixelColor(x, y), row));
    return strongest;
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
                // Where the user clicks to record: the edge of an empty box is a component's edge (3:1 at least).
                if (section == SettingsSection::keyboardShortcuts) {
                    const auto* empty = pane->findChild<KeyboardShortcutRecorder*>(ShortcutNames::previousPage().rawValue());
                    QVERIFY(empty && empty->keySequence().isEmpty());
                    const double contrast = edgeContrast(picture, &window, empty);
                    QVERIFY2(contrast >= 3, qPrintable(QStringLiteral("%1:1").arg(contrast, 0, 'f', 2)));
                }
                if (section != SettingsSection::general)
                    continue;
                // "Check for Updates" keeps well clear of its border at either end, at 1x and at 2x.
                const QImage doubled = renderAtScale(window, 2);
                QVERIFY(doubled.save(QString(path).replace(QStringLiteral(".png"), QStringLiteral("_2x.png"))));
                auto* updates = pane->findChild<QWidget*>(QStringLiteral("checkForUpdatesButton"));
                const QRect button(updates->mapTo(&window, QPoint(0, 0)), updates->size());
                for (const auto& [scale, shown] : {std::pair(picture.devicePixelRatio(), picture), {2, doubled}}) {
                    const auto [left, right] = titleRoom(shown, scale, button);
                    QVERIFY2(left >= 8 && right >= 8, qPrintable(QStringLiteral("%1x: %2 and %3 points from the border")
                                                                     .arg(scale).arg(left).arg(right)));
                }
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
