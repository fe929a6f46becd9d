#pragma once

// The glide of a live reorder: the icons that a reorder step moved start drawn where they were and glide to their
// new places over 0.18 s, on a display link. It owns the link and the glide running; a newer glide, or a stop,
// puts the icons of the one before at their places at once. How far an icon still has to go at a given progress
// is a plain value in DragGeometry. Everything runs on the main thread; the link's frames reach it through its
// coalescer.

#include "launcher/MainQueueWork.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>
#include <vector>

namespace quill {

class CollectionViewCell;

class ReorderGlide : public QObject {
    Q_OBJECT

public:
    explicit ReorderGlide(QObject* parent = nullptr);
    ~ReorderGlide() override;

    // A cell that glides, and where it starts drawn relative to its place.
    struct DragReorderDisplayLinkItem {
        QPointer<CollectionViewCell> cell;
        qreal startTranslationX = 0;
        qreal startTranslationY = 0;
    };

    // Glides `items` from their start to their places, then runs `completion`; without a display link they go to
    // their places at once. Nothing glides (and the completion runs at once) when `items` is empty.
    void animateReorder(std::vector<DragReorderDisplayLinkItem> items, std::function<void()> completion);
    // Stops the glide running, if any, without its completion; when finishing, its icons go to their places.
    void stopDragReorderDisplayLink(bool finishing);
    bool isGliding() const { return m_dragReorderDisplayLinkAnimation.has_value(); }

private:
    struct DragReorderDisplayLinkAnimation {
        int animationID = 0;
        std::vector<DragReorderDisplayLinkItem> items;
        double duration = 0;
        std::optional<double> startTime;
        std::function<void()> completion;
    };
    bool startDragReorderDisplayLink(DragReorderDisplayLinkAnimation animation);
    void dragReorderDisplayLinkTick();
    static void applyDragReorderProgress(const std::vector<DragReorderDisplayLinkItem>& items, double progress);

    static constexpr double dragReorderAnimationDuration = 0.18;

    AnimationLink m_dragReorderDisplayLink{this};
    std::optional<DragReorderDisplayLinkAnimation> m_dragReorderDisplayLinkAnimation;
    int m_dragReorderAnimationID = 0;
};

} // namespace quill
