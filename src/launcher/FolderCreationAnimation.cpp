/*
 * Turns one step of the folder-creation square and a point of its progress into the opacity and
 * scale to draw, and bounds the opacity a step may start from.
 */
#include "launcher/FolderCreationAnimation.h"

#include "launcher/FolderChromeFade.h"

#include <algorithm>
#include <cmath>

namespace quill {

FolderCreationAppearance folderCreationAppearance(const FolderCreationDisplayLinkAnimation& animation,
                                                  double progress)
{
    // A progress that is not a number shows the step's start.
    const double eased = std::isnan(progress)
        ? 0.0
        : folderChromeEasedProgress(FolderChromeDisplayLinkEasing::easeOut, progress, 1.0);
    const qreal alpha = animation.startAlpha + (animation.endAlpha - animation.startAlpha) * eased;
    const qreal scale = animation.startScale + (animation.endScale - animation.startScale) * eased;
    // A NaN opacity shows nothing and a NaN scale shows full size; the 0.01 floor keeps the square
    // from shrinking to nothing.
    return {std::isnan(alpha) ? 0 : std::clamp<qreal>(alpha, 0, 1),
            std::isnan(scale) ? 1 : std::max<qreal>(0.01, scale)};
}

qreal clampedCreationAlpha(qreal alpha)
{
    return std::isfinite(alpha) ? std::clamp<qreal>(alpha, 0, 1) : 1;
}

} // namespace quill
