/*
 * Turns the folder overlay's animation records into frames. Each easing names a cubic curve. A
 * track's progress is its eased fraction of its duration once its delay has passed. A frame mixes
 * each of the three tracks' start and end values by that track's own progress, and clamps only the
 * opacities. The two builders fill a record for the open, which grows from the icon's placement to
 * the panel's centre at full scale, and for the close, which runs from whatever the overlay shows
 * back to the icon.
 */
#include "views/FolderAnimation.h"

#include <QSizeF>

#include <algorithm>
#include <cmath>

namespace quill {

FolderAnimationControlPoints controlPoints(FolderAnimationEasing easing)
{
    switch (easing) {
    case FolderAnimationEasing::easeIn:
        return {0.42, 0, 1, 1};
    case FolderAnimationEasing::easeOut:
        return {0, 0, 0.58, 1};
    case FolderAnimationEasing::easeInOut:
        return {0.42, 0, 0.58, 1};
    // A y1 of 1.56 lifts the curve above 1 partway, so the panel's scale and position run past
    // their end values and settle back.
    case FolderAnimationEasing::openSpring:
        return {0.34, 1.56, 0.64, 1};
    }
    // Reached only for a value outside the enumerators; it gives easeInOut's points.
    return {0.42, 0, 0.58, 1};
}

double cubicBezierValue(double x, double x1, double y1, double x2, double y2)
{
    // NaN compares false everywhere and would survive the clamp; it counts as the start.
    if (!(x > 0))
        x = 0;
    else if (x > 1)
        x = 1;
    // One coordinate of the curve at parameter t, its ends fixed at 0 and 1 and its two control
    // coordinates on that axis c1 and c2.
    const auto bezier = [](double t, double c1, double c2) {
        const double u = 1 - t;
        return t * t * t + 3 * t * t * u * c2 + 3 * t * u * u * c1;
    };
    double low = 0;
    double high = x;
    // Picks the half that holds the parameter. For easeIn at x = 0.5, X(0.5) = 0.125 + 0.375 +
    // 0.1575 = 0.6575, which is not below 0.5, so the search stays in [0, 0.5].
    if (bezier(x, x1, x2) < x) {
        low = x;
        high = 1;
    }
    // Nine halvings leave an interval of x/512 or (1 - x)/512.
    for (int step = 0; step < 9; ++step) {
        const double middle = (low + high) / 2;
        if (bezier(middle, x1, x2) < x)
            low = middle;
        else
            high = middle;
    }
    return bezier((low + high) / 2, y1, y2);
}

double easingValue(FolderAnimationEasing easing, double x)
{
    const auto c = controlPoints(easing);
    return cubicBezierValue(x, c.x1, c.y1, c.x2, c.y2);
}

double folderTrackProgress(double elapsed, double delay, double duration, FolderAnimationEasing easing)
{
    if (elapsed <= delay)
        return 0;
    if (duration <= 0)
        return 1;
    // The clamp holds a track at its end once its duration has passed, whatever the elapsed time.
    return easingValue(easing, std::clamp((elapsed - delay) / duration, 0.0, 1.0));
}

namespace {

double mix(double start, double end, double p) { return start + (end - start) * p; }
// Opacities are clamped because eased progress can pass 1 under openSpring: the background's fade
// from 0 to 1 would otherwise exceed 1.
double mixClamped(double start, double end, double p) { return std::clamp(mix(start, end, p), 0.0, 1.0); }

} // namespace

FolderAnimationFrame folderAnimationFrame(const FolderDisplayLinkAnimation& a, double elapsed)
{
    const double pb = folderTrackProgress(elapsed, a.backgroundDelay, a.backgroundDuration, a.backgroundEasing);
    const double ph = folderTrackProgress(elapsed, a.headerDelay, a.headerDuration, a.headerEasing);
    const double pc = folderTrackProgress(elapsed, a.collectionDelay, a.collectionDuration, a.collectionEasing);
    FolderAnimationFrame f;
    f.backgroundPosition = QPointF(mix(a.backgroundStartPosition.x(), a.backgroundEndPosition.x(), pb),
                                   mix(a.backgroundStartPosition.y(), a.backgroundEndPosition.y(), pb));
    f.backgroundScale = mix(a.backgroundStartScale, a.backgroundEndScale, pb);
    f.backgroundOpacity = mixClamped(a.backgroundStartOpacity, a.backgroundEndOpacity, pb);
    f.headerTranslationY = mix(a.headerStartTranslationY, a.headerEndTranslationY, ph);
    f.headerOpacity = mixClamped(a.headerStartOpacity, a.headerEndOpacity, ph);
    f.collectionOpacity = mixClamped(a.collectionStartOpacity, a.collectionEndOpacity, pc);
    return f;
}

FolderIconPlacement folderIconPlacement(const std::optional<QRectF>& iconFrame, QPointF panelCentre,
                                        QSizeF panelSize)
{
    if (!iconFrame)
        return {panelCentre, kFolderIconPlacementDefaultScale};
    // The panel shrinks until it fits inside the icon. For an 80 x 80 icon and an 800 x 600 panel,
    // sx = 0.1 and sy ≈ 0.133, so the scale is 0.1. The floor of 1 guards an empty panel, and 0.01
    // keeps the scale positive.
    const double sx = iconFrame->width() / std::max(1.0, panelSize.width());
    const double sy = iconFrame->height() / std::max(1.0, panelSize.height());
    return {iconFrame->center(), std::max(0.01, std::min(sx, sy))};
}

FolderDisplayLinkAnimation makeFolderOpenAnimation(int token, const FolderIconPlacement& from, QPointF panelCentre)
{
    FolderDisplayLinkAnimation a;
    a.token = token;
    a.backgroundStartPosition = from.position;
    a.backgroundEndPosition = panelCentre;
    a.backgroundStartScale = from.scale;
    a.backgroundEndScale = 1;
    a.backgroundStartOpacity = 0;
    a.backgroundEndOpacity = 1;
    a.backgroundDelay = 0;
    // Background over 0–0.24 s, header over 0.09–0.27 s, grid over 0.12–0.27 s: the last tracks
    // end at kFolderOpenDuration.
    a.backgroundDuration = 0.24;
    a.backgroundEasing = FolderAnimationEasing::openSpring;
    a.headerStartOpacity = 0;
    a.headerEndOpacity = 1;
    a.headerStartTranslationY = kFolderHeaderDrop;
    a.headerEndTranslationY = 0;
    a.headerDelay = 0.09;
    a.headerDuration = 0.18;
    a.headerEasing = FolderAnimationEasing::easeOut;
    a.collectionStartOpacity = 0;
    a.collectionEndOpacity = 1;
    a.collectionDelay = 0.12;
    a.collectionDuration = 0.15;
    a.collectionEasing = FolderAnimationEasing::easeOut;
    a.totalDuration = kFolderOpenDuration;
    return a;
}

FolderDisplayLinkAnimation makeFolderCloseAnimation(int token, const FolderPresentedState& from,
                                                    const FolderIconPlacement& to, std::function<void()> completion)
{
    FolderDisplayLinkAnimation a;
    a.token = token;
    // Starting from the presented values lets a close that interrupts an open go on from where the
    // overlay stands, without a jump.
    a.backgroundStartPosition = from.backgroundPosition;
    a.backgroundEndPosition = to.position;
    a.backgroundStartScale = from.backgroundScale;
    a.backgroundEndScale = to.scale;
    a.backgroundStartOpacity = from.backgroundOpacity;
    a.backgroundEndOpacity = 0;
    // Reverse order: the grid fades over 0–0.09 s, the header over 0.03–0.12 s, and the panel
    // shrinks over 0.06–0.24 s, ending at kFolderCloseDuration.
    a.backgroundDelay = 0.06;
    a.backgroundDuration = 0.18;
    a.backgroundEasing = FolderAnimationEasing::easeInOut;
    a.headerStartOpacity = from.headerOpacity;
    a.headerEndOpacity = 0;
    a.headerStartTranslationY = from.headerTranslationY;
    a.headerEndTranslationY = kFolderHeaderDrop;
    a.headerDelay = 0.03;
    a.headerDuration = 0.09;
    a.headerEasing = FolderAnimationEasing::easeIn;
    a.collectionStartOpacity = from.collectionOpacity;
    a.collectionEndOpacity = 0;
    a.collectionDelay = 0;
    a.collectionDuration = 0.09;
    a.collectionEasing = FolderAnimationEasing::easeIn;
    a.totalDuration = kFolderCloseDuration;
    a.completion = std::move(completion);
    return a;
}

} // namespace quill
