#include "TestMain.h"

#include "platform/Dispatch.h"
#include "platform/DisplayLink.h"
#include "views/FolderContainerViewController.h"
#include "views/FolderIconView.h"
#include "views/LaunchpadCollectionView.h"

#include <QGraphicsProxyWidget>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QPainter>
#include <QPainterPath>
#include <QSignalSpy>
#include <QLineEdit>
#include <QStyleOptionGraphicsItem>

#include <algorithm>
#include <cmath>

using namespace quill;

namespace {

bool near(double a, double b, double tolerance = 1e-6) { return std::abs(a - b) <= tolerance; }

} // namespace

class TestFolderContainerViewController : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TestClock> clock;
    std::unique_ptr<ManualDisplayLinks> links;
    std::unique_ptr<QGraphicsScene> scene;
    std::unique_ptr<FolderContainerViewController> overlay;

    void makeOverlay(bool linksCanStart = true)
    {
        links = std::make_unique<ManualDisplayLinks>(linksCanStart);
        scene = std::make_unique<QGraphicsScene>();
        overlay = std::make_unique<FolderContainerViewController>(new LaunchpadCollectionView);
        scene->addItem(overlay->view());
        overlay->view()->setSize({1920, 1080});
        overlay->view()->show();
    }

    // One display frame `dt` seconds after the previous one, with its tick run on the main queue.
    void frame(double dt)
    {
        clock->advance(dt);
        links->tickAll();
        clock->runPending();
    }

    // Paints the panel once at `scale` pixels per point, returning what it drew around the panel's own rectangle.
    QImage paintPanel(qreal scale)
    {
        QGraphicsObject* panel = overlay->backgroundContainerView();
        const QRectF around = panel->boundingRect().adjusted(-40, -40, 40, 40);
        QImage image((around.size() * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(scale);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.translate(-around.topLeft());
        QStyleOptionGraphicsItem option;
        panel->paint(&painter, &option, nullptr);
        return image;
    }

    // The panel's shadow is made on a worker when the panel is first painted at a display scale; lets the one for
    // `scale` arrive.
    void waitForTheShadow(qreal scale)
    {
        paintPanel(scale);
        waitForGlobalQueues();
        QCoreApplication::sendPostedEvents();
    }

    QPointF panelCentre() const
    {
        auto* panel = overlay->backgroundContainerView();
        return panel->pos() + QPointF(overlay->panelFrame().width() / 2, overlay->panelFrame().height() / 2);
    }

    void verifyShows(const FolderAnimationFrame& expected)
    {
        QVERIFY(near(panelCentre().x(), expected.backgroundPosition.x(), 1e-6));
        QVERIFY(near(panelCentre().y(), expected.backgroundPosition.y(), 1e-6));
        QVERIFY(near(overlay->backgroundContainerView()->scale(), expected.backgroundScale));
        QVERIFY(near(overlay->backgroundContainerView()->opacity(), expected.backgroundOpacity));
        QVERIFY(near(overlay->headerView()->opacity(), expected.headerOpacity));
        QVERIFY(near(overlay->headerView()->transform().dy(), expected.headerTranslationY));
        QVERIFY(near(overlay->collectionView()->opacity(), expected.collectionOpacity));
    }

private slots:
    void init()
    {
        clock = std::make_unique<TestClock>();
        installDispatchClock(clock.get());
    }
    void cleanup()
    {
        overlay.reset();
        scene.reset();
        links.reset();
        installDispatchClock(nullptr);
        clock.reset();
    }

    void layoutFollowsTheViewSize()
    {
        makeOverlay();
        QCOMPARE(overlay->panelFrame(), QRectF(192, 150, 1536, 880));
        QCOMPARE(overlay->contentMaskView()->pos(), QPointF(192, 150));
        QCOMPARE(overlay->collectionView()->pos(), QPointF(0, -2));
        QCOMPARE(overlay->collectionView()->size(), QSizeF(1536, 884));
        QCOMPARE(overlay->collectionView()->parentItem(), overlay->contentMaskView());
        QVERIFY(overlay->contentMaskView()->flags() & QGraphicsItem::ItemClipsChildrenToShape);
        // The header sits 20 above the panel, 32 high; y points down.
        QCOMPARE(overlay->headerView()->pos(), QPointF(192, 98));
        // Stacking, back to front: panel, grid mask, header.
        const auto children = overlay->view()->childItems();
        QCOMPARE(children.indexOf(overlay->backgroundContainerView()), 0);
        QCOMPARE(children.indexOf(overlay->contentMaskView()), 1);
        QCOMPARE(children.indexOf(overlay->headerView()), 2);
        QVERIFY(overlay->titleLabel()->font().weight() == QFont::DemiBold);
        QCOMPARE(overlay->titleLabel()->font().pixelSize(), 32);
    }

    void openTrackValuesUnderAHandTickedLink()
    {
        makeOverlay();
        const QRectF icon(400, 500, 86, 86);
        overlay->animateOpen(icon, ++overlay->animationToken);
        QCOMPARE(links->runningCount(), 1);
        const QPointF centre = overlay->panelFrame().center();
        const auto expected = makeFolderOpenAnimation(overlay->animationToken,
                                                      {icon.center(), 86.0 / 1536}, centre);
        verifyShows(folderAnimationFrame(expected, 0));

        frame(0); // the first frame starts the clock
        for (double t : {0.05, 0.1, 0.15, 0.2, 0.25}) {
            frame(0.05);
            verifyShows(folderAnimationFrame(expected, t));
        }
        QVERIFY(overlay->backgroundContainerView()->scale() > 1); // the spring overshoots
        frame(0.05);
        QVERIFY(!overlay->isAnimating());
        QCOMPARE(links->runningCount(), 0);
        verifyShows(folderAnimationFrame(expected, 0.27));
        QVERIFY(overlay->view()->isVisible());
    }

    void openWithoutFrameGrowsFromThePanelCentre()
    {
        makeOverlay();
        overlay->animateOpen(std::nullopt, ++overlay->animationToken);
        QCOMPARE(panelCentre(), overlay->panelFrame().center());
        QCOMPARE(overlay->backgroundContainerView()->scale(), 0.1);
        // Out of any scene the frame cannot be placed either.
        scene->removeItem(overlay->view());
        overlay->animateOpen(QRectF(0, 0, 50, 50), ++overlay->animationToken);
        QCOMPARE(overlay->backgroundContainerView()->scale(), 0.1);
        scene->addItem(overlay->view());
        overlay->animateOpen(QRectF(10, 10, 0, 0), ++overlay->animationToken);
        QCOMPARE(overlay->backgroundContainerView()->scale(), 0.01);
    }

    void closeDuringOpenStartsFromWhatIsShown()
    {
        makeOverlay();
        overlay->animateOpen(QRectF(400, 500, 86, 86), ++overlay->animationToken);
        frame(0);
        frame(0.1);
        const QPointF shownCentre = panelCentre();
        const double shownScale = overlay->backgroundContainerView()->scale();
        const double shownHeader = overlay->headerView()->transform().dy();
        const double shownHeaderOpacity = overlay->headerView()->opacity();
        QVERIFY(shownHeaderOpacity > 0 && shownHeaderOpacity < 1);

        int completions = 0;
        overlay->animateClose(QRectF(400, 500, 86, 86), ++overlay->animationToken, [&] { ++completions; });
        QCOMPARE(links->runningCount(), 1); // the open's link is gone
        frame(0);
        // No jump: the first frame of the close shows what the open showed.
        QVERIFY(near(panelCentre().x(), shownCentre.x()) && near(panelCentre().y(), shownCentre.y()));
        QVERIFY(near(overlay->backgroundContainerView()->scale(), shownScale));
        QVERIFY(near(overlay->headerView()->transform().dy(), shownHeader));
        QVERIFY(near(overlay->headerView()->opacity(), shownHeaderOpacity));
        for (int i = 0; i < 5; ++i)
            frame(0.05);
        QCOMPARE(completions, 1);
        QVERIFY(!overlay->view()->isVisible());
        QVERIFY(overlay->backgroundContainerView()->opacity() < 1e-5);
    }

    void onlyTheLatestCloseFinishes()
    {
        makeOverlay();
        QStringList ran;
        overlay->animateClose(std::nullopt, ++overlay->animationToken, [&] { ran << "first"; });
        frame(0);
        frame(0.1);
        overlay->animateClose(std::nullopt, ++overlay->animationToken, [&] { ran << "second"; });
        overlay->view()->show();
        for (int i = 0; i < 8; ++i)
            frame(0.05);
        QCOMPARE(ran, QStringList{"second"});
        QVERIFY(!overlay->view()->isVisible());
    }

    void staleTokenStopsAtTheNextTick()
    {
        makeOverlay();
        bool completed = false;
        overlay->animateClose(std::nullopt, ++overlay->animationToken, [&] { completed = true; });
        frame(0);
        ++overlay->animationToken;
        frame(0.05);
        QVERIFY(!overlay->isAnimating());
        QCOMPARE(links->runningCount(), 0);
        frame(0.5);
        QVERIFY(!completed);
        QVERIFY(overlay->view()->isVisible());
    }

    void resetDuringOpenLeavesItAtRest()
    {
        makeOverlay();
        overlay->animateOpen(QRectF(400, 500, 86, 86), ++overlay->animationToken);
        frame(0);
        frame(0.1);
        overlay->resetPresentation();
        frame(0.05);
        frame(0.3);
        QVERIFY(!overlay->view()->isVisible());
        QCOMPARE(overlay->backgroundContainerView()->scale(), 1.0);
        QCOMPARE(overlay->backgroundContainerView()->opacity(), 1.0);
        QCOMPARE(overlay->headerView()->transform(), QTransform());
        QCOMPARE(overlay->headerView()->opacity(), 1.0);
        QCOMPARE(overlay->collectionView()->opacity(), 1.0);
        QVERIFY(!overlay->isAnimating());
    }

    void aSceneDestroyedFirstTakesTheOverlayWithIt()
    {
        makeOverlay();
        int completions = 0;
        overlay->animateClose(QRectF(400, 500, 86, 86), ++overlay->animationToken, [&] { ++completions; });
        frame(0);
        scene.reset(); // deletes the overlay's items
        QVERIFY(!overlay->view());
        for (int i = 0; i < 6; ++i)
            frame(0.05);
        QCOMPARE(completions, 1); // a close still ends for its caller
        overlay->resetPresentation();
        overlay->animateOpen(std::nullopt, ++overlay->animationToken);
        QVERIFY(!overlay->isAnimating());
        overlay.reset();
    }

    void withoutDisplayLinkTheAnimationsJumpToTheirEnd()
    {
        makeOverlay(false);
        overlay->animateOpen(QRectF(400, 500, 86, 86), ++overlay->animationToken);
        QVERIFY(!overlay->isAnimating());
        QVERIFY(near(overlay->backgroundContainerView()->scale(), 1, 1e-5));
        QVERIFY(overlay->collectionView()->opacity() > 0.99999);

        int completions = 0;
        overlay->animateClose(QRectF(400, 500, 86, 86), ++overlay->animationToken, [&] { ++completions; });
        QCOMPARE(completions, 1);
        QVERIFY(!overlay->view()->isVisible());

        // A close whose token is already stale gets nothing.
        overlay->view()->show();
        const int stale = overlay->animationToken++;
        overlay->animateClose(std::nullopt, stale, [&] { ++completions; });
        QCOMPARE(completions, 1);
        QVERIFY(overlay->view()->isVisible());
    }

    void panelEdgeIsDrawnAtTheDisplayScale_data()
    {
        QTest::addColumn<int>("scale");
        QTest::newRow("2x") << 2;
        QTest::newRow("3x") << 3;
    }

    void panelEdgeIsDrawnAtTheDisplayScale()
    {
        QFETCH(int, scale);
        makeOverlay();
        // The middle of the panel's top edge, over a grey desktop so that the translucent panel shows.
        const QRectF area(940, 140, 40, 20);
        QImage image((area.size() * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(scale);
        image.fill(QColor(128, 128, 128));
        {
            QPainter painter(&image);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            scene->render(&painter, QRectF(QPointF(), area.size()), area);
        }
        const int x = image.width() / 2;
        const int top = int(10 * scale);
        // The 1.5-point rim fills whole device rows from the edge down, in one colour, and the panel below it is
        // darker; a picture made at one pixel per point and enlarged would blend the rows at both ends.
        const int rimRows = int(1.5 * scale);
        const QColor rim = image.pixelColor(x, top);
        for (int row = top + 1; row < top + rimRows; ++row)
            QCOMPARE(image.pixelColor(x, row), rim);
        QVERIFY(image.pixelColor(x, top + rimRows + 1).lightness() < rim.lightness() - 10);
        QVERIFY(image.pixelColor(x, top - 1) != rim);
    }

    void panelIsOneEvenShapeAtAnyScale_data()
    {
        QTest::addColumn<qreal>("scale");
        QTest::newRow("small") << qreal(0.56);
        QTest::newRow("about 1") << qreal(1.0437);
        QTest::newRow("overshoot") << qreal(1.092);
    }

    // The panel and its shadow are drawn in pieces that meet on whole device pixels; at a scale and off the pixel
    // grid, as during the zoom, no piece may be drawn twice or left out: inside its edge the panel is one flat
    // colour everywhere, the corners included, and around it the shadow changes smoothly, with no line where two
    // pieces meet.
    void panelIsOneEvenShapeAtAnyScale()
    {
        QFETCH(qreal, scale);
        makeOverlay();
        waitForTheShadow(1);
        QGraphicsObject* panel = overlay->backgroundContainerView();
        panel->setScale(scale);
        panel->setPos(panel->pos() + QPointF(0.37, 0.61));
        QImage image(1920, 1080, QImage::Format_ARGB32_Premultiplied);
        image.fill(QColor(200, 200, 200));
        {
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            scene->render(&painter, QRectF(0, 0, 1920, 1080), QRectF(0, 0, 1920, 1080));
        }
        const QRectF on = panel->sceneTransform().mapRect(QRectF(QPointF(), overlay->panelFrame().size()));
        const qreal radius = FolderContainerViewController::kPanelCornerRadius * scale;
        QPainterPath inside;
        inside.addRoundedRect(on.adjusted(3, 3, -3, -3), radius - 3, radius - 3);
        const QRgb flat = image.pixel(on.center().toPoint());
        int checked = 0;
        for (int y = int(on.top()); y <= int(on.bottom()); ++y) {
            for (int x = int(on.left()); x <= int(on.right()); ++x) {
                if (!inside.contains(QPointF(x + 0.5, y + 0.5)))
                    continue;
                ++checked;
                if (image.pixel(x, y) != flat)
                    QFAIL(qPrintable(QStringLiteral("pixel %1,%2 is %3, the panel is %4")
                                         .arg(x).arg(y).arg(image.pixel(x, y), 0, 16).arg(flat, 0, 16)));
            }
        }
        QVERIFY(checked > on.width() * on.height() * 0.9);
        QVERIFY(qGray(flat) < 150);

        // Around the panel's edge, a pixel of the shadow is never far from the mean of its two neighbours, across
        // or along: a column or row drawn twice or left out would stand out by ten levels and more.
        QPainterPath outside;
        outside.addRoundedRect(on.adjusted(-2, -2, 2, 2), radius + 2, radius + 2);
        const QRect shadow =
            on.adjusted(-40 * scale, -40 * scale, 40 * scale, 40 * scale).toAlignedRect().intersected(image.rect());
        QVERIFY(qGray(image.pixel(QPointF(on.center().x(), on.bottom() + 6 * scale).toPoint())) < 190);
        for (int y = shadow.top() + 1; y < shadow.bottom(); ++y) {
            for (int x = shadow.left() + 1; x < shadow.right(); ++x) {
                if (outside.intersects(QRectF(x - 1, y - 1, 3, 3)))
                    continue;
                const int grey = qGray(image.pixel(x, y));
                const int across = std::abs(2 * grey - qGray(image.pixel(x - 1, y)) - qGray(image.pixel(x + 1, y)));
                const int along = std::abs(2 * grey - qGray(image.pixel(x, y - 1)) - qGray(image.pixel(x, y + 1)));
                if (across > 6 || along > 6)
                    QFAIL(qPrintable(QStringLiteral("the shadow at %1,%2 is %3, its neighbours differ by %4 and %5")
                                         .arg(x).arg(y).arg(grey).arg(across).arg(along)));
            }
        }
    }

    // The grid is clipped to the panel's rounded corners whenever it reaches into one.
    void theGridIsCutAtTheRoundedCorners()
    {
        makeOverlay();
        const QSizeF size = overlay->collectionView()->size();
        auto* cover = new QGraphicsRectItem(QRectF(QPointF(), size), overlay->collectionView());
        cover->setBrush(Qt::white);
        cover->setPen(Qt::NoPen);
        QImage image(1920, 1080, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::black);
        {
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            scene->render(&painter, QRectF(0, 0, 1920, 1080), QRectF(0, 0, 1920, 1080));
        }
        const QRectF panel = overlay->panelFrame();
        const QPoint inCorners[] = {panel.topLeft().toPoint() + QPoint(3, 3), panel.topRight().toPoint() + QPoint(-4, 3),
                                    panel.bottomLeft().toPoint() + QPoint(3, -4),
                                    panel.bottomRight().toPoint() + QPoint(-4, -4)};
        for (const QPoint& p : inCorners)
            QVERIFY2(qGray(image.pixel(p)) < 128, qPrintable(QStringLiteral("%1,%2").arg(p.x()).arg(p.y())));
        QCOMPARE(qGray(image.pixel(panel.center().toPoint())), 255);
        QCOMPARE(qGray(image.pixel(QPoint(int(panel.center().x()), int(panel.top()) + 3))), 255);
    }

    void shadowIsEvenAlongTheSidesAndFadesOutward_data()
    {
        QTest::addColumn<int>("scale");
        QTest::newRow("1x") << 1;
        QTest::newRow("2x") << 2;
    }

    // The shadow is drawn from a smaller picture whose middle is stretched along the sides: it must be the same all
    // along a side, darkest at the panel and gone at the edge of its reach, on every side.
    void shadowIsEvenAlongTheSidesAndFadesOutward()
    {
        QFETCH(int, scale);
        makeOverlay();
        waitForTheShadow(scale);
        QImage image(QSize(1920, 1080) * scale, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(scale);
        image.fill(QColor(200, 200, 200));
        {
            QPainter painter(&image);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            scene->render(&painter, QRectF(0, 0, 1920, 1080), QRectF(0, 0, 1920, 1080));
        }
        const QRectF panel = overlay->panelFrame();
        const auto grey = [&](qreal x, qreal y) { return qGray(image.pixel(int(x * scale), int(y * scale))); };
        // Going outward from each side: darker than the desktop near the panel, lighter step by step, the desktop
        // itself far away; the same at every point of the side's straight part.
        struct Side { QPointF start, along, outward; qreal length; };
        const qreal corner = 120; // beyond the rounded corners and the blur around them
        const Side sides[] = {
            {panel.topLeft() + QPointF(corner, 0), {1, 0}, {0, -1}, panel.width() - 2 * corner},
            {panel.bottomLeft() + QPointF(corner, 0), {1, 0}, {0, 1}, panel.width() - 2 * corner},
            {panel.topLeft() + QPointF(0, corner), {0, 1}, {-1, 0}, panel.height() - 2 * corner},
            {panel.topRight() + QPointF(0, corner), {0, 1}, {1, 0}, panel.height() - 2 * corner},
        };
        QList<int> nearest;
        for (const Side& side : sides) {
            const auto profile = [&](qreal at) {
                QList<int> values;
                for (qreal d = 2; d <= 46; d += 4) {
                    const QPointF p = side.start + side.along * at + side.outward * d;
                    values << grey(p.x(), p.y());
                }
                return values;
            };
            const QList<int> middle = profile(side.length / 2);
            QVERIFY2(middle.first() < 170 && middle.last() == 200, qPrintable(QString::number(middle.first())));
            QVERIFY(std::is_sorted(middle.begin(), middle.end()));
            nearest << middle.first();
            for (qreal at = 0; at <= side.length; at += side.length / 7)
                QCOMPARE(profile(at), middle);
        }
        // The shadow falls below the panel: darkest under it, lightest over it.
        QVERIFY(nearest[1] < nearest[2] && nearest[2] < nearest[0]);
    }

    // The shadow is made off the main thread: painted at a display scale whose shadow is not made yet, the panel
    // shows without it, asks a worker for it, and is painted again with it when it comes.
    void aShadowNotMadeYetIsAskedOfAWorker()
    {
        makeOverlay();
        const qreal otherScale = FolderIconView::displayScale(overlay->backgroundContainerView()) + 1;
        QGraphicsObject* panel = overlay->backgroundContainerView();
        const QRectF bounds = panel->boundingRect();
        // Outside the panel's own rectangle, below it, where the shadow falls.
        const auto shadowBelow = [&](const QImage& image) {
            const QPointF below = QPointF(bounds.center().x(), overlay->panelFrame().height() + 10)
                                  - bounds.topLeft() + QPointF(40, 40);
            return qAlpha(image.pixel((below * otherScale).toPoint()));
        };
        QCOMPARE(shadowBelow(paintPanel(otherScale)), 0);
        QSignalSpy changed(scene.get(), &QGraphicsScene::changed);
        waitForGlobalQueues();
        QCoreApplication::sendPostedEvents();
        QTRY_VERIFY(!changed.isEmpty());
        QVERIFY(shadowBelow(paintPanel(otherScale)) > 0);
    }

    void shadowStaysWithinThePanelsBounds_data()
    {
        QTest::addColumn<qreal>("scale");
        QTest::newRow("1x") << qreal(1);
        QTest::newRow("1.25x") << qreal(1.25);
        QTest::newRow("1.5x") << qreal(1.5);
        QTest::newRow("2x") << qreal(2);
    }

    // The panel's bounds reach only as far as its blurred shadow does, so a frame repaints little more than the
    // shadow: everything the panel draws, painted on a picture larger than the bounds, lies within them.
    void shadowStaysWithinThePanelsBounds()
    {
        QFETCH(qreal, scale);
        makeOverlay();
        waitForTheShadow(scale);
        const QRectF bounds = overlay->backgroundContainerView()->boundingRect();
        const QRectF around = bounds.adjusted(-40, -40, 40, 40);
        const QImage image = paintPanel(scale);
        QRect drawn;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qAlpha(image.pixel(x, y)))
                    drawn |= QRect(x, y, 1, 1);
        QVERIFY(!drawn.isEmpty());
        const QRectF drawnInItem(QPointF(drawn.topLeft()) / scale + around.topLeft(),
                                 QSizeF(drawn.size()) / scale);
        QVERIFY2(bounds.contains(drawnInItem),
                 qPrintable(QStringLiteral("drawn %1,%2 %3x%4 in bounds %5,%6 %7x%8")
                                .arg(drawnInItem.x()).arg(drawnInItem.y()).arg(drawnInItem.width())
                                .arg(drawnInItem.height()).arg(bounds.x()).arg(bounds.y()).arg(bounds.width())
                                .arg(bounds.height())));
        // The shadow reaches well past the panel's edge, farthest below it (it falls downwards).
        QVERIFY(drawnInItem.bottom() > overlay->panelFrame().height() + 30);
    }

    // A click on the title shows a caret in the text's colour where it clicked, blinking, and a selection; both go
    // when the edit ends. The line edit's own caret inverts the field's transparent layer, which shows nothing.
    void theTitleShowsItsCaretAndSelectionWhileEdited()
    {
        makeOverlay();
        FolderTitleField* field = overlay->titleLabel();
        field->setText(QStringLiteral("Games"));
        field->setFocusPolicy(Qt::ClickFocus);
        QGraphicsView view(scene.get());
        view.setFrameShape(QFrame::NoFrame);
        view.setSceneRect(0, 0, 1920, 1080);
        view.resize(1920, 1080);
        view.setBackgroundBrush(QColor(20, 20, 24));
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        view.activateWindow();
        QTRY_VERIFY(view.isActiveWindow());
        QGraphicsProxyWidget* proxy = field->graphicsProxyWidget();
        const auto inView = [&](const QRect& rect) { return view.mapFromScene(proxy->mapToScene(QRectF(rect))).boundingRect(); };
        QVERIFY(field->caretRect().isEmpty());

        // Between "Gam" and "es".
        field->setCursorPosition(3);
        const QPoint gap = proxy->mapToScene(QPointF(field->inputMethodQuery(Qt::ImCursorRectangle).toRect().center())).toPoint();
        field->setCursorPosition(0);
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, view.mapFromScene(QPointF(gap)));
        QTRY_VERIFY(field->hasFocus());
        QCOMPARE(field->cursorPosition(), 3);
        QRect caret = field->caretRect();
        QVERIFY(!caret.isEmpty());
        const auto brightest = [&](const QRect& rect) {
            const QImage image = view.grab(inView(rect)).toImage();
            int most = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    most = std::max(most, qGray(image.pixel(x, y)));
            return most;
        };
        // White on the dark backdrop, in the gap between the letters.
        QVERIFY2(brightest(caret.adjusted(0, caret.height() / 4, 0, -caret.height() / 4)) > 200,
                 qPrintable(QString::number(brightest(caret))));

        // It blinks, and lights up again when it moves.
        QTRY_VERIFY(field->caretRect().isEmpty());
        QTest::keyClick(field, Qt::Key_Left);
        QVERIFY(!field->caretRect().isEmpty());

        // A selection shows in the highlight's colour, without a caret.
        field->selectAll();
        QVERIFY(field->caretRect().isEmpty());
        const QImage selected = view.grab(inView(field->rect())).toImage();
        const QColor highlight = field->palette().color(QPalette::Highlight);
        bool highlighted = false;
        for (int x = 0; x < selected.width() && !highlighted; ++x)
            highlighted = selected.pixelColor(x, selected.height() / 2) == highlight;
        QVERIFY(highlighted);

        field->clearFocus();
        QVERIFY(field->caretRect().isEmpty());
    }

    void longTitleIsCutAtTheTailUntilEdited()
    {
        makeOverlay();
        FolderTitleField* field = overlay->titleLabel();
        const QString name = QStringLiteral("A folder whose name is far too long for the header above the panel");
        field->setText(name);
        QCOMPARE(field->text(), name);
        const QString shown = field->displayedText();
        QVERIFY2(shown.endsWith(QChar(0x2026)) && shown.startsWith(QLatin1String("A folder")), qPrintable(shown));
        QVERIFY(field->fontMetrics().horizontalAdvance(shown) <= field->width());

        // Drawn centred in the field at the height a name that fits is drawn at, ending in the ellipsis's dots.
        const auto inkOf = [&] {
            QImage image(field->size(), QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::black);
            field->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
            QRect ink;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    if (qGray(image.pixel(x, y)) > 60)
                        ink |= QRect(x, y, 1, 1);
            QRect tail;
            for (int y = 0; y < image.height(); ++y)
                for (int x = ink.right() - 18; x <= ink.right(); ++x)
                    if (qGray(image.pixel(x, y)) > 60)
                        tail |= QRect(x, y, 1, 1);
            return std::pair(ink, tail);
        };
        const auto [ink, tail] = inkOf();
        QVERIFY2(qAbs(ink.left() - (field->width() - 1 - ink.right())) <= 4, qPrintable(QString::number(ink.left())));
        QVERIFY(tail.top() > ink.top() + ink.height() / 2);
        field->setText(QStringLiteral("A folder"));
        const QRect fitting = inkOf().first;
        QCOMPARE(ink.top(), fitting.top());
        QCOMPARE(ink.bottom(), fitting.bottom());

        // A name that fits shows whole; one being edited shows whole and scrolls.
        field->setText(QStringLiteral("Games"));
        QCOMPARE(field->displayedText(), QStringLiteral("Games"));
        field->setText(name);
        QGraphicsView view(scene.get());
        view.show();
        view.activateWindow();
        scene->setFocusItem(field->graphicsProxyWidget());
        field->setFocus();
        QTRY_VERIFY(field->hasFocus());
        QCOMPARE(field->displayedText(), name);
    }
};

QUILLSPAN_TEST_MAIN(TestFolderContainerViewController)
#include "tst_FolderContainerViewController.moc"
