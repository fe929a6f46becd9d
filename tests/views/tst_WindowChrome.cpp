/*
 * Drives the launcher's window parts one at a time through their scene: page-indicator sizing,
 * hit-testing and the run of dots shown when not all fit, the search capsule's placement, the
 * draggable background's press, drag and click reports to its delegate, editing shortcuts and
 * their routing along the focus chain, and the window's flags and painting. The helper items and
 * delegate record what reaches them as names, key combinations or counts. Each test drives its
 * scene with the press, move and release helpers or QTest key clicks, then compares those records
 * with expected lists; every test builds its own scene and shares no state.
 */
#include "LauncherChromeSample.h"
#include "SceneEvents.h"
#include "TestMain.h"

#include "views/DraggableBackgroundView.h"
#include "views/LaunchpadCollectionView.h"
#include "views/LaunchpadWindow.h"
#include "views/PageIndicatorView.h"
#include "views/SearchFieldContainerView.h"

#include <QApplication>
#include <QClipboard>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGraphicsSceneMouseEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QScreen>
#include <QSignalSpy>

#include <cmath>
#include <limits>

using namespace quill;
using quill::test::moveMouse;
using quill::test::pressMouse;
using quill::test::releaseMouse;

namespace {

// Key presses of a non-modifier key (keyClick presses the modifiers too; shortcut overrides also reach
// keyPressEvent).
bool isRecorded(const QKeyEvent* event)
{
    // Only KeyPress events of non-modifier keys are kept, so one Ctrl+C click records a single
    // entry, and shortcut-override and release events are dropped.
    static const QList<int> modifiers{Qt::Key_Control, Qt::Key_Shift, Qt::Key_Alt, Qt::Key_Meta};
    return event->type() == QEvent::KeyPress && !modifiers.contains(event->key());
}

// An item that offers the editing actions and records keys that reach it.
class Responder : public QGraphicsObject {
    Q_OBJECT
public:
    using QGraphicsObject::QGraphicsObject;
    // Names of the editing slots called, in order.
    QStringList actions;
    QList<QKeyCombination> keys;
    QRectF boundingRect() const override { return {0, 0, 10, 10}; }
    void paint(QPainter*, const QStyleOptionGraphicsItem*, QWidget*) override {}
public slots:
    // Each slot appends the name that editingActionName gives its action in the data below, so an
    // entry shows which action reached this item.
    void copy() { actions << "copy"; }
    void paste() { actions << "paste"; }
    void cut() { actions << "cut"; }
    void selectAll() { actions << "selectAll"; }

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        if (isRecorded(event))
            keys << event->keyCombination();
    }
};

// An item that offers nothing and records keys.
class Plain : public QGraphicsObject {
    Q_OBJECT
public:
    using QGraphicsObject::QGraphicsObject;
    // In the tests below, a focused Plain item receives the key itself unless an ancestor offers
    // the action.
    QList<QKeyCombination> keys;
    QRectF boundingRect() const override { return {0, 0, 10, 10}; }
    void paint(QPainter*, const QStyleOptionGraphicsItem*, QWidget*) override {}

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        if (isRecorded(event))
            keys << event->keyCombination();
    }
};

// Records each delegate call as text; dx goes through QString::arg, so 5.0 reads "changed 5" and
// 4.9 reads "changed 4.9".
class RecordingDelegate : public QObject, public DraggableBackgroundViewDelegate {
public:
    QStringList calls;
    void backgroundDragBegan() override { calls << "began"; }
    void backgroundDragChanged(qreal dx) override { calls << QStringLiteral("changed %1").arg(dx); }
    void backgroundDragEnded(qreal dx) override { calls << QStringLiteral("ended %1").arg(dx); }
    void backgroundClicked() override { calls << "clicked"; }
};

// A bare background of 800 x 600 in a scene, reporting to a recording delegate.
struct BackgroundScene {
    // Members are destroyed in reverse order: the delegate goes first, then the scene, which
    // deletes the background it owns.
    QGraphicsScene scene;
    DraggableBackgroundView* background = new DraggableBackgroundView;
    RecordingDelegate delegate;
    BackgroundScene()
    {
        background->setSize({800, 600});
        scene.addItem(background);
        background->setDragDelegate(&delegate);
    }
};

// A backdrop of one colour over `bounds`.
class Plate : public QGraphicsObject {
public:
    // Paints its bounds white, so a grabbed pixel's red channel reads 255 wherever it covers the
    // window at full opacity.
    explicit Plate(QRectF bounds) : m_bounds(bounds) {}
    QRectF boundingRect() const override { return m_bounds; }
    void paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) override
    {
        painter->fillRect(m_bounds, Qt::white);
    }

private:
    QRectF m_bounds;
};

// A button-like item in front of the background that takes its presses.
class TakingItem : public QGraphicsRectItem {
public:
    using QGraphicsRectItem::QGraphicsRectItem;
    // Accepting the press makes this item the mouse grabber, so the press goes no further.
    int presses = 0;

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override
    {
        ++presses;
        event->accept();
    }
};

} // namespace

class TestWindowChrome : public QObject {
    Q_OBJECT

private slots:
    // --- page dots ---

    void dotsIntrinsicSize_data()
    {
        QTest::addColumn<int>("pages");
        QTest::addColumn<QSizeF>("size");
        // Zero, one and negative counts all measure as a single 8-wide dot; five dots are 5 × 8 +
        // 4 × 10 = 80 wide and 20 high.
        QTest::newRow("none") << 0 << QSizeF(8, 20);
        QTest::newRow("one") << 1 << QSizeF(8, 20);
        QTest::newRow("five") << 5 << QSizeF(80, 20);
        QTest::newRow("negative count") << -3 << QSizeF(8, 20);
    }
    void dotsIntrinsicSize()
    {
        QFETCH(int, pages);
        QFETCH(QSizeF, size);
        PageIndicatorView dots;
        dots.numberOfPages = pages;
        QCOMPARE(dots.intrinsicContentSize(), size);
    }

    void dotHits_data()
    {
        QTest::addColumn<int>("pages");
        QTest::addColumn<qreal>("x");
        QTest::addColumn<int>("dot");
        // Five dots in a control 200 wide: the row starts at 60; dot 0 spans [60, 68), dot 1 [78, 86).
        QTest::newRow("left edge of dot 0") << 5 << 60.0 << 0;
        // Dots are half-open on the right: dot k spans [60 + 18k, 68 + 18k), so 68 is in the gap
        // and 139.99 is inside dot 4, which ends at 140; the row start is (200 − 80) / 2.
        QTest::newRow("right edge of dot 0 is outside") << 5 << 68.0 << -1;
        QTest::newRow("in the gap") << 5 << 70.0 << -1;
        QTest::newRow("inside dot 1") << 5 << 80.0 << 1;
        QTest::newRow("fraction inside the last dot") << 5 << 139.99 << 4;
        QTest::newRow("left of the row") << 5 << 59.5 << -1;
        QTest::newRow("no pages") << 0 << 100.0 << -1;
    }
    void dotHits()
    {
        QFETCH(int, pages);
        QFETCH(qreal, x);
        QFETCH(int, dot);
        // 8 and 10 are the dot size and spacing behind the sizes checked above; y = 1 is near the
        // top edge.
        QCOMPARE(pageIndicatorDotAt(QPointF(x, 1), QSizeF(200, 20), pages, 8, 10), dot);
    }

    void clickingDotsSendsTheAction()
    {
        QGraphicsScene scene;
        auto* dots = new PageIndicatorView;
        scene.addItem(dots);
        dots->setPos(100, 300);
        dots->setSize({200, 20});
        dots->numberOfPages = 5;
        dots->currentPage = 1;
        QSignalSpy triggered(dots, &PageIndicatorView::triggered);

        // The full height counts: a click near the bottom edge of dot 3.
        pressMouse(scene, QPointF(100 + 115, 300 + 19.5));
        // 115 local is 55 past the row start of 60, inside dot 3's [114, 122); y 19.5 is half a
        // unit above the bottom of the 20-high control.
        releaseMouse(scene, QPointF(100 + 115, 300 + 19.5));
        QCOMPARE(dots->currentPage, 3);
        QCOMPARE(triggered.count(), 1);

        // The current dot sends the action again.
        pressMouse(scene, QPointF(100 + 115, 310));
        releaseMouse(scene, QPointF(100 + 115, 310));
        QCOMPARE(triggered.count(), 2);

        // A click in a gap does nothing, and nothing behind the dots gets it.
        auto* behind = new TakingItem(QRectF(0, 0, 1000, 1000));
        // Placed behind the dots and covering the whole scene, it counts any press the dots let
        // through.
        behind->setZValue(-1);
        scene.addItem(behind);
        pressMouse(scene, QPointF(100 + 70, 310));
        releaseMouse(scene, QPointF(100 + 70, 310));
        QCOMPARE(dots->currentPage, 3);
        QCOMPARE(triggered.count(), 2);
        // The gap at 70 lies between dot 0 and dot 1, and the dots still consume the press:
        // nothing reaches the item behind.
        QCOMPARE(behind->presses, 0);

        // Without pages clicks are ignored.
        dots->numberOfPages = 0;
        // With no pages even a lone press leaves the count unchanged; no release follows.
        pressMouse(scene, QPointF(100 + 100, 310));
        QCOMPARE(triggered.count(), 2);
    }

    void dotsShownForTheWidth_data()
    {
        QTest::addColumn<int>("pages");
        QTest::addColumn<int>("current");
        QTest::addColumn<qreal>("maximumWidth");
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("count");
        // Each dot takes 8, with 18 from one start to the next, so a width W fits (W − 8) / 18 + 1
        // dots, rounded down: 80 fits exactly 5.
        const qreal unbounded = std::numeric_limits<qreal>::infinity();
        QTest::newRow("all fit") << 5 << 2 << 200.0 << 0 << 5;
        QTest::newRow("exactly fit") << 5 << 4 << 80.0 << 0 << 5;
        QTest::newRow("no bound") << 229 << 0 << unbounded << 0 << 229;
        QTest::newRow("not a number") << 10 << 3 << qQNaN() << 0 << 10;
        // (1,920 - 8) / 18 + 1 = 107 dots of the 229.
        QTest::newRow("229 on 1,920 px, the first page") << 229 << 0 << 1920.0 << 0 << 107;
        QTest::newRow("229 on 1,920 px, the second page") << 229 << 1 << 1920.0 << 0 << 107;
        // With 107 shown, 53 sit on each side of the current page: 114 − 53 = 61; at the end the
        // run is pinned to 229 − 107 = 122.
        QTest::newRow("229 on 1,920 px, a middle page") << 229 << 114 << 1920.0 << 61 << 107;
        QTest::newRow("229 on 1,920 px, the last page") << 229 << 228 << 1920.0 << 122 << 107;
        // A current page past the end is treated like the last page.
        QTest::newRow("a current page past the end") << 229 << 500 << 1920.0 << 122 << 107;
        // Too narrow or negative widths still show one dot, the current page's.
        QTest::newRow("narrower than a dot") << 5 << 3 << 4.0 << 3 << 1;
        QTest::newRow("a negative width") << 5 << 3 << -50.0 << 3 << 1;
        QTest::newRow("no pages") << 0 << 0 << 100.0 << 0 << 0;
    }
    void dotsShownForTheWidth()
    {
        QFETCH(int, pages);
        QFETCH(int, current);
        QFETCH(qreal, maximumWidth);
        PageIndicatorView dots;
        dots.numberOfPages = pages;
        dots.currentPage = current;
        dots.maximumWidth = maximumWidth;
        // QTEST compares against the data column of the same name.
        QTEST(dots.shownRun().first, "first");
        QTEST(dots.shownRun().count, "count");
        // The row is no wider than the bound, when at least one dot fits in it.
        if (maximumWidth >= dots.dotSize)
            QVERIFY(dots.intrinsicContentSize().width() <= maximumWidth);
    }

    // 229 pages in a row as wide as a 1,920 px screen, into dots_229_pages.png: the current dot shows on the first
    // page, in the middle and on the last, and a click picks the page under the dot clicked.
    void manyDotsMarkTheCurrentPage()
    {
        QGraphicsScene scene;
        auto* dots = new PageIndicatorView;
        scene.addItem(dots);
        dots->numberOfPages = 229;
        dots->maximumWidth = 1920;
        // Three 20-high rows, one per checked page, gathered into one picture.
        QImage strip(1920, 3 * 20, QImage::Format_ARGB32_Premultiplied);
        strip.fill(QColor(40, 40, 60));
        QPainter painter(&strip);
        for (const int page : {0, 114, 228}) {
            dots->currentPage = page;
            // 107 dots take 107 × 8 + 106 × 10 = 1916, so centring in 1920 puts the row at x = 2.
            dots->setSize(dots->intrinsicContentSize());
            dots->setPos((1920 - dots->size().width()) / 2, 0);
            QVERIFY(dots->pos().x() >= 0);
            QImage image(1920, 20, QImage::Format_ARGB32_Premultiplied);
            image.fill(QColor(40, 40, 60));
            QPainter row(&image);
            // Renders the top 20 scene rows one-to-one into this row image.
            scene.render(&row, QRectF(0, 0, 1920, 20), QRectF(0, 0, 1920, 20));
            row.end();
            // The one white dot is the current page's.
            const PageIndicatorRun run = dots->shownRun();
            const auto centre = [&](int shown) {
                // Middle of the shown dot at index `shown`: row start, plus 18 per dot, plus half
                // the 8-wide dot.
                return QPoint(int(dots->pos().x() + pageIndicatorRowStart(dots->size().width(), run.count, 8, 10) +
                                  shown * 18 + 4),
                              10);
            };
            // The current page's dot sits at its offset from the run's first page, and no other
            // shown dot may be white.
            QCOMPARE(image.pixelColor(centre(page - run.first)), QColor(Qt::white));
            int white = 0;
            for (int shown = 0; shown < run.count; ++shown)
                white += image.pixelColor(centre(shown)) == QColor(Qt::white);
            QCOMPARE(white, 1);
            // Page 0 fills the top row, 114 the middle and 228 the bottom.
            painter.drawImage(0, 20 * (page == 0 ? 0 : page == 114 ? 1 : 2), image);
        }
        painter.end();
        QVERIFY(strip.save(QCoreApplication::applicationDirPath() + QStringLiteral("/dots_229_pages.png")));

        // In the middle, the first dot shown is page 61's.
        dots->currentPage = 114;
        // Size and position are those left by page 228; the run has 107 dots there too, so the row
        // geometry is unchanged.
        QSignalSpy triggered(dots, &PageIndicatorView::triggered);
        const qreal x0 = dots->pos().x() + pageIndicatorRowStart(dots->size().width(), 107, 8, 10);
        // Two units into the first shown dot of the middle run.
        pressMouse(scene, QPointF(x0 + 2, 10));
        releaseMouse(scene, QPointF(x0 + 2, 10));
        QCOMPARE(triggered.count(), 1);
        QCOMPARE(dots->currentPage, 61);
    }

    // --- search capsule ---

    void capsuleIsCentredBehindTheOtherChildren()
    {
        SearchFieldContainerView container(280, 40, 25);
        auto* field = new QGraphicsRectItem(0, 0, 200, 30, &container);
        container.setSize({400, 60});
        // The capsule keeps 280 by 40 when the container grows to 400 by 60, and is centred on the
        // container's middle (200, 30).
        QCOMPARE(container.backgroundSize(), QSizeF(280, 40));
        QCOMPARE(container.backgroundView()->mapRectToParent(container.backgroundView()->boundingRect()).center(),
                 QPointF(200, 30));
        // The capsule must paint behind the field: either it is the first child or its z value is
        // lower.
        QVERIFY(container.childItems().first() == container.backgroundView()
                || container.backgroundView()->zValue() < field->zValue());
        // Taking no mouse buttons lets presses go to the items under it.
        QCOMPARE(container.backgroundView()->acceptedMouseButtons(), Qt::NoButton);
        const GlassBackgroundView glass{18, 36, 36};
        // A 36 by 36 glass centred on (18, 18) starts at the origin.
        QCOMPARE(glass.rectCentredOn(QPointF(18, 18)), QRectF(0, 0, 36, 36));
    }

    // --- bare background ---

    void backgroundPressReportsExactlyOneEnding_data()
    {
        QTest::addColumn<qreal>("dx");
        QTest::addColumn<qreal>("dy");
        QTest::addColumn<QStringList>("calls");
        // A press ends with exactly one "clicked" or "ended": 5 units of horizontal movement make
        // a drag, 4.9 does not, and vertical movement counts nothing toward it and is reported as
        // "changed 0".
        QTest::newRow("no move") << 0.0 << 0.0 << QStringList{"began", "clicked"};
        QTest::newRow("4 right") << 4.0 << 0.0 << QStringList{"began", "changed 4", "clicked"};
        QTest::newRow("5 right") << 5.0 << 0.0 << QStringList{"began", "changed 5", "ended 5"};
        QTest::newRow("5 left") << -5.0 << 0.0 << QStringList{"began", "changed -5", "ended -5"};
        QTest::newRow("vertical only") << 0.0 << 80.0 << QStringList{"began", "changed 0", "clicked"};
        QTest::newRow("4.9 right") << 4.9 << 0.0 << QStringList{"began", "changed 4.9", "clicked"};
    }
    void backgroundPressReportsExactlyOneEnding()
    {
        QFETCH(qreal, dx);
        QFETCH(qreal, dy);
        QFETCH(QStringList, calls);
        BackgroundScene fixture;
        auto& scene = fixture.scene;
        auto* background = fixture.background;
        auto& delegate = fixture.delegate;

        const QPointF start(300, 300);
        pressMouse(scene, start);
        QVERIFY(background->isDragging());
        QCOMPARE(background->dragStartLocation(), std::optional(start));
        // No move event when the point stays put, so the "no move" row has no "changed" entry.
        if (dx != 0 || dy != 0)
            moveMouse(scene, start + QPointF(dx, dy));
        releaseMouse(scene, start + QPointF(dx, dy));
        QCOMPARE(delegate.calls, calls);
        // After the release every piece of drag state is reset: no drag, no start location, delta
        // 0.
        QVERIFY(!background->isDragging());
        QVERIFY(!background->shouldHandleDrag());
        QVERIFY(!background->dragStartLocation());
        QCOMPARE(background->currentDragDelta(), 0.0);
    }

    void pressesOnItemsInFrontNeverReachTheDelegate()
    {
        BackgroundScene fixture;
        auto& scene = fixture.scene;
        auto* background = fixture.background;
        auto& delegate = fixture.delegate;
        int passedOn = 0;
        background->setPassOnHandler([&](QGraphicsSceneMouseEvent*) { ++passedOn; });

        // A button that takes its press: the background sees nothing.
        auto* button = new TakingItem(QRectF(0, 0, 50, 50), background);
        button->setPos(10, 10);
        pressMouse(scene, QPointF(20, 20));
        moveMouse(scene, QPointF(120, 20));
        releaseMouse(scene, QPointF(120, 20));
        QCOMPARE(button->presses, 1);

        // A container that does not take presses: passed on to the owner, not a background drag.
        auto* container = new QGraphicsRectItem(QRectF(0, 0, 100, 100), background);
        container->setPos(300, 300);
        // A plain rect item ignores presses, so the press falls through to the background, which
        // hands it to the pass-on handler instead of starting a drag.
        pressMouse(scene, QPointF(350, 350));
        moveMouse(scene, QPointF(450, 350));
        releaseMouse(scene, QPointF(450, 350));
        QCOMPARE(passedOn, 1);
        // Empty here covers both the button's press and the container's.
        QVERIFY(delegate.calls.isEmpty());

        // Items that take no mouse button (the backdrop) are transparent: the press is the background's.
        auto* backdrop = new QGraphicsRectItem(QRectF(0, 0, 800, 600), background);
        backdrop->setAcceptedMouseButtons(Qt::NoButton);
        backdrop->setZValue(-1);
        // (600, 500) is outside both earlier items, over the backdrop only.
        pressMouse(scene, QPointF(600, 500));
        releaseMouse(scene, QPointF(600, 500));
        QCOMPARE(delegate.calls, (QStringList{"began", "clicked"}));
        // Still 1: the backdrop press did not go to the pass-on handler.
        QCOMPARE(passedOn, 1);
    }

    void losingTheMouseEndsThePressAsADrag()
    {
        BackgroundScene fixture;
        auto* background = fixture.background;
        auto& delegate = fixture.delegate;
        pressMouse(fixture.scene, QPointF(300, 300));
        moveMouse(fixture.scene, QPointF(302, 300));
        background->ungrabMouse(); // a popup took the mouse: no release comes
        // Losing the grab ends the press as a drag even at 2 units, below the 5 that a release
        // would need.
        QCOMPARE(delegate.calls, (QStringList{"began", "changed 2", "ended 2"}));
        QVERIFY(!background->isDragging());
        QVERIFY(!background->shouldHandleDrag());

        // The next press starts afresh and ends once.
        delegate.calls.clear();
        pressMouse(fixture.scene, QPointF(100, 100));
        releaseMouse(fixture.scene, QPointF(100, 100));
        QCOMPARE(delegate.calls, (QStringList{"began", "clicked"}));
    }

    void itemsBehindTheBackgroundDoNotTakeItsPresses()
    {
        // The launcher's root item (which the window zoom scales) holds the background and takes mouse buttons
        // like any plain item; it and anything stacked behind the background are not in front of it.
        QGraphicsScene scene;
        // A rect item accepts mouse buttons by default, so root, and behind at z −1, would take
        // presses if they counted as in front.
        auto* root = new QGraphicsRectItem(QRectF(0, 0, 800, 600));
        scene.addItem(root);
        auto* behind = new QGraphicsRectItem(QRectF(0, 0, 800, 600), root);
        auto* background = new DraggableBackgroundView(root);
        background->setSize({800, 600});
        behind->setZValue(-1);
        RecordingDelegate delegate;
        background->setDragDelegate(&delegate);
        int passedOn = 0;
        background->setPassOnHandler([&](QGraphicsSceneMouseEvent*) { ++passedOn; });

        pressMouse(scene, QPointF(300, 300));
        moveMouse(scene, QPointF(320, 300));
        releaseMouse(scene, QPointF(320, 300));
        // 20 units right: a drag, and nothing passed on.
        QCOMPARE(passedOn, 0);
        QCOMPARE(delegate.calls, (QStringList{"began", "changed 20", "ended 20"}));
    }

    void aDestroyedDelegateIsForgotten()
    {
        QGraphicsScene scene;
        auto* background = new DraggableBackgroundView;
        background->setSize({800, 600});
        scene.addItem(background);
        auto* delegate = new RecordingDelegate;
        background->setDragDelegate(delegate);
        pressMouse(scene, QPointF(10, 10));
        // Deleted mid-press; dragDelegate() must read null at once.
        delete delegate;
        QCOMPARE(background->dragDelegate(), nullptr);
        moveMouse(scene, QPointF(100, 10));
        releaseMouse(scene, QPointF(100, 10));
        // The rest of the press must still end the drag state without a delegate.
        QVERIFY(!background->isDragging());
    }

    // --- window shortcuts ---

    void editingActionForKey_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("action");
        QTest::newRow("ctrl-c") << int(Qt::Key_C) << int(Qt::ControlModifier) << "copy";
        QTest::newRow("ctrl-v") << int(Qt::Key_V) << int(Qt::ControlModifier) << "paste";
        QTest::newRow("ctrl-x") << int(Qt::Key_X) << int(Qt::ControlModifier) << "cut";
        QTest::newRow("ctrl-a") << int(Qt::Key_A) << int(Qt::ControlModifier) << "selectAll";
        // Alt and Meta are ignored, Shift is not, and keys other than C, V, X and A map to
        // nothing.
        QTest::newRow("alt and meta play no part")
            << int(Qt::Key_C) << int(Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier) << "copy";
        QTest::newRow("shift-ctrl-a is another shortcut") << int(Qt::Key_A)
                                                          << int(Qt::ControlModifier | Qt::ShiftModifier) << "";
        QTest::newRow("plain c") << int(Qt::Key_C) << 0 << "";
        QTest::newRow("ctrl-z") << int(Qt::Key_Z) << int(Qt::ControlModifier) << "";
    }
    void editingActionForKey()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, action);
        // The lookup returns an optional; an empty one compares as an empty string.
        const auto found = quill::editingActionForKey(key, Qt::KeyboardModifiers(modifiers));
        QCOMPARE(found ? QString::fromLatin1(editingActionName(*found)) : QString(), action);
    }

    // --- the window's background ---

    // Where nothing would show through the window (no compositor on this display), it is opaque: the backdrop is
    // painted over what the last frame left, so whatever it does not cover whole (outside it, or while it fades)
    // must be painted black first, as a clear pixel shows here.
    void anOpaqueWindowIsBlackWhereTheBackdropDoesNotCover()
    {
        QGraphicsScene scene(0, 0, 400, 300);
        auto* backdrop = new Plate(QRectF(0, 0, 400, 300));
        scene.addItem(backdrop);
        LaunchpadWindow window(&scene);
        if (!window.isOpaque())
            QSKIP("a compositor runs on this display: the window is translucent");
        window.setBackdrop(backdrop);
        window.setGeometry(0, 0, 400, 300);
        window.setSceneRect(0, 0, 400, 300);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Events are processed first so the latest frame is on screen, then the window is grabbed
        // and one pixel's red channel read.
        const auto shown = [&](QPoint at) {
            QCoreApplication::processEvents();
            return window.screen()->grabWindow(window.winId()).toImage().pixelColor(at).red();
        };
        QTRY_COMPARE(shown({100, 150}), 255);
        // At full opacity the white plate covers both sample points.
        QCOMPARE(shown({300, 150}), 255);

        backdrop->setOpacity(0.5);
        // Half-opacity white over black gives 255 / 2 ≈ 128; over the previous frame's white it
        // would stay 255.
        QTRY_VERIFY2(std::abs(shown({100, 150}) - 128) <= 2, "a faded backdrop is drawn over black");

        backdrop->setOpacity(1);
        delete backdrop;
        // The replacement covers only the left half, so x = 300 must turn black instead of keeping
        // the previous frame's white.
        backdrop = new Plate(QRectF(0, 0, 200, 300));
        scene.addItem(backdrop);
        window.setBackdrop(backdrop);
        QTRY_COMPARE(shown({300, 150}), 0);
        QCOMPARE(shown({100, 150}), 255);
    }

    void shortcutsGoAlongTheFocusChain()
    {
        QGraphicsScene scene;
        LaunchpadWindow window(&scene);
        window.resize(400, 300);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));

        auto* parent = new Responder;
        auto* child = new Plain(parent);
        child->setFlag(QGraphicsItem::ItemIsFocusable);
        scene.addItem(parent);
        child->setFocus();
        QCOMPARE(scene.focusItem(), child);

        // The focused item offers nothing; its parent does.
        QTest::keyClick(&window, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(parent->actions, QStringList{"copy"});
        // The action consumes the key: the child records nothing.
        QVERIFY(child->keys.isEmpty());

        // Shift makes another shortcut: the key goes its usual way to the focus item.
        QTest::keyClick(&window, Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(parent->actions, QStringList{"copy"});
        // The child records one KeyPress for Ctrl+Shift+A; the Ctrl and Shift presses are filtered
        // out by isRecorded.
        QCOMPARE(child->keys.size(), 1);

        // Nothing on the chain offers the action: the key reaches the focus item.
        auto* lonely = new Plain;
        lonely->setFlag(QGraphicsItem::ItemIsFocusable);
        scene.addItem(lonely);
        lonely->setFocus();
        QTest::keyClick(&window, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(lonely->keys.size(), 1);
        // Modifiers arrive with the key, so the record is Ctrl+V, not V.
        QCOMPARE(lonely->keys.first(), QKeyCombination(Qt::ControlModifier, Qt::Key_V));
    }

    void focusedFieldCopiesAndPastes()
    {
        QGraphicsScene scene;
        LaunchpadWindow window(&scene);
        window.resize(400, 300);
        auto* field = new QLineEdit;
        field->setText(QStringLiteral("hello world"));
        auto* proxy = scene.addWidget(field);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        proxy->setFocus();
        field->setFocus();
        // Selects 5 characters from position 6: "world".
        field->setSelection(6, 5);

        // Seeded so that a copy which does nothing would leave "before" and fail.
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        QTest::keyClick(&window, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("world"));

        QTest::keyClick(&window, Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(field->selectedText(), QStringLiteral("hello world"));
        QTest::keyClick(&window, Qt::Key_X, Qt::ControlModifier);
        QCOMPARE(field->text(), QString());
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("hello world"));
        QTest::keyClick(&window, Qt::Key_V, Qt::ControlModifier);
        QTest::keyClick(&window, Qt::Key_V, Qt::ControlModifier);
        // Ctrl+A selected all and Ctrl+X cut it to the clipboard, emptying the field, so two
        // pastes give the text twice.
        QCOMPARE(field->text(), QStringLiteral("hello worldhello world"));
    }

    void windowCanTakeTheKeyboard()
    {
        LaunchpadWindow window;
        QVERIFY(window.canBecomeKeyWindow());
        QVERIFY(window.canBecomeMainWindow());
        // Frameless yet still managed by the window manager, with strong focus so it can take
        // keyboard focus.
        QVERIFY(window.windowFlags() & Qt::FramelessWindowHint);
        QVERIFY(!(window.windowFlags() & Qt::X11BypassWindowManagerHint));
        QCOMPARE(window.focusPolicy(), Qt::StrongFocus);
    }

    // The window stays translucent (its show and hide fade it over the desktop), and a frame's changes far apart
    // are repainted as one rectangle: under a clip of many rectangles, the raster engine hands the clear and the
    // copies of a frame to its worker threads.
    void aFrameRepaintsItsChangesAsOneRectangle()
    {
        QGraphicsScene scene(0, 0, 800, 600);
        // Two squares at opposite corners, so their changes are far apart.
        auto* left = scene.addRect(0, 0, 40, 40, Qt::NoPen, Qt::red);
        auto* right = scene.addRect(0, 0, 40, 40, Qt::NoPen, Qt::blue);
        left->setPos(20, 20);
        right->setPos(700, 500);
        LaunchpadWindow window(&scene);
        window.setGeometry(0, 0, 800, 600);
        window.setSceneRect(scene.sceneRect());
        QVERIFY(window.testAttribute(Qt::WA_TranslucentBackground));
        struct Paints : QObject {
            QList<QRegion> regions;
            bool eventFilter(QObject*, QEvent* event) override
            {
                if (event->type() == QEvent::Paint)
                    regions << static_cast<QPaintEvent*>(event)->region();
                // Returning false only observes; the paint still happens.
                return false;
            }
        } paints;
        window.viewport()->installEventFilter(&paints);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_VERIFY(!paints.regions.isEmpty());
        // The exposure's paints are dropped so only the move's repaint is read.
        paints.regions.clear();
        left->moveBy(10, 0);
        right->moveBy(-10, 0);
        // Left moves from x 20 to 30 and right from 700 to 690; each square's old and new places
        // together span 50 by 40.
        QTRY_VERIFY(!paints.regions.isEmpty());
        const QRegion repainted = paints.regions.constFirst();
        // One rectangle covering both (20, 20, 50, 40) and (690, 500, 50, 40), not two.
        QCOMPARE(repainted.rectCount(), 1);
        QVERIFY(repainted.contains(QRect(20, 20, 50, 40)));
        QVERIFY(repainted.contains(QRect(690, 500, 50, 40)));
    }

    // --- the chrome drawn together ---

    void chromeSampleRenders()
    {
        const QSizeF size(960, 600);
        QGraphicsScene scene(QRectF(QPointF(), size));
        // Half the scene's size and plain red, so a blurred pixel of it is still red.
        QImage desktop(480, 300, QImage::Format_RGB32);
        desktop.fill(QColor(200, 40, 40));
        const auto chrome = test::addLauncherChrome(scene, size, desktop, 3, 1);
        QVERIFY(chrome.backdrop->isShowingPicture());
        const auto render = [&] {
            QImage image(size.toSize(), QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::black);
            QPainter painter(&image);
            scene.render(&painter);
            return image;
        };
        // The current dot is white.
        const QPointF dot = chrome.pageControl->mapToScene(QPointF(
            pageIndicatorRowStart(chrome.pageControl->size().width(), 3, 8, 10) + 18 + 4, 10));
        // Centre of the second of three dots: row start, plus 18 to the next dot, plus half a dot.
        QCOMPARE(render().pixelColor(dot.toPoint()), QColor(Qt::white));

        FolderContainerViewController overlay(new LaunchpadCollectionView);
        test::showOpenFolder(scene, overlay, size, QStringLiteral("Games"));
        // The overlay is not animating, so the render shows its settled state.
        QVERIFY(!overlay.isAnimating());
        const QImage image = render();
        // The blurred desktop shows beside the panel; the panel darkens it.
        const QColor beside = image.pixelColor(40, 400);
        const QColor inPanel = image.pixelColor(480, 400);
        // (40, 400) is beside the panel and must stay red-dominated; (480, 400), the scene's
        // middle, is inside it and must be more than 40 darker in red.
        QVERIFY(beside.red() > 100 && beside.green() < 60);
        QVERIFY(inPanel.red() < beside.red() - 40);
    }
};

QUILLSPAN_TEST_MAIN(TestWindowChrome)
#include "tst_WindowChrome.moc"
