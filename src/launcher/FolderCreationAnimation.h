#pragma once

// The frames of the folder-creation square (FolderCreationSquare): it grows in, holds, and fades out or is called
// off with a short fade, each step played on the controller's folder-creation display link. A step carries the id
// it was made with; once a newer step took its place, it stops without its completion.

#include <QGraphicsObject>
#include <QPointer>

#include <functional>
#include <optional>

namespace quill {

struct FolderCreationDisplayLinkAnimation {
    int animationID = 0;
    QPointer<QGraphicsObject> view;
    qreal startAlpha = 0;
    qreal endAlpha = 0;
    qreal startScale = 1;
    qreal endScale = 1;
    double duration = 0;
    // The square goes when the step ends (and when a newer step replaces this one).
    bool removeOnCompletion = false;
    // The media time of the first frame; none until then.
    std::optional<double> startTime;
    std::function<void()> completion;
};

struct FolderCreationAppearance {
    qreal alpha = 0;
    qreal scale = 1;
};

// What the square shows at `progress` (0 the start, 1 the end) of a step: eased out (1 - (1 - t) cubed, t within
// [0, 1]), the opacity within [0, 1] and the scale no smaller than 0.01.
FolderCreationAppearance folderCreationAppearance(const FolderCreationDisplayLinkAnimation& animation,
                                                  double progress);

// An opacity as a step starts from: within [0, 1], and 1 when it is not a number.
qreal clampedCreationAlpha(qreal alpha);

} // namespace quill
