#include "app/WindowAnimation.h"

#include <algorithm>
#include <cmath>

namespace quill {

double easedProgress(WindowAnimationEasing easing, double t)
{
    switch (easing) {
    case WindowAnimationEasing::easeIn:
        return t * t * t;
    case WindowAnimationEasing::easeOut:
        return 1 - std::pow(1 - t, 3);
    }
    return t;
}

WindowAnimationFrame windowAnimationFrame(const WindowDisplayLinkAnimation& animation, double now)
{
    const double start = animation.startTime.value_or(now);
    double progress = 1;
    if (animation.duration > 0)
        progress = std::clamp((now - start) / animation.duration, 0.0, 1.0);
    const double eased = easedProgress(animation.easing, progress);
    return {progress, animation.startScale + (animation.endScale - animation.startScale) * eased,
            animation.startOpacity + (animation.endOpacity - animation.startOpacity) * eased};
}

qreal startScaleFrom(qreal presented, qreal fallback)
{
    return std::isfinite(presented) && presented > 0 ? presented : fallback;
}

qreal startOpacityFrom(qreal presented, qreal fallback) { return std::isfinite(presented) ? presented : fallback; }

WindowAnimator::WindowAnimator(QObject* parent) : QObject(parent) {}

WindowAnimator::~WindowAnimator() { stopWindowAnimation(); }

void WindowAnimator::apply(QGraphicsObject* layer, qreal scale, qreal opacity)
{
    // Scaling about the centre: the item's size may have changed since the last frame (a new screen).
    layer->setTransformOriginPoint(layer->boundingRect().center());
    layer->setScale(scale);
    layer->setOpacity(opacity);
}

void WindowAnimator::prepareWindowForAppearance()
{
    if (m_content)
        apply(m_content, kPreparedScale, kPreparedOpacity);
}

void WindowAnimator::animateWindowIn(std::function<void()> completion)
{
    if (!m_content) {
        if (completion)
            completion();
        return;
    }
    animate(startScaleFrom(m_content->scale(), kPreparedScale), startOpacityFrom(m_content->opacity(), kPreparedOpacity),
            1, 1, kShowDuration, WindowAnimationEasing::easeOut, std::move(completion));
}

void WindowAnimator::animateWindowOut(std::function<void()> completion)
{
    if (!m_content) {
        if (completion)
            completion();
        return;
    }
    animate(startScaleFrom(m_content->scale(), 1), startOpacityFrom(m_content->opacity(), 1), kHiddenScale, 0,
            kHideDuration, WindowAnimationEasing::easeIn, std::move(completion));
}

void WindowAnimator::animate(qreal startScale, qreal startOpacity, qreal endScale, qreal endOpacity,
                             double duration, WindowAnimationEasing easing, std::function<void()> completion)
{
    WindowDisplayLinkAnimation animation;
    animation.animationID = ++m_windowAnimationID;
    animation.layer = m_content;
    animation.startScale = startScale;
    animation.endScale = endScale;
    animation.startOpacity = startOpacity;
    animation.endOpacity = endOpacity;
    animation.duration = duration;
    animation.easing = easing;
    animation.completion = std::move(completion);
    apply(m_content, startScale, startOpacity);
    if (!startWindowAnimation(animation))
        finishWindowAnimation(animation);
}

bool WindowAnimator::startWindowAnimation(WindowDisplayLinkAnimation animation)
{
    stopWindowAnimation();
    auto link = DisplayLink::createWithActiveDisplays();
    if (!link)
        return false;
    link->setOutputCallback(m_tickCoalescer.outputCallback([this](const DisplayLinkOutputTime&) {
        windowAnimationTick();
    }));
    m_windowDisplayLinkAnimation = std::move(animation);
    m_windowAnimationDisplayLink = std::move(link);
    if (m_windowAnimationDisplayLink->start())
        return true;
    m_windowAnimationDisplayLink.reset();
    m_windowDisplayLinkAnimation.reset();
    return false;
}

void WindowAnimator::stopWindowAnimation()
{
    if (m_windowAnimationDisplayLink) {
        m_windowAnimationDisplayLink->stop();
        m_windowAnimationDisplayLink.reset();
    }
    m_windowDisplayLinkAnimation.reset();
    m_tickCoalescer.clearQueuedTick();
}

void WindowAnimator::windowAnimationTick()
{
    if (!m_windowAnimationDisplayLink || !m_windowDisplayLinkAnimation)
        return;
    WindowDisplayLinkAnimation& animation = *m_windowDisplayLinkAnimation;
    if (animation.animationID != m_windowAnimationID) {
        stopWindowAnimation();
        return;
    }
    if (!animation.layer) {
        finishWindowAnimation(WindowDisplayLinkAnimation(animation));
        return;
    }
    const double now = mediaTime();
    if (!animation.startTime)
        animation.startTime = now;
    const WindowAnimationFrame frame = windowAnimationFrame(animation, now);
    apply(animation.layer, frame.scale, frame.opacity);
    if (frame.progress >= 1)
        finishWindowAnimation(WindowDisplayLinkAnimation(animation));
}

void WindowAnimator::finishWindowAnimation(const WindowDisplayLinkAnimation& animation)
{
    const bool stale = animation.animationID != m_windowAnimationID;
    stopWindowAnimation();
    if (stale)
        return;
    if (animation.layer)
        apply(animation.layer, animation.endScale, animation.endOpacity);
    if (animation.completion)
        animation.completion();
}

} // namespace quill
