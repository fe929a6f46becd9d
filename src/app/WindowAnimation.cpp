#include "app/WindowAnimation.h"

#include <QGraphicsEffect>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QPainter>
#include <QPixmap>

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

namespace {

// Draws a picture of the content, made when an animation starts, in place of the content and everything in it:
// a frame of the zoom then costs one scaled, faded picture instead of the whole scene drawn at a scale. The
// painter comes with the content's transform (its scale) and opacity, which the animation keeps setting; the
// scene underneath goes on changing as it would and shows again when the picture is taken away.
class ContentPicture : public QGraphicsEffect {
public:
    ContentPicture(QPixmap picture, QPointF origin) : m_picture(std::move(picture)), m_origin(origin) {}

protected:
    void draw(QPainter* painter) override
    {
        // One draw of the whole picture: the raster engine shares a large scaled draw among its threads, which
        // costs the process more CPU time in all but keeps the main thread's part of the frame small.
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        painter->drawPixmap(m_origin, m_picture);
    }

private:
    QPixmap m_picture;
    QPointF m_origin;
};

// The content as it stands at rest (scale 1, opacity 1), drawn at the device pixel ratio of the view that shows it,
// or a null picture when it is in no scene.
QPixmap restingPicture(QGraphicsObject& content)
{
    QGraphicsScene* scene = content.scene();
    if (!scene)
        return {};
    const QRectF bounds = content.boundingRect();
    const QList<QGraphicsView*> views = scene->views();
    const qreal ratio = views.isEmpty() ? 1.0 : views.front()->devicePixelRatioF();
    QPixmap picture((bounds.size() * ratio).toSize());
    if (picture.isNull())
        return {};
    picture.setDevicePixelRatio(ratio);
    picture.fill(Qt::transparent);

    const qreal scale = content.scale();
    const qreal opacity = content.opacity();
    content.setScale(1);
    content.setOpacity(1);
    {
        QPainter painter(&picture);
        if (!views.isEmpty())
            painter.setRenderHints(views.front()->renderHints());
        scene->render(&painter, QRectF(QPointF(), bounds.size()), content.mapRectToScene(bounds));
    }
    content.setScale(scale);
    content.setOpacity(opacity);
    return picture;
}

} // namespace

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
    // Taken before the start values are set, with any picture of an earlier animation out of the way.
    removeContentPicture();
    QPixmap picture = restingPicture(*m_content);
    apply(m_content, startScale, startOpacity);
    if (!startWindowAnimation(animation)) {
        finishWindowAnimation(animation);
        return;
    }
    if (!picture.isNull()) {
        m_contentPicture = new ContentPicture(std::move(picture), m_content->boundingRect().topLeft());
        m_content->setGraphicsEffect(m_contentPicture);
    }
}

void WindowAnimator::removeContentPicture()
{
    if (m_content && m_contentPicture && m_content->graphicsEffect() == m_contentPicture)
        m_content->setGraphicsEffect(nullptr);
    m_contentPicture = nullptr;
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
    removeContentPicture();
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
