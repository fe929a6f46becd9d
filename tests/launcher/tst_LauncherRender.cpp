// Draws the launcher as the controller builds it, over the store's shipped default layout, at 1920 x 1080 into
// render_launcher_controller.png beside the test program, for people to look at. The checks look at what the
// pixels can show: the first page's icons where the grid puts them, the capsules and the page dots.

#include "HostileFiles.h"
#include "IcnsFixture.h"
#include "LauncherControllerFixture.h"

#include "views/DesktopBackgroundView.h"
#include "views/FolderContainerViewController.h"
#include "views/LaunchpadItemCell.h"
#include "views/PageIndicatorView.h"
#include "views/SaveFailureNoticeView.h"
#include "views/SearchFieldContainerView.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMenu>
#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>

using namespace quill;

namespace {

// An application on the first page of the layout the launcher shows: hiding it is a change that saves first.
LauchpadItem firstApplication(const test::LauncherControllerFixture& world)
{
    for (const LauchpadItem& page : world.store->rootPages()) {
        for (const LauchpadItem& item : page.children() ? *page.children() : std::vector<LauchpadItem>{}) {
            if (item.appInfo())
                return item;
        }
    }
    return LauchpadItem(QStringLiteral("none"), std::nullopt, LauchpadItem::Placeholder{});
}

// A desktop of soft colour fields with a hard edge, so the blur shows; dark, or pale as a light wallpaper is (white
// text must read over both).
QImage desktopPicture(QSize size, bool light = false)
{
    // Three stops of the gradient, the disc, the field.
    const std::array<QColor, 5> dark{QColor(0x1D, 0x3B, 0x6E), QColor(0x6A, 0x3F, 0x8C), QColor(0xD0, 0x6A, 0x5A),
                                     QColor(0xF2, 0xB1, 0x4C), QColor(0x1F, 0x7A, 0x5C)};
    const std::array<QColor, 5> pale{QColor(0xF4, 0xEF, 0xE6), QColor(0xD9, 0xE8, 0xF5), QColor(0xFF, 0xFF, 0xFF),
                                     QColor(0xF7, 0xD9, 0x9E), QColor(0xE3, 0xF1, 0xE4)};
    const std::array<QColor, 5>& colours = light ? pale : dark;
    QImage desktop(size, QImage::Format_RGB32);
    QPainter p(&desktop);
    QLinearGradient base(0, 0, size.width(), size.height());
    base.setColorAt(0, colours[0]);
    base.setColorAt(0.6, colours[1]);
    base.setColorAt(1, colours[2]);
    p.fillRect(desktop.rect(), base);
    p.setPen(Qt::NoPen);
    p.setBrush(colours[3]);
    p.drawEllipse(QPointF(size.width() * 0.78, size.height() * 0.25), 260, 260);
    p.fillRect(QRectF(0, size.height() * 0.7, size.width() * 0.4, size.height() * 0.3), colours[4]);
    return desktop;
}

// Each application's icon in a colour of its own, from its location.
QColor iconColour(const QString& path)
{
    return QColor::fromHsv(int(qHash(path) % 360), 150, 225);
}

// Every application at "/Applications/<id>.app" with an icon in its own colour; shown, its backdrop made.
void showWithColouredIcons(test::LauncherControllerFixture& world)
{
    waitForGlobalQueues(); // icon workers of the controller's first layout read the fake workspace
    world.workspace.locate = [](const QString& id) { return "/Applications/" + id + ".app"; };
    world.workspace.icon = [](const QString& path, int pixels) { return test::iconImage(pixels, iconColour(path)); };
    world.show();
    QVERIFY(world.waitForBackdrop());
}

QImage renderScene(QGraphicsScene& scene, QSize size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    scene.render(&painter, QRectF(QPointF(), size), QRectF(QPointF(), size));
    return image;
}

// The relative luminance of a colour, and the contrast of two colours, as the web's accessibility guidelines define
// them: from 1:1 (the same) to 21:1 (black on white).
qreal relativeLuminance(const QColor& colour)
{
    const auto linear = [](qreal c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) + 0.0722 * linear(colour.blueF());
}

qreal contrastRatio(const QColor& a, const QColor& b)
{
    const qreal la = relativeLuminance(a), lb = relativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

void saveBesideTheProgram(const QImage& image, const QString& name)
{
    const QString path = QCoreApplication::applicationDirPath() + "/" + name;
    QVERIFY(image.save(path));
    qInfo("written to %s", qPrintable(path));
}

} // namespace

class tst_LauncherRender : public QObject {
    Q_OBJECT

private slots:
    void renderShippedLayout()
    {
        const QSize size(1920, 1080);
        test::LauncherControllerFixture world(size, desktopPicture(size));
        showWithColouredIcons(world);
        LaunchpadViewController& controller = *world.controller;
        const QImage image = renderScene(world.scene, size);
        saveBesideTheProgram(image, "render_launcher_controller.png");

        // Page 1 of the shipped layout, a full grid of icons, each where its cell is, in its own colour.
        QVERIFY(controller.pageList().size() >= 2);
        QCOMPARE(controller.shownPageIndex(), 0);
        const auto cells = controller.mainCollectionView()->visibleCells();
        QCOMPARE(cells.size(), int(controller.itemsShown().size()));
        for (CollectionViewCell* cell : cells) {
            auto* itemCell = static_cast<LaunchpadItemCell*>(cell);
            const LauchpadItem& item = controller.itemsShown()[std::size_t(cell->indexPath()->item)];
            const auto* app = item.appInfo();
            if (!app)
                continue;
            const QRectF icon = itemCell->iconContainer()->mapRectToScene(itemCell->iconContainer()->boundingRect());
            QVERIFY(QRectF(QPointF(), size).contains(icon));
            const QColor seen = image.pixelColor(icon.center().toPoint());
            const QColor expected = iconColour("/Applications/" + app->bundleID + ".app");
            QVERIFY2(qAbs(seen.hue() - expected.hue()) < 12 || seen.saturation() < 40,
                     qPrintable(item.id() + ": " + seen.name() + " " + expected.name()));
        }
        // The dots: one per page, the first one current, under the grid.
        QVERIFY(controller.pageControl()->isVisible());
        QCOMPARE(controller.pageControl()->numberOfPages, int(controller.pageList().size()));
        const QRectF dots = controller.pageControl()->sceneBoundingRect();
        QCOMPARE(dots.bottom(), 1080.0 - 108);
        QVERIFY(controller.mainCollectionContainer()->sceneBoundingRect().bottom() <= dots.top());
        // The search capsule's glass is lighter than the backdrop beside it.
        const QRectF capsule = controller.searchFieldContainer()->sceneBoundingRect();
        const QColor glass = image.pixelColor(QPointF(capsule.right() - 20, capsule.center().y()).toPoint());
        const QColor beside = image.pixelColor(QPointF(capsule.right() + 60, capsule.center().y() - 30).toPoint());
        QVERIFY2(glass.lightness() > beside.lightness(), qPrintable(glass.name() + " " + beside.name()));
    }

    // A folder of the shipped layout, opened by the controller and played to its end, into
    // render_launcher_folder.png; the context menu of its first application into render_launcher_menu.png.
    void renderOpenFolderAndItsMenu()
    {
        const QSize size(1920, 1080);
        test::LauncherControllerFixture world(size, desktopPicture(size));
        showWithColouredIcons(world);
        LaunchpadViewController& controller = *world.controller;

        // The first folder of the layout, on its page.
        std::optional<LauchpadItem> first;
        for (std::size_t page = 0; page < controller.pageList().size() && !first; ++page) {
            for (const LauchpadItem& item : controller.pageList()[page]) {
                if (std::holds_alternative<LauchpadItem::Folder>(item.content())) {
                    first = item;
                    controller.reloadPagesFromManager(int(page));
                    break;
                }
            }
        }
        QVERIFY2(first, "the shipped layout holds a folder");
        const LauchpadItem folder = *first;
        controller.openFolder(folder);
        test::runFrames(world.clock, world.links, 1.0);
        waitForGlobalQueues();
        world.clock.runPending();
        // The panel's shadow is made on a worker for the display scale the panel is first painted at: a first
        // picture asks for it at this one.
        renderScene(world.scene, size);
        waitForGlobalQueues();
        QCoreApplication::sendPostedEvents();
        world.clock.runPending();
        const QImage image = renderScene(world.scene, size);
        saveBesideTheProgram(image, "render_launcher_folder.png");

        // The root chrome is gone, the panel shows the folder's icons, each in its own colour.
        QVERIFY(!controller.searchFieldContainer()->isVisible());
        QVERIFY(!controller.mainCollectionContainer()->isVisible());
        const auto cells = controller.folderCollectionView()->visibleCells();
        QVERIFY(!cells.isEmpty());
        for (CollectionViewCell* cell : cells) {
            auto* itemCell = static_cast<LaunchpadItemCell*>(cell);
            const auto* app = controller.itemsShown()[std::size_t(cell->indexPath()->item)].appInfo();
            QVERIFY(app);
            const QRectF icon = itemCell->iconContainer()->mapRectToScene(itemCell->iconContainer()->boundingRect());
            const QColor seen = image.pixelColor(icon.center().toPoint());
            const QColor expected = iconColour("/Applications/" + app->bundleID + ".app");
            QVERIFY2(qAbs(seen.hue() - expected.hue()) < 12 || seen.saturation() < 40,
                     qPrintable(app->bundleID + ": " + seen.name() + " " + expected.name()));
        }
        // The title above the panel.
        QCOMPARE(controller.folderContainerViewController()->titleLabel()->text(), folder.title().value_or("Folder"));

        std::unique_ptr<QMenu> menu(controller.menus().makeItemContextMenu(controller.itemsShown().front()));
        QStringList texts;
        for (const QAction* action : menu->actions())
            texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
        QCOMPARE(texts, (QStringList{"Open", "-", "Hide", "Delete", "-", "Reveal in Finder"}));
        menu->ensurePolished();
        menu->adjustSize();
        const QImage picture = menu->grab().toImage();
        QVERIFY(picture.width() > 60 && picture.height() > 60);
        saveBesideTheProgram(picture, "render_launcher_menu.png");
    }

    // The glass square of a folder creation at its hold, behind an application icon, into
    // render_folder_creation.png. The icons are discs with clear corners, as real icons often are, so that the
    // glass shows around the icon and the icon in front of it.
    void renderFolderCreationSquare()
    {
        const QSize size(1920, 1080);
        test::LauncherControllerFixture world(size, desktopPicture(size));
        world.workspace.locate = [](const QString& id) { return "/Applications/" + id + ".app"; };
        world.workspace.icon = [](const QString& path, int pixels) {
            QImage icon(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
            icon.fill(Qt::transparent);
            QPainter painter(&icon);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            painter.setBrush(iconColour(path));
            painter.drawEllipse(QRectF(0, 0, pixels, pixels).adjusted(pixels * 0.12, pixels * 0.12, -pixels * 0.12,
                                                                       -pixels * 0.12));
            return icon;
        };
        world.show();
        QVERIFY(world.waitForBackdrop());
        LaunchpadViewController& controller = *world.controller;

        // Two applications side by side on the first page: the second one is the target.
        int target = -1;
        for (std::size_t i = 1; i < controller.itemsShown().size() && target < 0; ++i)
            if (controller.itemsShown()[i].appInfo() && controller.itemsShown()[i - 1].appInfo())
                target = int(i);
        QVERIFY(target > 0);
        const LauchpadItem item = controller.itemsShown()[std::size_t(target)];
        controller.dragSession().startFolderCreation(item, controller.itemsShown()[std::size_t(target - 1)], {});
        // Grown (0.5 s) and holding (until 1.0 s).
        test::runFrames(world.clock, world.links, 0.7);
        QVERIFY(controller.dragSession().folderCreation().folderCreationAnimationView());
        QCOMPARE(controller.dragSession().folderCreation().folderCreationAnimationView()->opacity(), 1.0);
        waitForGlobalQueues();
        world.clock.runPending();
        const QImage image = renderScene(world.scene, size);
        saveBesideTheProgram(image, "render_folder_creation.png");

        const auto cellAt = [&](int index) {
            return static_cast<LaunchpadItemCell*>(controller.mainCollectionView()->cellForItem({0, index}));
        };
        const auto iconArea = [&](int index) {
            LaunchpadItemCell::IconContainer* icon = cellAt(index)->iconContainer();
            return icon->mapRectToScene(icon->bounds());
        };
        const QRectF square = iconArea(target);
        const QRectF neighbour = iconArea(target - 1);
        saveBesideTheProgram(image.copy(square.united(neighbour).adjusted(-40, -40, 40, 80).toRect()),
                             "render_folder_creation_detail.png");
        // Inside the glass but outside the disc, the target is lighter than its neighbour at the same place.
        const QPointF corner(square.width() * 0.15, square.height() * 0.15);
        const QColor glass = image.pixelColor((square.topLeft() + corner).toPoint());
        const QColor bare = image.pixelColor((neighbour.topLeft() + corner).toPoint());
        QVERIFY2(glass.lightness() > bare.lightness() + 8, qPrintable(glass.name() + " " + bare.name()));
        // The icon stands in front of the glass, in its own colour.
        const QColor middle = image.pixelColor(square.center().toPoint());
        const QColor expected = iconColour("/Applications/" + item.appInfo()->bundleID + ".app");
        QVERIFY2(qAbs(middle.hue() - expected.hue()) < 12 && qAbs(middle.value() - expected.value()) < 12,
                 qPrintable(middle.name() + " " + expected.name()));
        // So does the title below it: the same pixels as when no square is there.
        const QRectF title = cellAt(target)->titleLabel()->sceneBoundingRect();
        controller.dragSession().folderCreation().folderCreationAnimationView()->hide();
        const QImage without = renderScene(world.scene, size);
        controller.dragSession().folderCreation().folderCreationAnimationView()->show();
        QCOMPARE(image.copy(title.toRect()), without.copy(title.toRect()));
        QVERIFY(image.copy(square.toRect()) != without.copy(square.toRect()));
    }

    // The notice of saves that fail, as the controller shows it when the data folder was replaced by a file, over a
    // dark and over a light desktop, into render_save_failure_notice_<desktop>.png (and a close-up beside it). With
    // a data folder whose path is longer than the notice's lines, the path gives way and the system's reason shows
    // whole (render_save_failure_notice_long_path.png). When the settings cannot be saved either, the notice says
    // both, each reason on a line of its own (render_save_failure_notice_both.png).
    void renderSaveFailureNotice_data()
    {
        QTest::addColumn<bool>("light");
        QTest::addColumn<bool>("longPath");
        QTest::addColumn<bool>("settingsToo");
        QTest::newRow("dark") << false << false << false;
        QTest::newRow("light") << true << false << false;
        QTest::newRow("long path") << false << true << false;
        QTest::newRow("both") << false << false << true;
    }
    void renderSaveFailureNotice()
    {
        QFETCH(bool, light);
        QFETCH(bool, longPath);
        QFETCH(bool, settingsToo);
        const QSize size(1920, 1080);
        test::LauncherControllerFixture world(size, desktopPicture(size, light));
        QString dataPath = world.storage.path();
        if (longPath) {
            for (int level = 0; level < 6; ++level)
                dataPath += QStringLiteral("/a-folder-with-a-name-long-enough-to-fill-the-line-%1").arg(level);
            world.controller.reset();
            world.store = test::makeQuietStore(dataPath, world.stateFileWrites, world.installedApps);
            world.makeController();
        }
        showWithColouredIcons(world);
        LaunchpadViewController& controller = *world.controller;
        const QImage without = renderScene(world.scene, size);

        const test::FolderTakenByFile dataFolder(dataPath);
        QVERIFY(dataFolder.isTaken());
        world.store->hideApp(firstApplication(world));
        std::optional<test::FolderTakenByFile> settingsFolder;
        if (settingsToo) {
            settingsFolder.emplace(world.settingsFolder());
            QVERIFY(settingsFolder->isTaken());
            world.config.isLaunchpadFullscreen.assign(true);
        }
        world.clock.runPending();
        SaveFailureNoticeView* notice = controller.saveFailureNotice();
        QVERIFY(notice->isVisible());
        // The reason ends its paragraph, whatever the length of the path before it; the saves are tried again.
        const QStringList lines = notice->detailLines();
        QVERIFY2(lines.size() >= 2 && lines.size() <= 3, qPrintable(lines.join('|')));
        QVERIFY2(lines.first().startsWith(QStringLiteral("Could not write \"")), qPrintable(lines.join('|')));
        const QString layoutReason = QStringLiteral("launchpad_state.json\": Not a directory");
        if (settingsToo) {
            QVERIFY2(lines[0].endsWith(layoutReason), qPrintable(lines.join('|')));
            QVERIFY2(lines[1].endsWith(QStringLiteral("com.zentrova.Quillspan.plist\": Not a directory")),
                     qPrintable(lines.join('|')));
        } else {
            QVERIFY2(lines[lines.size() - 2].endsWith(layoutReason), qPrintable(lines.join('|')));
        }
        QCOMPARE(lines.last(), QStringLiteral("Quillspan keeps trying to save your changes."));
        QCOMPARE(notice->title(), settingsToo ? QStringLiteral("Layout and Settings Not Saved")
                                              : QStringLiteral("Layout Not Saved"));
        const QImage image = renderScene(world.scene, size);
        const QString name = QStringLiteral("render_save_failure_notice_%1")
                                 .arg(settingsToo ? "both" : longPath ? "long_path" : light ? "light" : "dark");
        saveBesideTheProgram(image, name + ".png");
        const QRect frame = notice->sceneBoundingRect().toAlignedRect();
        saveBesideTheProgram(image.copy(frame.adjusted(-200, -160, 200, 20)), name + "_detail.png");

        // Drawn where the notice stands and nowhere else; its caution sign in amber.
        QVERIFY(image.copy(frame) != without.copy(frame));
        QImage outside = image;
        QPainter(&outside).fillRect(frame, Qt::black);
        QImage outsideBefore = without;
        QPainter(&outsideBefore).fillRect(frame, Qt::black);
        QCOMPARE(outside, outsideBefore);
        const QColor sign = image.pixelColor(frame.left() + 1 + 16 + 11 - 5, frame.center().y() + 5);
        QVERIFY2(qAbs(sign.hue() - 46) < 12 && sign.saturation() > 150, qPrintable(sign.name()));
    }

    // The lines under the notice's title read over any desktop: over the darkest (black) and the lightest (white)
    // picture, the colour they are drawn in, over the panel as rendered there, has a contrast of at least 4.5:1.
    void theNoticesDetailsReadOverAnyDesktop_data()
    {
        QTest::addColumn<QColor>("desktop");
        QTest::newRow("black") << QColor(Qt::black);
        QTest::newRow("white") << QColor(Qt::white);
    }
    void theNoticesDetailsReadOverAnyDesktop()
    {
        QFETCH(QColor, desktop);
        const QSize size(1920, 1080);
        QImage picture(size, QImage::Format_RGB32);
        picture.fill(desktop);
        test::LauncherControllerFixture world(size, picture);
        world.show();
        // (A black desktop shows the launcher's dark fill instead: a capture that came back black is taken for a
        // failed one.)
        QCOMPARE(world.waitForBackdrop(), desktop != Qt::black);
        const test::FolderTakenByFile dataFolder(world.storage.path());
        QVERIFY(dataFolder.isTaken());
        world.store->hideApp(firstApplication(world));
        world.clock.runPending();
        SaveFailureNoticeView* notice = world.controller->saveFailureNotice();
        QVERIFY(notice->isVisible());
        const QImage image = renderScene(world.scene, size);

        // The panel behind the text, where nothing is drawn on it: its right margin, halfway down.
        const QRectF frame = notice->sceneBoundingRect();
        const QColor panel = image.pixelColor(QPointF(frame.right() - 8, frame.center().y()).toPoint());
        const QColor text = SaveFailureNoticeView::detailColour();
        const qreal alpha = text.alphaF();
        const QColor drawn = QColor::fromRgbF(text.redF() * alpha + panel.redF() * (1 - alpha),
                                              text.greenF() * alpha + panel.greenF() * (1 - alpha),
                                              text.blueF() * alpha + panel.blueF() * (1 - alpha));
        const qreal contrast = contrastRatio(drawn, panel);
        QVERIFY2(contrast >= 4.5,
                 qPrintable(QStringLiteral("%1 on %2: %3:1").arg(drawn.name(), panel.name()).arg(contrast)));
    }
};

QUILLSPAN_TEST_MAIN(tst_LauncherRender)
#include "tst_LauncherRender.moc"
