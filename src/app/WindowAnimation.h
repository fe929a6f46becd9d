#pragma once

// The launcher window's zoom: the show animation scales the content from 1.18 to 1 and fades it in, the hide
// animation scales it to 1.35 and fades it out, both computed frame by frame on the main thread from the media
// clock and paced by a display link (its frames reach the main thread through DisplayLinkTickCoalescer). The
// content is the scene's root item, scaled about its centre. A new animation starts from the values on screen,
// so a hide that interrupts a show continues from where the show was; an animation that is superseded or stopped
// never runs its completion. While an animation runs, a picture of the content at rest, made at its start, is
// drawn in the content's place at the animated scale and opacity: on X11 by the X server over the content's
// window, which Qt does not paint while it does (the window repaints itself once the animation ends); elsewhere by
// Qt in place of the content.

#include "platform/DisplayLink.h"
#include "platform/DisplayLinkTickCoalescer.h"

#include <QGraphicsEffect>
#include <QGraphicsObject>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace quill {

class XRenderZoom;

enum class WindowAnimationEasing { easeIn, easeOut };

// easeIn: t³; easeOut: 1 − (1 − t)³.
double easedProgress(WindowAnimationEasing easing, double t);

struct WindowDisplayLinkAnimation {
    int animationID = 0;
    QPointer<QGraphicsObject> layer;
    qreal startScale = 1;
    qreal endScale = 1;
    qreal startOpacity = 1;
    qreal endOpacity = 1;
    double duration = 0;
    WindowAnimationEasing easing = WindowAnimationEasing::easeOut;
    // The media time of the first tick.
    std::optional<double> startTime;
    std::function<void()> completion;
};

struct WindowAnimationFrame {
    double progress = 0;
    qreal scale = 1;
    qreal opacity = 1;
};

// The frame at `now` of an animation that started at `startTime` (now when it has not started yet): progress 1
// for a duration of 0 or less, else the elapsed share of the duration clamped to 0...1, eased.
WindowAnimationFrame windowAnimationFrame(const WindowDisplayLinkAnimation& animation, double now);

// The values an animation starts from: the content's scale when finite and above 0, its opacity when finite;
// anything else reads as the default.
qreal startScaleFrom(qreal presented, qreal fallback);
qreal startOpacityFrom(qreal presented, qreal fallback);

class WindowAnimator : public QObject {
    Q_OBJECT

public:
    static constexpr qreal kPreparedScale = 1.18;
    static constexpr qreal kPreparedOpacity = 0;
    static constexpr double kShowDuration = 0.27;
    static constexpr qreal kHiddenScale = 1.35;
    static constexpr double kHideDuration = 0.21;

    explicit WindowAnimator(QObject* parent = nullptr);
    ~WindowAnimator() override;

    // The item that is scaled and faded (held weakly).
    void setContent(QGraphicsObject* content) { m_content = content; }
    QGraphicsObject* content() const { return m_content; }

    // Puts the content at scale 1.18 and opacity 0, ready for the show animation.
    void prepareWindowForAppearance();
    // To scale 1 and opacity 1 in 0.27 s, easing out. Without content the completion runs at once.
    void animateWindowIn(std::function<void()> completion = {});
    // To scale 1.35 and opacity 0 in 0.21 s, easing in. Without content the completion runs at once.
    void animateWindowOut(std::function<void()> completion);

    // Starts the display link for the animation; false when no link can run.
    bool startWindowAnimation(WindowDisplayLinkAnimation animation);
    // Stops whatever runs; its completion is dropped.
    void stopWindowAnimation();
    // Ends an animation: a superseded one does nothing more; otherwise its end values and its completion.
    void finishWindowAnimation(const WindowDisplayLinkAnimation& animation);

    int windowAnimationID() const { return m_windowAnimationID; }
    bool isAnimating() const { return m_windowDisplayLinkAnimation.has_value(); }

private:
    void animate(qreal startScale, qreal startOpacity, qreal endScale, qreal endOpacity, double duration,
                 WindowAnimationEasing easing, std::function<void()> completion);
    void windowAnimationTick();
    void stopDisplayLink();
    void apply(QGraphicsObject* layer, qreal scale, qreal opacity);
    // Draws the picture of the content at rest for the running animation, from now on: by the X server where the
    // content's window is on X11 (the window then held from painting), else by Qt in the content's place.
    void drawPicture(const QImage& picture, QRectF sceneRect);
    // Gives the content back its own drawing in place of Qt's picture of a running animation.
    void removeContentPicture();
    // Ends the X server's drawing and gives the window back to Qt, which repaints it whole.
    void endServerZoom();

    QPointer<QGraphicsObject> m_content;
    // While an animation runs: the picture of the content at rest, drawn in its place (owned by the content).
    QPointer<QGraphicsEffect> m_contentPicture;
    // While an animation runs on X11: the picture drawn by the X server, and the window Qt does not paint.
    std::unique_ptr<XRenderZoom> m_serverZoom;
    QPointer<QWidget> m_heldWindow;
    int m_windowAnimationID = 0;
    std::unique_ptr<DisplayLink> m_windowAnimationDisplayLink;
    std::optional<WindowDisplayLinkAnimation> m_windowDisplayLinkAnimation;
    DisplayLinkTickCoalescer m_tickCoalescer{this};
};

} // namespace quill
