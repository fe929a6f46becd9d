// The folder-creation square: the glass that grows behind an application a dragged application rests on, holds,
// and fades out before the creation's completion runs; the short fade of a cancel; the tear-down when the launcher
// goes away. Every step runs on the main thread; the display link's frames reach it through its coalescer.

#include "launcher/LaunchpadViewController.h"

#include "views/FolderCreationSquare.h"
#include "views/LaunchpadItemCell.h"

#include <algorithm>

namespace quill {

namespace {

// Takes a square out of the cell it stands in.
void removeSquare(QGraphicsObject* square)
{
    delete square;
}

} // namespace

void LaunchpadViewController::startFolderCreation(const LauchpadItem& target, const LauchpadItem&,
                                                  std::function<void()> completion)
{
    // Cancelling first bumps folderCreationGeneration, so the generation read below belongs to
    // this creation alone; a square still shown from an earlier creation fades out as a cancel.
    cancelFolderCreation();
    pendingFolderCreationTarget = target;

    // The completion belongs to this creation: once a cancel has called it off, it does nothing.
    QPointer<LaunchpadViewController> weak(this);
    const int generation = folderCreationGeneration;
    // The wrapper runs the completion only while the controller lives and no later cancel or reset
    // has bumped the generation; every path below, including the retry, calls this wrapper rather
    // than the raw completion.
    auto guarded = [weak, generation, completion = std::move(completion)] {
        if (weak && weak->folderCreationGeneration == generation && completion)
            completion();
    };

    std::optional<int> index;
    if (hoveringFolderItem) {
        if (const int at = indexOfItem(filteredItems, hoveringFolderItem->id()); at >= 0)
            index = at;
    }
    // No hovered item, or one no longer among filteredItems: the creation ends at once with no
    // square, and the completion still runs because the generation has not moved since it was
    // read.
    if (!index) {
        pendingFolderCreationTarget.reset();
        guarded();
        return;
    }
    LaunchpadCollectionView* grid = currentCollectionView();
    const IndexPath indexPath{0, *index};
    if (auto* cell = dynamic_cast<LaunchpadItemCell*>(grid->cellForItem(indexPath))) {
        startFolderCreationVisual(*cell, std::move(guarded));
        return;
    }
    // The cell is not loaded yet; reloading an index the grid holds lets a cell exist by the time
    // the retry runs, and an index past the end skips the reload and relies on the retry alone.
    if (*index < grid->numberOfItems(0))
        grid->reloadItems({indexPath});
    DispatchQueue::main().asyncAfter(folderCreationRetryDelay,
                                     [weak, indexPath, generation, guarded = std::move(guarded)]() mutable {
        if (weak)
            weak->retryFolderCreationVisual(indexPath, std::move(guarded), generation);
    });
}

void LaunchpadViewController::retryFolderCreationVisual(const IndexPath& indexPath, std::function<void()> completion,
                                                        int generation)
{
    // A creation called off while the retry waited stays off: no square, no folder.
    if (generation != folderCreationGeneration)
        return;
    // One retry only: a cell still missing ends the creation without a square, and the completion
    // runs through the generation check it carries.
    if (auto* cell = dynamic_cast<LaunchpadItemCell*>(currentCollectionView()->cellForItem(indexPath))) {
        startFolderCreationVisual(*cell, std::move(completion));
        return;
    }
    pendingFolderCreationTarget.reset();
    if (completion)
        completion();
}

void LaunchpadViewController::startFolderCreationVisual(LaunchpadItemCell& cell, std::function<void()> completion)
{
    const IconAreaItem* area = cell.visibleIconArea();
    // The frame is in the cell's coordinates, where the square is drawn; the copy mapped into the
    // grid below is what isPointInPendingTargetFrame can test pointer positions against.
    const QRectF frame = area->mapRectToParent(area->bounds());
    QGraphicsObject* square = makeFolderCreationView(frame, &cell);
    folderCreationAnimationView = square;
    isFolderCreationAnimating = true;
    pendingFolderCreationTargetFrame = cell.mapRectToItem(currentCollectionView(), frame);
    folderHoverDelaySatisfied = true;

    // The square starts invisible at half size and grows to full opacity and scale 1, so a fade-in
    // over folderCreationAnimationDuration goes from alpha 0 and scale 0.5 to 1 and 1.
    square->setOpacity(0);
    setCreationVisualScale(square, 0.5);

    QPointer<LaunchpadViewController> weak(this);
    QPointer<QGraphicsObject> weakSquare(square);
    // If the controller is gone when the fade-in ends, the square is deleted here, since nothing
    // else would remove it.
    auto shown = [weak, weakSquare, completion = std::move(completion)] {
        if (weak)
            weak->folderCreationVisualShown(weakSquare, completion);
        else
            removeSquare(weakSquare);
    };
    playFolderCreationStep({++folderCreationDisplayLinkAnimationID, square, clampedCreationAlpha(square->opacity()),
                            1, currentCreationVisualScale(square), 1, folderCreationAnimationDuration, false,
                            std::nullopt, std::move(shown)});
}

void LaunchpadViewController::folderCreationVisualShown(QPointer<QGraphicsObject> square,
                                                        std::function<void()> completion)
{
    // The square may have been deleted, or replaced or cancelled during the fade-in; a stale
    // square goes, and its completion is dropped.
    if (!square || !isFolderCreationAnimating || square != folderCreationAnimationView) {
        removeSquare(square);
        return;
    }
    auto holdEnd = [this, square, completion = std::move(completion)] {
        finishFolderCreationVisual(square, completion);
    };
    // The hold ends through folderCreationWorkItem, which clearFolderCreation cancels, so a cancel
    // during the hold stops the fade-out and the completion.
    scheduleWorkItem(folderCreationWorkItem, folderCreationHoldDuration, std::move(holdEnd));
}

void LaunchpadViewController::finishFolderCreationVisual(QPointer<QGraphicsObject> square,
                                                         std::function<void()> completion)
{
    // The same check as when shown, because a cancel or a newer creation may have come during the
    // hold.
    if (!square || !isFolderCreationAnimating || square != folderCreationAnimationView) {
        removeSquare(square);
        return;
    }
    folderCreationWorkItem.reset();
    QPointer<LaunchpadViewController> weak(this);
    auto removal = [weak, square, completion = std::move(completion)] {
        if (weak)
            weak->removeFolderCreationVisual(square, completion);
        else
            removeSquare(square);
    };
    // This fade has removeOnCompletion set, so the square is already deleted when the removal
    // lambda runs.
    fadeOutFolderCreationView(square, folderCreationFadeOutDuration, std::move(removal));
}

void LaunchpadViewController::removeFolderCreationVisual(QPointer<QGraphicsObject> square,
                                                         std::function<void()> completion)
{
    // Reached from the fade-out, the QPointer is null by now and this delete does nothing; the
    // creation state is cleared before the completion, which may start another creation.
    removeSquare(square);
    if (folderCreationAnimationView == square)
        folderCreationAnimationView = nullptr;
    isFolderCreationAnimating = false;
    if (completion)
        completion();
}

void LaunchpadViewController::cancelFolderCreation()
{
    clearFolderCreation();
    // No completion: the generation bump in clearFolderCreation already stops any guarded
    // completion, and the fade deletes the square at its end.
    if (QPointer<QGraphicsObject> square = std::exchange(folderCreationAnimationView, nullptr))
        fadeOutFolderCreationView(square, folderCreationCancelFadeOutDuration, {});
}

void LaunchpadViewController::resetFolderCreationState()
{
    clearFolderCreation();
    // Passing no view with finishing set deletes any square still in a removal fade; the current
    // square is then deleted at once rather than faded.
    stopFolderCreationDisplayLink(true, nullptr);
    removeSquare(std::exchange(folderCreationAnimationView, nullptr));
}

void LaunchpadViewController::clearFolderCreation()
{
    // Each bump makes every guarded completion and pending retry of an earlier creation do
    // nothing.
    ++folderCreationGeneration;
    if (auto item = std::exchange(folderCreationWorkItem, nullptr))
        item->cancel();
    isFolderCreationAnimating = false;
    pendingFolderCreationTarget.reset();
    pendingFolderCreationTargetFrame.reset();
    folderHoverDelaySatisfied = false;
    suppressFolderOpenAfterCreation = false;
}

void LaunchpadViewController::fadeOutFolderCreationView(QGraphicsObject* square, double duration,
                                                        std::function<void()> completion)
{
    // From what it shows now to nothing, at the size it has now; the square goes at the end.
    const qreal scale = currentCreationVisualScale(square);
    // Alpha goes from the clamped current opacity to 0 while the scale holds, so a cancel midway
    // through the fade-in fades from wherever it stands.
    playFolderCreationStep({++folderCreationDisplayLinkAnimationID, square, clampedCreationAlpha(square->opacity()), 0,
                            scale, scale, duration, true, std::nullopt, std::move(completion)});
}

// ---- The display link ----

void LaunchpadViewController::playFolderCreationStep(FolderCreationDisplayLinkAnimation animation)
{
    // Progress 0 is applied before the link starts, so the start values show even before the first
    // frame; a link that fails to start jumps straight to the end values and the completion.
    applyFolderCreationProgress(animation, 0);
    if (!startFolderCreationDisplayLink(animation))
        finishFolderCreationAnimation(std::move(animation));
}

bool LaunchpadViewController::startFolderCreationDisplayLink(FolderCreationDisplayLinkAnimation animation)
{
    // A fade with removal still running on another square is deleted now, because its completion
    // is never called once a step replaces it; a step on the same square keeps it.
    stopFolderCreationDisplayLink(true, animation.view);
    folderCreationDisplayLinkAnimation = std::move(animation);
    if (folderCreationDisplayLink.start([this](const DisplayLinkOutputTime&) { folderCreationDisplayLinkTick(); }))
        return true;
    folderCreationDisplayLinkAnimation.reset();
    return false;
}

void LaunchpadViewController::stopFolderCreationDisplayLink(bool finishing, QGraphicsObject* view)
{
    const auto animation = std::exchange(folderCreationDisplayLinkAnimation, std::nullopt);
    folderCreationDisplayLink.stop();
    // A cancelled square still fading goes at once when the next step starts.
    if (finishing && animation && animation->removeOnCompletion && animation->view && animation->view != view)
        removeSquare(animation->view);
}

void LaunchpadViewController::folderCreationDisplayLinkTick()
{
    if (!folderCreationDisplayLink.exists() || !folderCreationDisplayLinkAnimation)
        return;
    FolderCreationDisplayLinkAnimation& animation = *folderCreationDisplayLinkAnimation;
    // A step whose ID is no longer the newest has been replaced, so its frames stop without
    // finishing it.
    if (animation.animationID != folderCreationDisplayLinkAnimationID) {
        stopFolderCreationDisplayLink(false, nullptr);
        return;
    }
    if (!animation.view) {
        finishFolderCreationAnimation(animation);
        return;
    }
    const double now = mediaTime();
    // Time counts from the first frame, not from the start call; with duration 0.25 and 0.1 s
    // since that frame, progress is 0.4, and a zero duration finishes at once.
    if (!animation.startTime)
        animation.startTime = now;
    const double progress =
        animation.duration > 0 ? std::clamp((now - *animation.startTime) / animation.duration, 0.0, 1.0) : 1.0;
    applyFolderCreationProgress(animation, progress);
    if (progress >= 1)
        finishFolderCreationAnimation(animation);
}

// The animation is taken by value, so a reference into folderCreationDisplayLinkAnimation is
// copied before the stop below empties it.
void LaunchpadViewController::finishFolderCreationAnimation(FolderCreationDisplayLinkAnimation animation)
{
    stopFolderCreationDisplayLink(false, nullptr);
    if (animation.animationID != folderCreationDisplayLinkAnimationID)
        return;
    applyFolderCreationProgress(animation, 1);
    // The square is deleted before the completion, so a completion can start a new step without
    // meeting it.
    if (animation.removeOnCompletion)
        removeSquare(animation.view);
    if (animation.completion)
        animation.completion();
}

void LaunchpadViewController::applyFolderCreationProgress(const FolderCreationDisplayLinkAnimation& animation,
                                                          double progress)
{
    if (!animation.view)
        return;
    const FolderCreationAppearance shown = folderCreationAppearance(animation, progress);
    animation.view->setOpacity(shown.alpha);
    setCreationVisualScale(animation.view, shown.scale);
}

// ---- The square ----

QGraphicsObject* LaunchpadViewController::makeFolderCreationView(const QRectF& frame, QGraphicsItem* cell)
{
    // The loop skips the square and stacks it before the first other child, putting it behind the
    // cell's content; a cell with no other children leaves the order as it is.
    auto* square = new FolderCreationSquare(frame, cell);
    // Behind the icon, its title and everything else the cell shows.
    const QList<QGraphicsItem*> children = cell->childItems();
    for (QGraphicsItem* child : children)
        if (child != square) {
            square->stackBefore(child);
            break;
        }
    return square;
}

void LaunchpadViewController::setCreationVisualScale(QGraphicsObject* view, qreal scale)
{
    // Only a FolderCreationSquare has a content scale: other views ignore the setter and read as
    // scale 1.
    if (auto* square = qobject_cast<FolderCreationSquare*>(view))
        square->setContentScale(scale);
}

qreal LaunchpadViewController::currentCreationVisualScale(QGraphicsObject* view)
{
    const auto* square = qobject_cast<const FolderCreationSquare*>(view);
    return square ? square->contentScale() : 1;
}

} // namespace quill
