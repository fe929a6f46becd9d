/*
 * Computes the eased progress of a chrome fade and applies it to each target's opacity.
 * `fadeTarget` takes a view's present opacity as the start, so a fade begun while another is under
 * way carries on from what is on the screen.
 */
#include "launcher/FolderChromeFade.h"

#include <algorithm>
#include <cmath>

namespace quill {

double folderChromeEasedProgress(FolderChromeDisplayLinkEasing easing, double elapsed, double duration)
{
    double t = 1;
    // For example, with duration 0.2 and elapsed 0.1, t is 0.5: that gives 0.125 when easing in
    // and 0.875 when easing out. A NaN or infinite elapsed goes straight to the end.
    if (duration > 0)
        t = std::isfinite(elapsed) ? std::clamp(elapsed / duration, 0.0, 1.0) : 1.0;
    if (easing == FolderChromeDisplayLinkEasing::easeIn)
        return t * t * t;
    const double rest = 1 - t;
    return 1 - rest * rest * rest;
}

void applyFolderChromeProgress(const FolderChromeDisplayLinkAnimation& fade, double elapsed)
{
    const double e = folderChromeEasedProgress(fade.easing, elapsed, fade.duration);
    for (const FolderChromeOpacityTarget& target : fade.targets) {
        if (!target.view)
            continue;
        const double value = target.startOpacity + (target.endOpacity - target.startOpacity) * e;
        target.view->setOpacity(std::clamp(value, 0.0, 1.0));
    }
}

FolderChromeOpacityTarget fadeTarget(QGraphicsObject* view, qreal endOpacity)
{
    // What is set is what is drawn: the item's own opacity is the one on the screen.
    return {view, view->opacity(), endOpacity};
}

} // namespace quill
