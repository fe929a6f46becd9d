/*
 * Exercises LaunchpadItemCell, a scene item made of an icon area, a folder icon view, a title
 * label and a menu button, both through its static metric and pose functions and through cells
 * placed in a scene. Most tests build a CellFixture, call configure with a LauchpadItem, an icon
 * image and a dragged flag, and then read back the parts' visibility, geometry, opacity and text.
 * Wiggling is driven by ManualDisplayLinks and a TestClock installed as the dispatch clock, so a
 * test moves the animation by advancing the clock and ticking the links. Rendering tests paint the
 * scene or the title label into images and compare pixels with plain colours or with a reference
 * built in the test.
 */
#include "SceneEvents.h"
#include "TestMain.h"
#include "views/Auxiliary.h"
#include "views/LaunchpadItemCell.h"

#include "platform/Dispatch.h"
#include "platform/DisplayLink.h"
#include "platform/ui/Images.h"

#include <QGraphicsScene>
#include <QGuiApplication>
#include <QPainter>

using namespace quill;

namespace {

// Builds an application item whose title is passed through unchanged, so callers can test a real
// title, an absent one (nullopt) and an empty string separately.
LauchpadItem appItem(std::optional<QString> title)
{
    return LauchpadItem("A", std::move(title), LauchpadItem::AppInfo{"com.example.notes", 1, {}});
}

// Builds a folder titled "Games" that holds a single untitled page item, enough for configure to
// take the folder branch and show the folder view.
LauchpadItem folderItem()
{
    return LauchpadItem("F", QStringLiteral("Games"),
                        LauchpadItem::Folder{{LauchpadItem("P", std::nullopt, LauchpadItem::Page{})}});
}

// Placeholder items carry no title; configure turns them into an invisible cell with no icon
// image.
LauchpadItem placeholderItem() { return LauchpadItem("placeholder", std::nullopt, LauchpadItem::Placeholder{}); }

// A fully opaque red square; the rendering tests look for strong red and weak green to tell icon
// pixels from the white background or the rounded-corner clip.
QImage solidIcon()
{
    QImage image(64, 64, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::red);
    return image;
}

// A cell of the usual size in a scene of its own.
struct CellFixture {
    QGraphicsScene scene;
    // Allocated with new and handed to the scene in the constructor; the scene deletes its items
    // when it is destroyed, so the fixture never deletes the cell itself. The scene is declared
    // first, so it exists before the cell is added.
    LaunchpadItemCell* cell = new LaunchpadItemCell;
    // The default size is the one the "120 high, wide enough" geometry row uses, giving an
    // 86-point icon.
    CellFixture(QSizeF size = QSizeF(110, 120))
    {
        scene.addItem(cell);
        cell->setSize(size);
    }
};

} // namespace

class tst_LaunchpadItemCell : public QObject {
    Q_OBJECT

private slots:
    // The rows expect the icon side to be the smaller of the cell width and the height minus 34:
    // 120 high gives 86, 80 high gives 46, and a 50-wide cell caps the side at 50.
    void geometryAndFontSize_data()
    {
        QTest::addColumn<QSizeF>("cell");
        QTest::addColumn<qreal>("side");
        QTest::addColumn<qreal>("fontSize");
        QTest::newRow("120 high, wide enough") << QSizeF(110, 120) << 86.0 << 15.0;
        QTest::newRow("exactly as wide as the icon") << QSizeF(86, 120) << 86.0 << 15.0;
        // 46 would give a size below 10, so the floor of 10 applies.
        QTest::newRow("80 high: below 10 becomes 10") << QSizeF(100, 80) << 46.0 << 10.0;
        QTest::newRow("58.5 point icon") << QSizeF(100, 92.5) << 58.5 << 12.0;
        // 12.5 shows that sizes keep half points rather than being rounded to whole points.
        QTest::newRow("half point kept") << QSizeF(100, 94) << 60.0 << 12.5;
        QTest::newRow("narrow cell limits the icon") << QSizeF(50, 120) << 50.0 << 10.5;
        // 72 and 86 both expect 15, so in these rows a larger icon does not raise the font above
        // 15.
        QTest::newRow("72 point icon") << QSizeF(100, 106) << 72.0 << 15.0;
    }

    // Checks the pure metrics first and then that a real cell of the same size places its parts by
    // the same numbers.
    void geometryAndFontSize()
    {
        QFETCH(QSizeF, cell);
        QFETCH(qreal, side);
        QFETCH(qreal, fontSize);
        using M = LaunchpadItemCell::Metrics;
        QCOMPARE(M::iconSide(cell), side);
        // The icon is centred horizontally and sits 8 points from the top; for 110 wide and side
        // 86 that puts it at x 12.
        QCOMPARE(M::iconFrame(cell), QRectF((cell.width() - side) / 2, 8, side, side));
        QCOMPARE(M::titleFontSize(side), std::optional<qreal>(fontSize));
        // 18 is a sample title height; the frame starts 6 points below the icon, at 8 + 86 + 6 =
        // 100 for the first row, and must still end inside the cell.
        const QRectF title = M::titleFrame(cell, 18);
        QCOMPARE(title.top(), 8 + side + 6);
        QVERIFY(title.bottom() <= cell.height());

        // The same rules reach the cell's parts.
        CellFixture f(cell);
        QCOMPARE(f.cell->iconContainer()->pos(), M::iconFrame(cell).topLeft());
        QCOMPARE(f.cell->iconContainer()->size(), QSizeF(side, side));
        QCOMPARE(f.cell->folderIconView()->size(), QSizeF(side, side));
        QCOMPARE(f.cell->titleLabel()->fontSize(), fontSize);
        QCOMPARE(f.cell->titleLabel()->pos().y(), 8 + side + 6);
        // The menu button sits at a fixed 4-point inset from the cell's corner, whatever the cell
        // size.
        QCOMPARE(f.cell->menuButton()->pos(), QPointF(4, 4));
        // Rotations act about the icon's centre.
        QCOMPARE(f.cell->iconContainer()->transformOriginPoint(), QPointF(side / 2, side / 2));
    }

    // A zero, negative or NaN side yields no font size at all rather than the floor of 10.
    void fontSizeNeedsAPositiveSide()
    {
        QCOMPARE(LaunchpadItemCell::Metrics::titleFontSize(0), std::nullopt);
        QCOMPARE(LaunchpadItemCell::Metrics::titleFontSize(-3), std::nullopt);
        QCOMPARE(LaunchpadItemCell::Metrics::titleFontSize(qQNaN()), std::nullopt);
        // 20 high leaves nothing after the 34 points of margin and title, and the side comes out
        // as 0 rather than a negative value.
        QCOMPARE(LaunchpadItemCell::Metrics::iconSide(QSizeF(100, 20)), 0.0);
    }

    // The rows follow side × 2 / 9: 72 gives 16, 86 gives about 19.11; empty and negative sides
    // give a radius of 0.
    void cornerRadius_data()
    {
        QTest::addColumn<qreal>("side");
        QTest::addColumn<qreal>("radius");
        QTest::newRow("72") << 72.0 << 16.0;
        QTest::newRow("86") << 86.0 << 86.0 * 2 / 9;
        QTest::newRow("empty") << 0.0 << 0.0;
        QTest::newRow("negative") << -5.0 << 0.0;
    }

    void cornerRadius()
    {
        QFETCH(qreal, side);
        QFETCH(qreal, radius);
        QCOMPARE(IconAreaItem::cornerRadiusForSide(side), radius);
    }

    // Expected columns cover what configure sets directly: opacity, title, tooltip, which parts
    // are shown, whether wiggling survives and whether the cell counts as a placeholder.
    void looksOfConfigure_data()
    {
        QTest::addColumn<LauchpadItem>("item");
        QTest::addColumn<bool>("dragged");
        QTest::addColumn<qreal>("opacity");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("toolTip");
        QTest::addColumn<bool>("iconShown");
        QTest::addColumn<bool>("folderShown");
        QTest::addColumn<bool>("menuShown");
        QTest::addColumn<bool>("wiggling");
        QTest::addColumn<bool>("placeholder");
        // Each case is configured while edit mode is on, to show what configure leaves to the owner.
        QTest::newRow("application") << appItem("Notes") << false << 1.0 << "Notes" << "Notes" << true << false << true
                                     << true << false;
        // An absent title falls back to "Untitled" both in the label and in its tooltip.
        QTest::newRow("absent title") << appItem(std::nullopt) << false << 1.0 << "Untitled" << "Untitled" << true
                                      << false << true << true << false;
        // An empty string is a present title, so it is not replaced by the fallback.
        QTest::newRow("empty title stays empty") << appItem(QString("")) << false << 1.0 << "" << "" << true << false
                                                 << true << true << false;
        QTest::newRow("folder") << folderItem() << false << 1.0 << "Games" << "Games" << false << true << true << true
                                << false;
        // A dragged cell is fully transparent, has no tooltip and stops wiggling with its menu
        // hidden, yet keeps its title text and which icon part is shown.
        QTest::newRow("dragged application") << appItem("Notes") << true << 0.0 << "Notes" << "" << true << false
                                             << false << false << false;
        QTest::newRow("dragged folder") << folderItem() << true << 0.0 << "Games" << "" << false << true << false
                                        << false << false;
        // A placeholder hides every part, shows nothing and stops wiggling, so a grid gap keeps
        // its slot without drawing.
        QTest::newRow("placeholder") << placeholderItem() << false << 0.0 << "" << "" << false << false << false
                                     << false << true;
    }

    void looksOfConfigure()
    {
        QFETCH(LauchpadItem, item);
        QFETCH(bool, dragged);
        QFETCH(qreal, opacity);
        QFETCH(QString, title);
        QFETCH(QString, toolTip);
        QFETCH(bool, iconShown);
        QFETCH(bool, folderShown);
        QFETCH(bool, menuShown);
        QFETCH(bool, wiggling);
        QFETCH(bool, placeholder);
        CellFixture f;
        // The first configure leaves a visible application in place so that the following
        // startWiggling takes effect; the second configure then shows what the new item does to
        // that running edit mode.
        f.cell->configure(appItem("Before"), solidIcon(), false);
        f.cell->startWiggling(false);
        f.cell->configure(item, solidIcon(), dragged);
        QCOMPARE(f.cell->opacity(), opacity);
        QCOMPARE(f.cell->titleLabel()->text(), title);
        QCOMPARE(f.cell->titleLabel()->toolTip(), toolTip);
        QCOMPARE(f.cell->iconContainer()->isVisibleTo(f.cell), iconShown);
        QCOMPARE(f.cell->folderIconView()->isVisibleTo(f.cell), folderShown);
        QCOMPARE(f.cell->menuButton()->isVisibleTo(f.cell), menuShown);
        QCOMPARE(f.cell->isWiggling(), wiggling);
        QCOMPARE(f.cell->isPlaceholder(), placeholder);
        // A placeholder must drop the icon image, while any cell showing its icon container must
        // hold the image passed in.
        if (placeholder)
            QVERIFY(f.cell->iconContainer()->image().isNull());
        else if (iconShown)
            QVERIFY(!f.cell->iconContainer()->image().isNull());
        // Stops the animation before the fixture is destroyed in every row, including those where
        // configure already stopped it.
        f.cell->stopWiggling();
    }

    // The backdrop colours depend on the grid the cell sits in, not on the item kind: the folder
    // row matches the plain application row.
    void selectionLooks_data()
    {
        QTest::addColumn<LauchpadItem>("item");
        QTest::addColumn<bool>("folderGrid");
        QTest::addColumn<QColor>("fill");
        QTest::addColumn<QColor>("shadow");
        QTest::newRow("application") << appItem("Notes") << false << QColor(0, 0, 0, 31) << QColor(0, 0, 0);
        QTest::newRow("application in a folder") << appItem("Notes") << true << QColor(255, 255, 255, 46)
                                                 << QColor(255, 255, 255, 56);
        QTest::newRow("folder") << folderItem() << false << QColor(0, 0, 0, 31) << QColor(0, 0, 0);
    }

    void selectionLooks()
    {
        QFETCH(LauchpadItem, item);
        QFETCH(bool, folderGrid);
        QFETCH(QColor, fill);
        QFETCH(QColor, shadow);
        CellFixture f;
        // Set before configure; reuseReturnsToAnEmptyVisibleState shows this flag belongs to the
        // owner and is not reset.
        f.cell->setUsesFolderSelectionAppearance(folderGrid);
        f.cell->configure(item, solidIcon(), false);
        f.cell->setSelected(true);
        // Read through visibleIconArea, so the same check works whichever of the icon container
        // and folder view is showing.
        const auto look = f.cell->visibleIconArea()->backdrop();
        QVERIFY(look);
        QCOMPARE(look->fill, fill);
        QCOMPARE(look->shadowColor, shadow);
        QCOMPARE(look->shadowOpacity, 0.22);
        QCOMPARE(look->shadowRadius, 8.0);
        // Two points below the icon: the scene's y axis points down.
        QCOMPARE(look->shadowOffset, QPointF(0, 2));
        // The shadow sits 2 points lower, so the icon area's bounding rect must grow to include
        // the shifted square or the shadow's lower edge would not be repainted.
        QVERIFY(f.cell->visibleIconArea()->boundingRect().contains(QRectF(QPointF(0, 2), f.cell->visibleIconArea()->size())));
        f.cell->setSelected(false);
        // Deselecting removes the backdrop entirely instead of leaving a transparent one.
        QVERIFY(!f.cell->visibleIconArea()->backdrop());
    }

    // Selection has no visible effect on a placeholder: neither icon part gets a backdrop.
    void placeholderShowsNoSelection()
    {
        CellFixture f;
        f.cell->configure(placeholderItem(), QImage(), false);
        f.cell->setSelected(true);
        QVERIFY(!f.cell->iconContainer()->backdrop());
        QVERIFY(!f.cell->folderIconView()->backdrop());
    }

    // Rows imply a 0.44-second period: the pose starts at rotation -0.02 and offset -0.7, crosses
    // zero at 0.11 and 0.33, and reaches +0.02 and +0.7 at 0.22; reversed mirrors the signs.
    void wigglePose_data()
    {
        QTest::addColumn<double>("elapsed");
        QTest::addColumn<bool>("reversed");
        QTest::addColumn<qreal>("rotation");
        QTest::addColumn<qreal>("offset");
        QTest::newRow("start") << 0.0 << false << -0.02 << -0.7;
        QTest::newRow("start, reversed") << 0.0 << true << 0.02 << 0.7;
        QTest::newRow("mid swing") << 0.11 << false << 0.0 << 0.0;
        QTest::newRow("far end") << 0.22 << false << 0.02 << 0.7;
        QTest::newRow("far end, reversed") << 0.22 << true << -0.02 << -0.7;
        QTest::newRow("swinging back") << 0.33 << false << 0.0 << 0.0;
        QTest::newRow("back at the start") << 0.44 << false << -0.02 << -0.7;
        // 44.22 is 100 whole periods plus 0.22, so it must land on the far end, showing that
        // elapsed time wraps by the period.
        QTest::newRow("many periods later") << 44.22 << false << 0.02 << 0.7;
        // A NaN elapsed time gives the starting pose rather than a NaN rotation.
        QTest::newRow("not a number") << qQNaN() << false << -0.02 << -0.7;
    }

    void wigglePose()
    {
        QFETCH(double, elapsed);
        QFETCH(bool, reversed);
        QFETCH(qreal, rotation);
        QFETCH(qreal, offset);
        const auto pose = LaunchpadItemCell::wigglePose(elapsed, reversed);
        // Tolerances allow for floating-point error in the periodic computation; the failure
        // message prints the actual value.
        QVERIFY2(qAbs(pose.rotation - rotation) < 1e-6, qPrintable(QString::number(pose.rotation)));
        QVERIFY2(qAbs(pose.offsetX - offset) < 1e-4, qPrintable(QString::number(pose.offsetX)));
    }

    void wiggleIsSmoothBackAndForth()
    {
        // No jump anywhere in a period: the swing eases into each end and comes back the same way.
        qreal previous = LaunchpadItemCell::wigglePose(0, false).rotation;
        // 880 steps of one millisecond span two full 0.44-second periods, so the wrap from one
        // period to the next is crossed and must not jump either.
        for (int i = 1; i <= 880; ++i) {
            const qreal now = LaunchpadItemCell::wigglePose(i * 0.001, false).rotation;
            // The failing step is printed, so a message of 440 points at the period boundary.
            QVERIFY2(qAbs(now - previous) < 0.0005, qPrintable(QString::number(i)));
            previous = now;
        }
    }

    // Covers the shared frame source: all wiggling cells share one running display link, which
    // stops when the last cell stops or is destroyed.
    void wiggleStartStopAndGuards()
    {
        TestClock clock;
        // The clock is a local, so it is uninstalled at the end of the test before it goes out of
        // scope.
        installDispatchClock(&clock);
        ManualDisplayLinks links;
        {
            CellFixture even;
            CellFixture odd;
            even.cell->configure(appItem("Even"), solidIcon(), false);
            odd.cell->configure(folderItem(), QImage(), false);
            even.cell->startWiggling(false);
            even.cell->startWiggling(true); // a second start changes nothing
            // The flag passed to startWiggling selects the reversed pose, so adjacent cells can
            // start from opposite ends.
            odd.cell->startWiggling(true);
            QVERIFY(even.cell->isWiggling());
            QVERIFY(even.cell->menuButton()->isVisibleTo(even.cell));
            // Two wiggling cells still run only one display link.
            QCOMPARE(links.runningCount(), 1);
            // Neighbours rock against each other; a folder rocks its glass.
            QVERIFY(even.cell->iconContainer()->rotation() < 0);
            QVERIFY(odd.cell->folderIconView()->rotation() > 0);
            QCOMPARE(odd.cell->iconContainer()->rotation(), 0.0);
            // The pose's horizontal offset goes straight into the item transform's dx, -0.7 at the
            // start.
            QCOMPARE(even.cell->iconContainer()->transform().dx(), -0.7);

            // Frames move the pose along the media clock.
            clock.advance(0.22);
            links.tickAll();
            clock.runPending();
            // Pose rotations are radians while the items' rotation is in degrees, hence the
            // conversion.
            QVERIFY(qAbs(even.cell->iconContainer()->rotation() - qRadiansToDegrees(0.02)) < 1e-6);
            QVERIFY(qAbs(odd.cell->folderIconView()->rotation() + qRadiansToDegrees(0.02)) < 1e-6);

            even.cell->stopWiggling();
            QVERIFY(!even.cell->isWiggling());
            QVERIFY(!even.cell->menuButton()->isVisibleTo(even.cell));
            // Stopping clears both the rotation and the offset transform, leaving the icon upright
            // in place.
            QCOMPARE(even.cell->iconContainer()->rotation(), 0.0);
            QVERIFY(even.cell->iconContainer()->transform().isIdentity());
            // The other cell still wiggles, so the shared link keeps running until odd stops too.
            QCOMPARE(links.runningCount(), 1);
            odd.cell->stopWiggling();
            QCOMPARE(links.runningCount(), 0);

            // Invisible cells never wiggle.
            odd.cell->configure(placeholderItem(), QImage(), false);
            odd.cell->startWiggling(false);
            QVERIFY(!odd.cell->isWiggling());
            QVERIFY(!odd.cell->menuButton()->isVisibleTo(odd.cell));
            // A dragged cell is also invisible, so startWiggling refuses it just like the
            // placeholder.
            even.cell->configure(appItem("Dragged"), solidIcon(), true);
            even.cell->startWiggling(false);
            QVERIFY(!even.cell->isWiggling());
            QCOMPARE(links.runningCount(), 0);

            // A cell that goes away while wiggling leaves the clock.
            odd.cell->configure(appItem("Again"), solidIcon(), false);
            odd.cell->startWiggling(false);
            QCOMPARE(links.runningCount(), 1);
        }
        // Destroying the still-wiggling odd cell released its hold on the link.
        QCOMPARE(links.runningCount(), 0);
        installDispatchClock(nullptr);
    }

    // With no frame source the cell still enters edit mode and keeps the starting pose, since no
    // frames come to move it.
    void wiggleWithoutAFrameClock()
    {
        ManualDisplayLinks links(false);
        CellFixture f;
        f.cell->configure(appItem("Notes"), solidIcon(), false);
        f.cell->startWiggling(false);
        // Edit mode still shows, in the first pose.
        QVERIFY(f.cell->isWiggling());
        QVERIFY(f.cell->menuButton()->isVisibleTo(f.cell));
        QVERIFY(f.cell->iconContainer()->rotation() < 0);
        f.cell->stopWiggling();
        QCOMPARE(f.cell->iconContainer()->rotation(), 0.0);
    }

    void menuButtonRunsTheCallback()
    {
        ManualDisplayLinks links;
        CellFixture f;
        f.cell->configure(appItem("Notes"), solidIcon(), false);
        int taps = 0;
        // The callback receives the cell itself, so one handler can serve every cell in a grid.
        f.cell->onMenuButtonTapped = [&](LaunchpadItemCell& cell) {
            QCOMPARE(&cell, f.cell);
            ++taps;
        };
        f.cell->startWiggling(false);
        QCOMPARE(f.cell->menuButton()->objectName(), QStringLiteral("Menu"));
        // Pressing at the button's centre in scene coordinates goes through normal scene
        // hit-testing; the button only shows while wiggling, hence startWiggling first.
        const QPointF centre = f.cell->menuButton()->mapToScene(f.cell->menuButton()->boundingRect().center());
        // pressMouse reports whether the press was accepted, so a hidden or non-grabbing button
        // fails here rather than at the tap count.
        QVERIFY(test::pressMouse(f.scene, centre));
        test::releaseMouse(f.scene, centre);
        QCOMPARE(taps, 1);
        // A press that leaves the button before release is no click.
        QVERIFY(test::pressMouse(f.scene, centre));
        // Releasing 40 points away moves the release outside the button, and the count must stay
        // at 1.
        test::releaseMouse(f.scene, centre + QPointF(40, 40));
        QCOMPARE(taps, 1);
        f.cell->stopWiggling();
    }

    // A folder with a selection appearance and a running wiggle is the fullest state to reset;
    // afterwards the cell must look like a fresh, visible application cell.
    void reuseReturnsToAnEmptyVisibleState()
    {
        ManualDisplayLinks links;
        CellFixture f;
        f.cell->setUsesFolderSelectionAppearance(true);
        f.cell->configure(folderItem(), QImage(), false);
        f.cell->startWiggling(true);
        // Besides stopping the wiggle it clears the folder preview key and composite image, so a
        // reused cell cannot show a previous folder's preview.
        f.cell->prepareForReuse();
        QVERIFY(!f.cell->isWiggling());
        QCOMPARE(f.cell->opacity(), 1.0);
        QVERIFY(f.cell->titleLabel()->text().isEmpty());
        QVERIFY(f.cell->titleLabel()->toolTip().isEmpty());
        QVERIFY(f.cell->iconContainer()->isVisibleTo(f.cell));
        QVERIFY(!f.cell->folderIconView()->isVisibleTo(f.cell));
        QVERIFY(!f.cell->folderIconView()->representedPreviewKey());
        QVERIFY(f.cell->folderIconView()->compositeImage().isNull());
        QVERIFY(f.cell->folderIconView()->transform().isIdentity());
        QCOMPARE(f.cell->folderIconView()->rotation(), 0.0);
        QVERIFY(!f.cell->isPlaceholder());
        QCOMPARE(links.runningCount(), 0);
        // What the owner sets stays.
        QVERIFY(f.cell->usesFolderSelectionAppearance());

        // A placeholder left opacity at 0, and reuse must bring it back to 1.
        f.cell->configure(placeholderItem(), QImage(), false);
        f.cell->prepareForReuse();
        QVERIFY(!f.cell->isPlaceholder());
        QCOMPARE(f.cell->opacity(), 1.0);
    }

    // At 80 wide the long title cannot fit, so the label shows its start followed by an ellipsis.
    void titleIsCutAtTheTail()
    {
        CellFixture f(QSizeF(80, 110));
        f.cell->configure(appItem("An application with a very long name indeed"), solidIcon(), false);
        const QString shown = f.cell->titleLabel()->displayedText();
        QVERIFY(shown.endsWith(QChar(0x2026)));
        QVERIFY(shown.startsWith(QLatin1String("An")));
        // Reconfiguring with a short title must replace the cut text rather than keep the earlier
        // shortened form.
        f.cell->configure(appItem("Notes"), solidIcon(), false);
        QCOMPARE(f.cell->titleLabel()->displayedText(), QStringLiteral("Notes"));
    }

    // Each title runs at 1x and 2x device scale; the rows cover cut text, glyphs that overlap
    // their neighbours, accents and descenders, and a newline that a single-line label must not
    // break on.
    void titleShadowIsTheTextsBlurredShadow_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<qreal>("width");
        QTest::addColumn<int>("scale");
        for (int scale : {1, 2}) {
            const QByteArray x = QByteArray::number(scale) + "x";
            QTest::newRow("plain " + x) << QStringLiteral("Calculator") << 110.0 << scale;
            QTest::newRow("cut " + x) << QStringLiteral("System Preferences and Settings") << 80.0 << scale;
            QTest::newRow("touching glyphs " + x) << QStringLiteral("AVAWAY Tt ffl") << 150.0 << scale;
            QTest::newRow("accents and descenders " + x) << QStringLiteral("Grüße jpqgy") << 110.0 << scale;
            QTest::newRow("line break " + x) << QStringLiteral("Two\nlines") << 110.0 << scale;
        }
    }

    // The title's shadow is put together from each glyph's own blurred shadow: it must be what blurring the shadow
    // of the whole drawn text gives, to a few levels of rounding.
    void titleShadowIsTheTextsBlurredShadow()
    {
        QFETCH(QString, title);
        QFETCH(qreal, width);
        QFETCH(int, scale);
        CellFixture f(QSizeF(width, 120));
        f.cell->configure(appItem(title), solidIcon(), false);
        LaunchpadItemCell::TitleLabel* label = f.cell->titleLabel();
        const QRectF area = label->boundingRect();
        // The label's bounding rect, in points, times the scale gives the pixel size of every
        // image compared here.
        const QSize pixels = (area.size() * scale).toSize();
        const auto blank = [&] {
            QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            image.setDevicePixelRatio(scale);
            return image;
        };
        QImage drawn = blank();
        {
            QPainter painter(&drawn);
            painter.translate(-area.topLeft());
            label->paint(&painter, nullptr, nullptr);
        }

        // The whole text drawn white, its coverage moved one point right and up at 0.3, blurred by 1.5 points, and
        // the text drawn over it.
        QImage text = blank();
        // The reference text is drawn in raw pixels: the painter maps coordinates at twice the
        // point size down by scale / 2, so the font is set in doubled pixels and lands at the
        // right size for both scales.
        text.setDevicePixelRatio(1);
        {
            QPainter painter(&text);
            painter.scale(scale / 2.0, scale / 2.0);
            painter.translate(-area.topLeft() * 2);
            QFont font = QGuiApplication::font();
            font.setWeight(QFont::Normal);
            font.setPixelSize(qRound(label->fontSize() * 2));
            painter.setFont(font);
            painter.setPen(Qt::white);
            // The text box is the bounding rect less four points on each side, drawn from the
            // label's origin, so the bounding rect leaves a 4-point margin around the text for the
            // shadow.
            painter.drawText(QRectF(QPointF(), label->boundingRect().adjusted(4, 4, -4, -4).size() * 2),
                             Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, label->displayedText());
        }
        QImage coverage(pixels, QImage::Format_Alpha8);
        coverage.fill(0);
        // Each coverage pixel takes the text's alpha from scale pixels left and down, shifting the
        // shadow one point right and up; the first scale columns and the last scale rows stay
        // empty because they have no source.
        for (int y = 0; y + scale < pixels.height(); ++y)
            for (int x = scale; x < pixels.width(); ++x)
                coverage.scanLine(y)[x] = uchar(qRound(qAlpha(text.pixel(x - scale, y + scale)) * 77 / 255.0));
        // The blur radius is 1.5 points, so it is scaled to pixels like everything else.
        QImage expected = Images::gaussianBlur(coverage, 1.5 * scale).convertToFormat(QImage::Format_ARGB32_Premultiplied);
        {
            QPainter painter(&expected);
            // The white text is drawn on top of its blurred shadow, as the label paints it.
            painter.drawImage(0, 0, text);
        }
        int largest = 0;
        for (int y = 0; y < pixels.height(); ++y)
            for (int x = 0; x < pixels.width(); ++x) {
                const QRgb a = drawn.pixel(x, y), b = expected.pixel(x, y);
                largest = std::max({largest, std::abs(qAlpha(a) - qAlpha(b)), std::abs(qRed(a) - qRed(b)),
                                    std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
            }
        // A difference of at most 4 levels in any channel counts as the same image, allowing for
        // rounding in the per-glyph assembly.
        QVERIFY2(largest <= 4, qPrintable(QString::number(largest)));
    }

    // Renders the whole scene at 2x onto white with the cell selected, then samples points in the
    // icon container's own coordinates.
    void squareIconIsClippedToTheRoundedCorners()
    {
        CellFixture f;
        f.cell->configure(appItem("Notes"), solidIcon(), false);
        f.cell->setSelected(true);
        QImage image(f.scene.sceneRect().size().toSize() * 2, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(2);
        image.fill(Qt::white);
        {
            QPainter painter(&image);
            f.scene.render(&painter, QRectF(QPointF(), f.scene.sceneRect().size()), f.scene.sceneRect());
        }
        const auto seen = [&](const QPointF& point) {
            return image.pixelColor(((f.cell->iconContainer()->mapToScene(point) - f.scene.sceneRect().topLeft()) * 2)
                                        .toPoint());
        };
        const auto isIcon = [](const QColor& colour) { return colour.red() > 200 && colour.green() < 60; };
        const qreal side = f.cell->iconContainer()->size().width();
        QVERIFY(isIcon(seen(QPointF(side / 2, side / 2))));
        // The centre and the middle of the top edge are inside the rounded shape, so they show the
        // red icon.
        QVERIFY(isIcon(seen(QPointF(side / 2, 1))));
        // The square icon's corners are cut along the area's rounded edge, where the selection shadow is.
        for (const QPointF& corner : {QPointF(1, 1), QPointF(side - 1, 1), QPointF(1, side - 1), QPointF(side - 1, side - 1)})
            QVERIFY2(!isIcon(seen(corner)), qPrintable(seen(corner).name()));
    }

    // Cut icons are shared between cells by image and size: a cell shows its own image, never another's picture,
    // also after the image was changed in place.
    void cellsShowTheirOwnIcons()
    {
        // Two cells of the same size share the same icon image, so they get the same cached cut
        // icon.
        CellFixture f;
        auto* second = new LaunchpadItemCell;
        f.scene.addItem(second);
        second->setSize(QSizeF(110, 120));
        second->setPos(200, 0);
        QImage icon = solidIcon();
        f.cell->configure(appItem("Notes"), icon, false);
        second->configure(appItem("Notes"), icon, false);
        const auto centreOf = [&](LaunchpadItemCell* cell) {
            QImage image(400, 200, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::white);
            {
                QPainter painter(&image);
                f.scene.render(&painter, QRectF(0, 0, 400, 200), QRectF(0, 0, 400, 200));
            }
            return image.pixelColor(cell->iconContainer()->mapToScene(cell->iconContainer()->bounds().center()).toPoint());
        };
        QCOMPARE(centreOf(f.cell), QColor(Qt::red));
        QCOMPARE(centreOf(second), QColor(Qt::red));
        // Filling the image after both cells were configured changes it in place; reconfiguring
        // the second cell must show blue while the first keeps the red it was given.
        icon.fill(Qt::blue);
        second->configure(appItem("Notes"), icon, false);
        QCOMPARE(centreOf(second), QColor(Qt::blue));
        QCOMPARE(centreOf(f.cell), QColor(Qt::red));
    }

    // The title holds markup; the label keeps the raw text, and the tooltip must not be the raw
    // string.
    void titleWithMarkupIsShownAsPlainText()
    {
        CellFixture f;
        const QString title = QStringLiteral("<img src=\"/etc/hostname\"><b>Viewer</b>");
        f.cell->configure(appItem(title), solidIcon(), false);
        QCOMPARE(f.cell->titleLabel()->text(), title);
        // The tooltip is the title's plain-text form (what that form shows is tested with the helper).
        QCOMPARE(f.cell->titleLabel()->toolTip(), plainToolTip(title));
        // Confirms the plain-text conversion actually changed this title, so the equality above is
        // not trivially met.
        QVERIFY(f.cell->titleLabel()->toolTip() != title);
    }
};

// Expands to the test entry point for this class; the moc include after it supplies the Q_OBJECT
// code for a class declared in a .cpp file.
QUILLSPAN_TEST_MAIN(tst_LaunchpadItemCell)
#include "tst_LaunchpadItemCell.moc"
