#pragma once

// The folder-creation square of an item drag. When an application dragged over the root grid has rested on
// another application, a square of glass grows behind that icon (0.5 s), holds (0.5 s) and fades out (0.2 s); then
// the creation's completion runs. A cancel fades a shown square out over 0.1 s from where it stands and raises the
// creation generation: a retry or a completion of an earlier creation does nothing after it, so no folder is made
// once the creation was called off (the pointer left, the drop, the end of the drag).
//
// It owns the pending target and its frame, the square and its display link, and whether a drop may make the
// folder; the drag session that owns it answers through `FolderCreationHost` with the grid in use and the item the
// drag rests on. The frames of the square are plain values in FolderCreationAnimation. Everything runs on the main
// thread; the link's frames reach it through its coalescer.

#include "launcher/FolderCreationAnimation.h"
#include "launcher/MainQueueWork.h"
#include "model/LauchpadItem.h"

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QRectF>

#include <functional>
#include <optional>
#include <vector>

class QGraphicsItem;
class QGraphicsObject;

namespace quill {

class LaunchpadCollectionView;
class LaunchpadItemCell;
struct IndexPath;

class FolderCreationHost {
public:
    virtual ~FolderCreationHost() = default;
    // The grid in use, and the items of the page it shows, one per cell.
    virtual LaunchpadCollectionView* currentCollectionView() = 0;
    virtual const std::vector<LauchpadItem>& itemsShown() const = 0;
    // The item a drag rests on, if any: the square grows behind its cell.
    virtual const LauchpadItem* folderHoverItem() = 0;
};

class FolderCreation : public QObject {
    Q_OBJECT

public:
    explicit FolderCreation(FolderCreationHost& host, QObject* parent = nullptr);
    ~FolderCreation() override;

    // The completion runs once the square has gone, or at once when no square can be shown; never after a cancel.
    void startFolderCreation(const LauchpadItem& target, const LauchpadItem& dragged, std::function<void()> completion);
    void cancelFolderCreation();
    // The tear-down: the creation is called off and a square, fading or not, goes at once.
    void resetFolderCreationState();
    // A folder was made (or refused) from the pending target: the target is forgotten and no drop makes another.
    void forgetPendingTarget();
    // From now until the next creation starts, no completion of a creation may make a folder.
    void suppressFolderOpenAfterCreation() { m_suppressFolderOpenAfterCreation = true; }
    bool isFolderOpenSuppressed() const { return m_suppressFolderOpenAfterCreation; }

    const std::optional<LauchpadItem>& pendingFolderCreationTarget() const { return m_pendingFolderCreationTarget; }
    // The target's icon area in the coordinates of the grid shown.
    const std::optional<QRectF>& pendingFolderCreationTargetFrame() const { return m_pendingFolderCreationTargetFrame; }
    bool isFolderCreationAnimating() const { return m_isFolderCreationAnimating; }
    // The square shown; its opacity is how visibly it shows.
    QGraphicsObject* folderCreationAnimationView() const { return m_folderCreationAnimationView; }
    // The square has begun to grow behind the target: the hover's delay was served.
    bool folderHoverDelaySatisfied() const { return m_folderHoverDelaySatisfied; }
    // A drop makes a folder only while the square visibly shows.
    bool isFolderCreationArmed() const;
    // Whether a point of the grid shown lies in the pending target's frame.
    bool isPointInPendingTargetFrame(QPointF point) const;

private:
    // What a cancel and the tear-down both do once the square is dealt with: the creation is called off (its
    // retry and completion do nothing any more) and its state cleared.
    void clearFolderCreation();
    void retryFolderCreationVisual(const IndexPath& indexPath, std::function<void()> completion, int generation);
    void startFolderCreationVisual(LaunchpadItemCell& cell, std::function<void()> completion);
    void folderCreationVisualShown(QPointer<QGraphicsObject> square, std::function<void()> completion);
    void finishFolderCreationVisual(QPointer<QGraphicsObject> square, std::function<void()> completion);
    void removeFolderCreationVisual(QPointer<QGraphicsObject> square, std::function<void()> completion);
    // Fades a square out from its current opacity over `duration` at its current size and removes it.
    void fadeOutFolderCreationView(QGraphicsObject* square, double duration, std::function<void()> completion);
    // Shows the step's first frame and plays it; without a display link it ends at once.
    void playFolderCreationStep(FolderCreationDisplayLinkAnimation animation);
    // Plays `animation` from its first frame; false (nothing played) when no link can run.
    bool startFolderCreationDisplayLink(FolderCreationDisplayLinkAnimation animation);
    // Stops the link and drops its step without its completion; when finishing, a square that step would have
    // removed goes now, unless it is `view`.
    void stopFolderCreationDisplayLink(bool finishing, QGraphicsObject* view);
    void finishFolderCreationAnimation(FolderCreationDisplayLinkAnimation animation);
    void folderCreationDisplayLinkTick();
    void applyFolderCreationProgress(const FolderCreationDisplayLinkAnimation& animation, double progress);
    // The square behind an icon area of `frame` (in the coordinates of `cell`), below everything the cell shows.
    static QGraphicsObject* makeFolderCreationView(const QRectF& frame, QGraphicsItem* cell);
    static void setCreationVisualScale(QGraphicsObject* view, qreal scale);
    static qreal currentCreationVisualScale(QGraphicsObject* view);

    static constexpr double folderCreationAnimationDuration = 0.5;
    static constexpr double folderCreationHoldDuration = 0.5;
    static constexpr double folderCreationFadeOutDuration = 0.2;
    static constexpr double folderCreationCancelFadeOutDuration = 0.1;
    static constexpr double folderCreationRetryDelay = 0.1;

    FolderCreationHost& m_host;
    std::optional<LauchpadItem> m_pendingFolderCreationTarget;
    std::optional<QRectF> m_pendingFolderCreationTargetFrame;
    bool m_isFolderCreationAnimating = false;
    bool m_folderHoverDelaySatisfied = false;
    bool m_suppressFolderOpenAfterCreation = false;
    QPointer<QGraphicsObject> m_folderCreationAnimationView;
    DispatchWorkItemPtr m_folderCreationWorkItem;
    AnimationLink m_folderCreationDisplayLink{this};
    std::optional<FolderCreationDisplayLinkAnimation> m_folderCreationDisplayLinkAnimation;
    int m_folderCreationDisplayLinkAnimationID = 0;
    // Raised by every cancel and tear-down.
    int m_folderCreationGeneration = 0;
};

} // namespace quill
