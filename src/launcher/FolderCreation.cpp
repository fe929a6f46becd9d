// The folder-creation square: the glass that grows behind an application a dragged application rests on, holds,
// and fades out before the creation's completion runs; the short fade of a cancel; the tear-down when the launcher
// goes away. Every step runs on the main thread; the display link's frames reach it through its coalescer.

#include "launcher/FolderCreation.h"

#include "launcher/PageModel.h"
#include "platform/Dispatch.h"
#include "views/FolderCreationSquare.h"
#include "views/LaunchpadCollectionView.h"
#include "views/LaunchpadItemCell.h"

#include <algorithm>

namespace quill {

namespace {

// Takes a square out of the cell it stands in.
void removeSquare(QGraphicsObject* square)
{
    // Deleting a graphics item also takes it out of its parent cell and its scene. A null pointer,
    // as from a QPointer whose square is already gone, makes this do nothing.
    delete square;
}

} // namespace

FolderCreation::FolderCreation(FolderCreationHost& host, QObject* parent) : QObject(parent), m_host(host) {}

FolderCreation::~FolderCreation() = default;

void FolderCreation::startFolderCreation(const LauchpadItem& target, const LauchpadItem&,
                                                  std::function<void()> completion)
{
    // The cancel comes first: it raises the generation, so the completion of an earlier creation
    // no longer runs, and it fades out any earlier square.
    cancelFolderCreation();
    m_pendingFolderCreationTarget = target;

    // The completion belongs to this creation: once a cancel has called it off, it does nothing.
    QPointer<FolderCreation> weak(this);
    // The generation is read after that cancel, so only a later clear stops this completion. For
    // example, if it reads 4 here, a later cancel makes it 5 and `guarded` does nothing.
    const int generation = m_folderCreationGeneration;
    auto guarded = [weak, generation, completion = std::move(completion)] {
        if (weak && weak->m_folderCreationGeneration == generation && completion)
            completion();
    };

    std::optional<int> index;
    // The square goes behind the host's hovered item, located among the items shown. If there is
    // no hovered item or it is not shown, the target is dropped and the completion runs at once,
    // with no square.
    if (const LauchpadItem* hovered = m_host.folderHoverItem()) {
        if (const int at = indexOfItem(m_host.itemsShown(), hovered->id()); at >= 0)
            index = at;
    }
    if (!index) {
        m_pendingFolderCreationTarget.reset();
        guarded();
        return;
    }
    LaunchpadCollectionView* grid = m_host.currentCollectionView();
    const IndexPath indexPath{0, *index};
    // When the cell is on screen the square starts now. Otherwise the item is reloaded, if its
    // index is within the grid, and the cell is looked for again after a short delay.
    if (auto* cell = dynamic_cast<LaunchpadItemCell*>(grid->cellForItem(indexPath))) {
        startFolderCreationVisual(*cell, std::move(guarded));
        return;
    }
    if (*index < grid->numberOfItems(0))
        grid->reloadItems({indexPath});
    DispatchQueue::main().asyncAfter(folderCreationRetryDelay,
                                     [weak, indexPath, generation, guarded = std::move(guarded)]() mutable {
        if (weak)
            weak->retryFolderCreationVisual(indexPath, std::move(guarded), generation);
    });
}

void FolderCreation::retryFolderCreationVisual(const IndexPath& indexPath, std::function<void()> completion,
                                                        int generation)
{
    // A creation called off while the retry waited stays off: no square, no folder.
    if (generation != m_folderCreationGeneration)
        return;
    if (auto* cell = dynamic_cast<LaunchpadItemCell*>(m_host.currentCollectionView()->cellForItem(indexPath))) {
        startFolderCreationVisual(*cell, std::move(completion));
        return;
    }
    // If the cell is still missing, this ends as when no item was found: the target is dropped and
    // the completion runs at once.
    m_pendingFolderCreationTarget.reset();
    if (completion)
        completion();
}

void FolderCreation::startFolderCreationVisual(LaunchpadItemCell& cell, std::function<void()> completion)
{
    const IconAreaItem* area = cell.visibleIconArea();
    // This is the icon area in the cell's coordinates, where the square is drawn. The copy mapped
    // to the grid below is what drop points are tested against.
    const QRectF frame = area->mapRectToParent(area->bounds());
    QGraphicsObject* square = makeFolderCreationView(frame, &cell);
    m_folderCreationAnimationView = square;
    m_isFolderCreationAnimating = true;
    m_pendingFolderCreationTargetFrame = cell.mapRectToItem(m_host.currentCollectionView(), frame);
    // This is one of the conditions `isFolderCreationArmed` requires.
    m_folderHoverDelaySatisfied = true;

    // The square starts invisible at half size.
    square->setOpacity(0);
    setCreationVisualScale(square, 0.5);

    QPointer<FolderCreation> weak(this);
    QPointer<QGraphicsObject> weakSquare(square);
    auto shown = [weak, weakSquare, completion = std::move(completion)] {
        if (weak)
            weak->folderCreationVisualShown(weakSquare, completion);
        else
            removeSquare(weakSquare);
    };
    // The new id makes any step still in flight stale. This step runs to full opacity and full
    // scale over the creation duration, keeps the square at the end, and has no start time until
    // its first frame.
    playFolderCreationStep({++m_folderCreationDisplayLinkAnimationID, square, clampedCreationAlpha(square->opacity()),
                            1, currentCreationVisualScale(square), 1, folderCreationAnimationDuration, false,
                            std::nullopt, std::move(shown)});
}

void FolderCreation::folderCreationVisualShown(QPointer<QGraphicsObject> square,
                                                        std::function<void()> completion)
{
    // If the square is gone, the creation was cancelled, or another square has taken its place,
    // this square is removed and the completion is dropped.
    if (!square || !m_isFolderCreationAnimating || square != m_folderCreationAnimationView) {
        removeSquare(square);
        return;
    }
    auto holdEnd = [this, square, completion = std::move(completion)] {
        finishFolderCreationVisual(square, completion);
    };
    // The square holds at full size. The work item is kept in `m_folderCreationWorkItem`, so a
    // clear cancels the hold.
    scheduleWorkItem(*this, m_folderCreationWorkItem, folderCreationHoldDuration, std::move(holdEnd));
}

void FolderCreation::finishFolderCreationVisual(QPointer<QGraphicsObject> square,
                                                         std::function<void()> completion)
{
    if (!square || !m_isFolderCreationAnimating || square != m_folderCreationAnimationView) {
        removeSquare(square);
        return;
    }
    // The hold is over, so its work item is dropped. The fade out follows, and the completion runs
    // only after the square is removed.
    m_folderCreationWorkItem.reset();
    QPointer<FolderCreation> weak(this);
    auto removal = [weak, square, completion = std::move(completion)] {
        if (weak)
            weak->removeFolderCreationVisual(square, completion);
        else
            removeSquare(square);
    };
    fadeOutFolderCreationView(square, folderCreationFadeOutDuration, std::move(removal));
}

void FolderCreation::removeFolderCreationVisual(QPointer<QGraphicsObject> square,
                                                         std::function<void()> completion)
{
    removeSquare(square);
    if (m_folderCreationAnimationView == square)
        m_folderCreationAnimationView = nullptr;
    // This is cleared before the completion runs, so whatever the completion calls finds no
    // creation animating.
    m_isFolderCreationAnimating = false;
    if (completion)
        completion();
}

void FolderCreation::cancelFolderCreation()
{
    clearFolderCreation();
    // The square is taken from the creation and fades out over the shorter cancel duration. It is
    // removed at the end, with no completion.
    if (QPointer<QGraphicsObject> square = std::exchange(m_folderCreationAnimationView, nullptr))
        fadeOutFolderCreationView(square, folderCreationCancelFadeOutDuration, {});
}

void FolderCreation::resetFolderCreationState()
{
    clearFolderCreation();
    // Stopping with `finishing` set and no view exempt also removes a cancelled square still
    // fading. The current square is then deleted at once.
    stopFolderCreationDisplayLink(true, nullptr);
    removeSquare(std::exchange(m_folderCreationAnimationView, nullptr));
}

void FolderCreation::clearFolderCreation()
{
    // Raising the generation turns every guarded completion and waiting retry of the creation into
    // a no-op.
    ++m_folderCreationGeneration;
    if (auto item = std::exchange(m_folderCreationWorkItem, nullptr))
        item->cancel();
    m_isFolderCreationAnimating = false;
    m_pendingFolderCreationTarget.reset();
    m_pendingFolderCreationTargetFrame.reset();
    m_folderHoverDelaySatisfied = false;
    m_suppressFolderOpenAfterCreation = false;
}

void FolderCreation::forgetPendingTarget()
{
    // Unlike a clear, this leaves the generation, the hold and the square running, so the square
    // still fades out as planned.
    m_pendingFolderCreationTarget.reset();
    m_pendingFolderCreationTargetFrame.reset();
    m_folderHoverDelaySatisfied = false;
}

bool FolderCreation::isFolderCreationArmed() const
{
    // A cancelled square no longer counts, since the view is cleared on cancel. A square that has
    // only just started growing from opacity 0 counts only once it passes 0.05.
    return m_pendingFolderCreationTarget && m_folderHoverDelaySatisfied && m_folderCreationAnimationView
        && m_folderCreationAnimationView->opacity() > 0.05;
}

bool FolderCreation::isPointInPendingTargetFrame(QPointF point) const
{
    return m_pendingFolderCreationTargetFrame && m_pendingFolderCreationTargetFrame->contains(point);
}

void FolderCreation::fadeOutFolderCreationView(QGraphicsObject* square, double duration,
                                                        std::function<void()> completion)
{
    // From what it shows now to nothing, at the size it has now; the square goes at the end.
    const qreal scale = currentCreationVisualScale(square);
    playFolderCreationStep({++m_folderCreationDisplayLinkAnimationID, square, clampedCreationAlpha(square->opacity()),
                            0, scale, scale, duration, true, std::nullopt, std::move(completion)});
}

// ---- The display link ----

void FolderCreation::playFolderCreationStep(FolderCreationDisplayLinkAnimation animation)
{
    // The start state is applied at once, so the square never shows its old look before the first
    // frame. If the link cannot start, the step jumps to its end and its completion runs.
    applyFolderCreationProgress(animation, 0);
    if (!startFolderCreationDisplayLink(animation))
        finishFolderCreationAnimation(std::move(animation));
}

bool FolderCreation::startFolderCreationDisplayLink(FolderCreationDisplayLinkAnimation animation)
{
    // Only one step plays at a time. The previous one is stopped, and its square is removed if it
    // was a cancelled square fading out that is not the square of the new step.
    stopFolderCreationDisplayLink(true, animation.view);
    m_folderCreationDisplayLinkAnimation = std::move(animation);
    if (m_folderCreationDisplayLink.start([this](const DisplayLinkOutputTime&) { folderCreationDisplayLinkTick(); }))
        return true;
    m_folderCreationDisplayLinkAnimation.reset();
    return false;
}

void FolderCreation::stopFolderCreationDisplayLink(bool finishing, QGraphicsObject* view)
{
    const auto animation = std::exchange(m_folderCreationDisplayLinkAnimation, std::nullopt);
    m_folderCreationDisplayLink.stop();
    // A cancelled square still fading goes at once when the next step starts.
    if (finishing && animation && animation->removeOnCompletion && animation->view && animation->view != view)
        removeSquare(animation->view);
}

void FolderCreation::folderCreationDisplayLinkTick()
{
    // Frames that arrive after a stop do nothing.
    if (!m_folderCreationDisplayLink.exists() || !m_folderCreationDisplayLinkAnimation)
        return;
    FolderCreationDisplayLinkAnimation& animation = *m_folderCreationDisplayLinkAnimation;
    // A step replaced by a newer id stops without applying its end or running its completion.
    if (animation.animationID != m_folderCreationDisplayLinkAnimationID) {
        stopFolderCreationDisplayLink(false, nullptr);
        return;
    }
    // If the square is gone, the step finishes at once and its completion still runs.
    if (!animation.view) {
        finishFolderCreationAnimation(animation);
        return;
    }
    const double now = mediaTime();
    // Timing starts at the first frame, so the wait for the link's first tick does not shorten the
    // step. For example, 0.05 s into a 0.2 s step the progress is 0.25.
    if (!animation.startTime)
        animation.startTime = now;
    const double progress =
        animation.duration > 0 ? std::clamp((now - *animation.startTime) / animation.duration, 0.0, 1.0) : 1.0;
    applyFolderCreationProgress(animation, progress);
    if (progress >= 1)
        finishFolderCreationAnimation(animation);
}

void FolderCreation::finishFolderCreationAnimation(FolderCreationDisplayLinkAnimation animation)
{
    // The animation arrives by value, so it outlives this stop clearing the stored copy. The
    // completion it runs may also start a new step.
    stopFolderCreationDisplayLink(false, nullptr);
    // A step replaced meanwhile neither lands nor completes.
    if (animation.animationID != m_folderCreationDisplayLinkAnimationID)
        return;
    applyFolderCreationProgress(animation, 1);
    if (animation.removeOnCompletion)
        removeSquare(animation.view);
    if (animation.completion)
        animation.completion();
}

void FolderCreation::applyFolderCreationProgress(const FolderCreationDisplayLinkAnimation& animation,
                                                          double progress)
{
    if (!animation.view)
        return;
    const FolderCreationAppearance shown = folderCreationAppearance(animation, progress);
    animation.view->setOpacity(shown.alpha);
    setCreationVisualScale(animation.view, shown.scale);
}

// ---- The square ----

QGraphicsObject* FolderCreation::makeFolderCreationView(const QRectF& frame, QGraphicsItem* cell)
{
    auto* square = new FolderCreationSquare(frame, cell);
    // Behind the icon, its title and everything else the cell shows.
    const QList<QGraphicsItem*> children = cell->childItems();
    // The square is stacked before the first other child of the cell, so it is drawn under every
    // other child.
    for (QGraphicsItem* child : children)
        if (child != square) {
            square->stackBefore(child);
            break;
        }
    return square;
}

void FolderCreation::setCreationVisualScale(QGraphicsObject* view, qreal scale)
{
    // Views other than the square take no scale here, and `currentCreationVisualScale` reports 1
    // for them.
    if (auto* square = qobject_cast<FolderCreationSquare*>(view))
        square->setContentScale(scale);
}

qreal FolderCreation::currentCreationVisualScale(QGraphicsObject* view)
{
    const auto* square = qobject_cast<const FolderCreationSquare*>(view);
    return square ? square->contentScale() : 1;
}

} // namespace quill
