#pragma once

// The folder overlay's open and close animations as plain values: the timing curves, the record of one animation
// (three tracks on one clock) and the frame it shows at a given time. No item is touched here; the overlay applies
// the frame to its items.
//
// Coordinates are the overlay view's own (y pointing down): the header starts and ends kFolderHeaderDrop points
// below its resting place.

#include <QPointF>
#include <QRectF>

#include <functional>
#include <optional>

namespace quill {

enum class FolderAnimationEasing { easeIn, easeOut, easeInOut, openSpring };

struct FolderAnimationControlPoints {
    double x1, y1, x2, y2;
};
FolderAnimationControlPoints controlPoints(FolderAnimationEasing easing);

// A cubic timing curve from (0, 0) to (1, 1) at x: x is clamped to [0, 1], the curve parameter is found by a
// fixed bisection (one split at t = x, then nine halvings), and Y at the middle of the last interval is returned
// unclamped, so a curve whose control points leave [0, 1] overshoots. x = 0 gives exactly 0; x = 1 gives
// Y(1 - 2^-10), a few millionths from 1. The fixed step count keeps every frame equally cheap.
double cubicBezierValue(double x, double x1, double y1, double x2, double y2);
double easingValue(FolderAnimationEasing easing, double x);

// Progress of one track `elapsed` seconds into the animation: 0 up to and including its delay, 1 after the delay
// for a track without duration, otherwise the eased fraction of its duration.
double folderTrackProgress(double elapsed, double delay, double duration, FolderAnimationEasing easing);

inline constexpr double kFolderHeaderDrop = 20;
inline constexpr double kFolderOpenDuration = 0.27;
inline constexpr double kFolderCloseDuration = 0.24;
inline constexpr double kFolderIconPlacementDefaultScale = 0.1;

struct FolderDisplayLinkAnimation {
    int token = 0;

    QPointF backgroundStartPosition, backgroundEndPosition; // centre of the panel
    double backgroundStartScale = 1, backgroundEndScale = 1;
    double backgroundStartOpacity = 1, backgroundEndOpacity = 1;
    double backgroundDelay = 0, backgroundDuration = 0;
    FolderAnimationEasing backgroundEasing = FolderAnimationEasing::easeInOut;

    double headerStartOpacity = 1, headerEndOpacity = 1;
    double headerStartTranslationY = 0, headerEndTranslationY = 0;
    double headerDelay = 0, headerDuration = 0;
    FolderAnimationEasing headerEasing = FolderAnimationEasing::easeInOut;

    double collectionStartOpacity = 1, collectionEndOpacity = 1;
    double collectionDelay = 0, collectionDuration = 0;
    FolderAnimationEasing collectionEasing = FolderAnimationEasing::easeInOut;

    double totalDuration = 0;
    std::optional<double> startTime; // media time of the first frame
    std::function<void()> completion;
};

// What the overlay shows at one moment. Position and scale are not clamped (the open overshoots); opacities are.
struct FolderAnimationFrame {
    QPointF backgroundPosition;
    double backgroundScale = 1;
    double backgroundOpacity = 1;
    double headerOpacity = 1;
    double headerTranslationY = 0;
    double collectionOpacity = 1;
};
FolderAnimationFrame folderAnimationFrame(const FolderDisplayLinkAnimation& animation, double elapsed);

// Where the panel stands and how large it is while it covers the folder's icon.
struct FolderIconPlacement {
    QPointF position;
    double scale = 1;
};
// `iconFrame` is the icon's frame already mapped into the overlay view, absent when the caller gave none or the
// view is in no scene; `panelSize` is the panel's laid-out size.
FolderIconPlacement folderIconPlacement(const std::optional<QRectF>& iconFrame, QPointF panelCentre,
                                        QSizeF panelSize);

// The values the overlay shows when a close begins, read from its items.
using FolderPresentedState = FolderAnimationFrame;

FolderDisplayLinkAnimation makeFolderOpenAnimation(int token, const FolderIconPlacement& from, QPointF panelCentre);
FolderDisplayLinkAnimation makeFolderCloseAnimation(int token, const FolderPresentedState& from,
                                                    const FolderIconPlacement& to,
                                                    std::function<void()> completion);

} // namespace quill
