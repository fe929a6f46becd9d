#pragma once

// Page motion: everything that moves the grid between pages. It owns who moves the grid (a settling transition,
// a hand, nobody), the sliding page change with its pictures of the old page, the live offset that follows a
// hand with its rubber band, the spring-back to rest, and the sources of hand paging: the scroll wheel (one page
// per wheel gesture), trackpad scrolls, drags on the empty area and the two-finger swipe. The launcher it moves
// answers through `PageMotionHost`: which grid is in use, which pages, and how to show one.
//
//   PageMotion.cpp        the page change, its transition, the live offset and the spring-back
//   PageMotion_Input.cpp  the wheel, trackpad scrolls, empty-area drags and the two-finger swipe
//
// The rules on plain values live in PageTransition and PagingGestures. Everything runs on the main thread.

#include "launcher/MainQueueWork.h"
#include "launcher/PageTransition.h"
#include "launcher/PagingGestures.h"

#include <QObject>
#include <QPointer>

#include <memory>
#include <optional>

class QGraphicsObject;
class QGraphicsSceneWheelEvent;

namespace quill {

class LaunchpadCollectionView;
class SwipeSource;

class PageMotionHost {
public:
    virtual ~PageMotionHost() = default;
    // The grid in use (the open folder's or the main one) and the layer a hand moves: the folder grid, or the
    // main grid's container.
    virtual LaunchpadCollectionView* currentCollectionView() = 0;
    virtual QGraphicsObject* interactiveLayer() = 0;
    // The pages in use (the search's, the open folder's or the root pages) and the index shown among them.
    virtual int pageCountForMode() = 0;
    virtual int currentPageIndexForMode() = 0;
    virtual void setCurrentPageIndexForMode(int index) = 0;
    // Takes the items of the page in use and the page dots up, without drawing the grid.
    virtual void takeUpCurrentPage() = 0;
    virtual bool isSearchActive() = 0;
    virtual void warmPageIcons(int index, bool highPriority) = 0;
    // While an item drag runs: takes the drop placeholders out of the page shown.
    virtual void clearDragPlaceholders() = 0;
    // Configures the visible cells of the grid in use again, keeping the selection.
    virtual void refreshVisibleCells() = 0;
    virtual bool isDraggingItem() const = 0;
    virtual bool isViewLoaded() const = 0;
    virtual bool isViewOnScreen() const = 0;
    // The page-gesture threshold setting, guarded.
    virtual double pageGestureThreshold() const = 0;
    // The grid may have come to rest: held-back work can run once nothing moves it.
    virtual void pageMotionMayHaveSettled() = 0;
};

class PageMotion : public QObject {
    Q_OBJECT

public:
    // `swipeSource`: where two-finger swipes come from (null: the touchpad's swipe detector, made on first use).
    PageMotion(PageMotionHost& host, std::shared_ptr<SwipeSource> swipeSource, QObject* parent = nullptr);
    ~PageMotion() override;

    static constexpr double pageTransitionMaxDuration = 0.8;

    // Who moves the grid now.
    const PageTransitionState& pageTransitionState() const { return m_pageTransitionState; }
    // True while anything of page motion moves or holds the grid.
    bool isMoving() const;
    // How many page transitions have begun.
    int pageTransitionCount() const { return m_pageTransitionID; }

    // ---- The page change ----

    // The next- and previous-page commands: nothing during a search, at the ends, or while a page settles.
    void changePage(int delta);
    // The page change every paging source uses: slides to `index` from `startOffset` (where a gesture left the
    // grid) over `duration` seconds. False when refused: not a valid other page, or a transition still settling.
    bool performPageChange(int index, int direction, qreal startOffset, double duration);
    // Claims the grid for a page transition; none while one is settling.
    std::optional<int> beginPageTransition();
    // Slides the page in use in (it must be taken up already) with the old page's pictures leaving.
    void animatePageTransition(int transitionID, int direction, qreal startOffset, double duration);
    // The sliding transition's length, while one runs.
    std::optional<double> runningTransitionDuration() const;
    bool isPageTransitionLinkRunning() const { return m_pageTransitionLink.exists(); }
    // Ends a hand gesture's hold on the grid (a settling transition is left alone).
    void settlePagingState();
    // Before the launcher leaves the screen: a running transition ends at its last frame, swipes stop, a hand's
    // hold whose end never came is dropped and the grid is put at rest.
    void stopForHiding();
    // A transition in the state a test needs, so that a running slide no longer owns the grid.
    void setPageTransitionStateForTesting(PageTransitionState state) { m_pageTransitionState = state; }

    // ---- The hand ----

    qreal currentInteractiveOffsetX();
    // The live offset, and the offset it is drawing towards.
    qreal liveSwipeOffsetX() const { return m_liveSwipeOffsetX; }
    qreal liveSwipeTargetOffsetX() const { return m_liveSwipeTargetOffsetX; }
    // How far the trackpad scroll in progress has moved.
    qreal accumulatedScrollDeltaX() const { return m_accumulatedScrollDeltaX; }
    // Lets the grid follow a hand that moved `dx` points (positive to the right).
    void updateLiveSwipeOffset(qreal dx);
    // Stops both hand-driven animations and puts the grid at rest at once.
    void resetLiveSwipe();
    // Springs the grid back to rest after a gesture that moved `distance` points without changing the page.
    void animateSwipeCancel(qreal distance);
    bool isSpringingBack() const { return m_activeSwipeCancelAnimationID.has_value(); }
    bool isSwipeCancelLinkRunning() const { return m_swipeCancelLink.exists(); }

    // A scroll event on the launcher; false when paging does not take it (it goes on to whatever is behind).
    bool scrollWheel(QGraphicsSceneWheelEvent* event);
    bool handleScrollWheel(const ScrollWheelEvent& event);
    void emptyAreaDragBegan();
    void emptyAreaDragChanged(qreal deltaX);
    void emptyAreaDragEnded(qreal deltaX);

    // Two-finger swipes: tracking runs while the view is on screen.
    void startSwipeDetector();
    void stopSwipeDetector();
    bool isSwipeDetectorRunning() const { return m_isSwipeDetectorRunning; }
    void handleSwipeUpdate(const SwipeUpdate& update);

private:
    struct PageTransitionAnimation {
        int transitionID = 0;
        QPointer<QGraphicsObject> newPageLayer;
        // The old page's pictures, above the grid.
        QPointer<QGraphicsObject> snapshotContainer;
        PageSlide slide;
        double duration = 0;
        std::optional<double> startTime;
    };
    struct SwipeCancelAnimation {
        int animationID = 0;
        QPointer<QGraphicsObject> layer;
        qreal startX = 0;
        qreal endX = 0;
        double duration = 0;
        std::optional<double> startTime;
    };

    std::optional<PageTarget> pageTargetForDelta(qreal delta);
    void reloadPageWithoutTransition(int transitionID);
    bool startPageTransitionDisplayLink(const PageTransitionAnimation& record);
    void pageTransitionDisplayLinkTick();
    void finishPageTransition(const PageTransitionAnimation& record);
    // Ends a running page transition at its last frame, or stops its link.
    void finishOrStopPageTransition();
    void stopPageTransitionDisplayLink();
    bool startLiveSwipeDisplayLink();
    void liveSwipeDisplayLinkTick(double frameDuration);
    bool startSwipeCancelDisplayLink(const SwipeCancelAnimation& record);
    void swipeCancelDisplayLinkTick();
    void finishSwipeCancel(const SwipeCancelAnimation& record);
    void stopSwipeCancelDisplayLink();
    // Puts the live offset and its target at rest (the grid is not moved).
    void clearLiveOffset();

    bool changePageByGesture(std::optional<PageTarget> target, qreal springBackDistance, double duration);
    void handleMouseWheelPaging(const ScrollWheelEvent& event);
    void handleTrackpadScroll(const ScrollWheelEvent& event);
    void commitSwipeIfThresholdReached();
    void endTrackpadScrollGesture();
    void handleSwipeEnded(const SwipeUpdate& update);
    qreal swipeTranslationToOffset(double translation);

    PageMotionHost& m_host;

    PageTransitionState m_pageTransitionState;
    int m_pageTransitionID = 0;
    AnimationLink m_pageTransitionLink{this};
    std::optional<PageTransitionAnimation> m_pageTransitionAnimation;

    AnimationLink m_liveSwipeLink{this};
    qreal m_liveSwipeOffsetX = 0;
    qreal m_liveSwipeTargetOffsetX = 0;
    static constexpr qreal liveSwipeDisplayLinkStopEpsilon = 0.1;

    AnimationLink m_swipeCancelLink{this};
    std::optional<SwipeCancelAnimation> m_swipeCancelAnimation;
    int m_swipeCancelAnimationID = 0;
    std::optional<int> m_activeSwipeCancelAnimationID;

    qreal m_accumulatedScrollDeltaX = 0;
    bool m_hasTriggeredSwipeInGesture = false;
    MouseWheelGate m_mouseWheelGate;
    DispatchWorkItemPtr m_mouseWheelResetWorkItem;
    bool m_hasTriggeredEmptyAreaDrag = false;

    std::shared_ptr<SwipeSource> m_swipeSource;
    bool m_isSwipeDetectorRunning = false;
    std::optional<SwipeUpdate> m_swipeGestureStartUpdate;
    std::optional<SwipeUpdate> m_swipeGestureLastChangedUpdate;
};

} // namespace quill
