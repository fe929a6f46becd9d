#include "app/WindowAnimation.h"

#include "platform/ui/XRenderZoom.h"

#include <QCoreApplication>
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
// and where it stands in the scene; a null picture when it is in no scene.
struct RestingPicture {
    QImage picture;
    QRectF sceneRect;
};

RestingPicture restingPicture(QGraphicsObject& content)
{
    QGraphicsScene* scene = content.scene();
    if (!scene)
        return {};
    const QRectF bounds = content.boundingRect();
    const QList<QGraphicsView*> views = scene->views();
    const qreal ratio = views.isEmpty() ? 1.0 : views.front()->devicePixelRatioF();
    QImage picture((bounds.size() * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    if (picture.isNull())
        return {};
    picture.setDevicePixelRatio(ratio);
    picture.fill(Qt::transparent);

    const qreal scale = content.scale();
    const qreal opacity = content.opacity();
    content.setScale(1);
    content.setOpacity(1);
    const QRectF sceneRect = content.mapRectToScene(bounds);
    {
        QPainter painter(&picture);
        if (!views.isEmpty())
            painter.setRenderHints(views.front()->renderHints());
        scene->render(&painter, QRectF(QPointF(), bounds.size()), sceneRect);
    }
    content.setScale(scale);
    content.setOpacity(opacity);
    return {std::move(picture), sceneRect};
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
    // Taken before the start values are set, with Qt's picture of an earlier animation out of the way. (The X
    // server's leaves the content alone, and its window stays held until this animation's picture is drawn.)
    removeContentPicture();
    RestingPicture picture = restingPicture(*m_content);
    apply(m_content, startScale, startOpacity);
    if (!startWindowAnimation(animation)) {
        finishWindowAnimation(animation);
        return;
    }
    if (picture.picture.isNull())
        endServerZoom();
    else
        drawPicture(picture.picture, picture.sceneRect);
}

void WindowAnimator::drawPicture(const QImage& picture, QRectF sceneRect)
{
    const QList<QGraphicsView*> views = m_content->scene()->views();
    QGraphicsView* view = views.isEmpty() ? nullptr : views.front();
    // The server draws over the whole window: the view must be the window.
    std::unique_ptr<XRenderZoom> zoom;
    if (view && view->isWindow()) {
        const QPoint topLeft = view->viewport()->mapTo(view, view->mapFromScene(sceneRect.topLeft()));
        zoom = XRenderZoom::create(view->windowHandle(), picture,
                                   (QPointF(topLeft) * view->devicePixelRatioF()).toPoint());
    }
    if (!zoom) {
        endServerZoom();
        m_contentPicture = new ContentPicture(QPixmap::fromImage(picture), m_content->boundingRect().topLeft());
        m_content->setGraphicsEffect(m_contentPicture);
        return;
    }
    // The first frame goes at once, as Qt would show the start values on its next paint. The picture of a
    // superseded animation gives way only now, and its window stays held throughout.
    zoom->draw(m_content->scale(), m_content->opacity());
    m_serverZoom = std::move(zoom);
    if (m_heldWindow == view)
        return;
    if (m_heldWindow)
        m_heldWindow->setUpdatesEnabled(true);
    m_heldWindow = nullptr;
    if (view->updatesEnabled()) {
        view->setUpdatesEnabled(false);
        m_heldWindow = view;
    }
}

void WindowAnimator::removeContentPicture()
{
    if (m_content && m_contentPicture && m_content->graphicsEffect() == m_contentPicture)
        m_content->setGraphicsEffect(nullptr);
    m_contentPicture = nullptr;
}

void WindowAnimator::endServerZoom()
{
    m_serverZoom.reset();
    if (m_heldWindow) {
        m_heldWindow->setUpdatesEnabled(true);
        // The update that asks for is lost when Qt took an update request while the window was held (with the
        // paint of an exposure): one is posted to make sure, after the scene's changes already queued, so that the
        // window paints once.
        QCoreApplication::postEvent(m_heldWindow, new QEvent(QEvent::UpdateRequest));
    }
    m_heldWindow = nullptr;
}

bool WindowAnimator::startWindowAnimation(WindowDisplayLinkAnimation animation)
{
    // The picture on screen stays until the new animation's own is drawn.
    stopDisplayLink();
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

void WindowAnimator::stopDisplayLink()
{
    if (m_windowAnimationDisplayLink) {
        m_windowAnimationDisplayLink->stop();
        m_windowAnimationDisplayLink.reset();
    }
    m_windowDisplayLinkAnimation.reset();
    m_tickCoalescer.clearQueuedTick();
}

void WindowAnimator::stopWindowAnimation()
{
    stopDisplayLink();
    removeContentPicture();
    endServerZoom();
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
    if (m_serverZoom)
        m_serverZoom->draw(frame.scale, frame.opacity);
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
