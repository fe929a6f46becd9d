/*
 * Computes page changes on plain numbers. A delta picks a neighbour page, pageSlide fixes both
 * pages' start and end translations, and pageSlideFrame eases them per frame.
 */
#include "launcher/PageTransition.h"

#include <algorithm>
#include <cmath>

namespace quill {

std::optional<PageTarget> pageTargetForDelta(double delta, int currentIndex, int pageCount)
{
    // Infinities and NaN never pick a page.
    if (pageCount < 2 || !std::isfinite(delta) || delta == 0)
        return std::nullopt;
    if (delta > 0) {
        if (currentIndex - 1 < 0)
            return std::nullopt;
        return PageTarget{currentIndex - 1, -1};
    }
    if (currentIndex + 1 >= pageCount)
        return std::nullopt;
    return PageTarget{currentIndex + 1, +1};
}

double roundToDevicePixels(double points, double scale)
{
    return std::round(points * scale) / scale;
}

PageSlide pageSlide(double direction, double startOffset, double width, double scale)
{
    // A scale that is zero, negative, NaN or infinite becomes 2.
    if (!(scale > 0) || !std::isfinite(scale))
        scale = 2;
    const double shift = roundToDevicePixels(direction * width, scale);
    const double start = roundToDevicePixels(startOffset, scale);
    // With direction +1, width 400, start 30.3 and scale 2, start rounds to 30.5; the new page
    // runs 430.5 to 0 and the old 30.5 to -400.
    return {start + shift, 0, start, -shift};
}

double animationProgress(double now, double startTime, double duration)
{
    if (!(duration > 0))
        return 1;
    return std::clamp((now - startTime) / duration, 0.0, 1.0);
}

double smoothstep(double t)
{
    return t * t * (3 - 2 * t);
}

PageSlideFrame pageSlideFrame(const PageSlide& slide, double t)
{
    const double e = smoothstep(t);
    // The old page's opacity follows the eased progress, from 1 to 0.
    return {slide.newPageStartX + (slide.newPageEndX - slide.newPageStartX) * e,
            slide.oldPageStartX + (slide.oldPageEndX - slide.oldPageStartX) * e, 1 - e};
}

} // namespace quill
