#pragma once

// The launcher's backdrop: behind everything, the desktop picture of the launcher's screen, blurred and a little
// more saturated, under a black tint and a vertical vignette. Until a picture is ready, and whenever none can be
// made, a plain dark fill stands in for it (there is no live blur behind windows without a compositor). The
// backdrop takes no mouse buttons, so presses pass through it.
//
// Pictures are captured and blurred on one serial worker of the process. Every request raises a generation; a result
// is applied on the main thread only while its request is still the latest one and the view still exists.

#include "platform/ui/WallpaperSource.h"

#include <QGraphicsObject>
#include <QImage>
#include <QPixmap>

#include <memory>
#include <optional>

class QScreen;

namespace quill {

// The picture pipeline, pure and usable on any thread: the picture is reduced to at most 2000 pixels on its
// longer side, blurred with a radius that shrinks with it (never below half the nominal one, never below 1) and
// with clamped edges, then given the colour controls. A null picture gives a null image.
inline constexpr double kWallpaperBlurRadius = 44;
inline constexpr double kWallpaperSaturation = 1.22;
inline constexpr double kWallpaperContrast = 1.02;
inline constexpr int kWallpaperLongestSide = 2000;
double wallpaperDownsampleFactor(QSize pictureSize);
double wallpaperBlurRadius(QSize pictureSize, double nominalRadius = kWallpaperBlurRadius);
QImage renderBlurredWallpaper(const QImage& picture, double blurRadius = kWallpaperBlurRadius,
                              double saturation = kWallpaperSaturation);

class DesktopBackgroundView : public QGraphicsObject {
    Q_OBJECT

public:
    // Pictures come from `source` (null: the session's default source).
    explicit DesktopBackgroundView(std::shared_ptr<WallpaperSource> source = nullptr,
                                   QGraphicsItem* parent = nullptr);
    // Cancels the running capture; its result is never applied.
    ~DesktopBackgroundView() override;

    // Makes sure the backdrop shows the picture of that screen. A different screen drops the picture shown at
    // once; the same screen with a picture shown does nothing unless forced. A capture that fails, or comes
    // back nearly black, leaves the picture shown when the request began (or the fallback when there was none).
    void prepareBackground(const QScreen* screen, bool force);
    void prepareBackground(const WallpaperDisplay& display, bool force);

    bool isShowingPicture() const { return !m_picture.isNull(); }
    // The blurred picture shown, or a null image while the fallback shows.
    const QImage& picture() const { return m_picture; }
    int captureGeneration() const { return m_captureGeneration; }
    // The name of the screen prepared for last; absent when it had none.
    const std::optional<QString>& preparedScreenIdentifier() const { return m_preparedScreenIdentifier; }
    bool isCapturing() const { return m_captureTask != nullptr; }

    QSizeF size() const { return m_size; }
    void setSize(const QSizeF& size);

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

signals:
    // A capture request ended, whether its picture was applied, refused or dropped as stale.
    void captureFinished(int generation);

protected:
    // Entering a scene prepares the picture of the screen of the scene's window (else the primary screen).
    QVariant itemChange(GraphicsItemChange change, const QVariant& value) override;

private:
    struct CaptureJob;
    void captureReturned(const std::shared_ptr<CaptureJob>& job, QImage picture);
    void nearBlackTestReturned(const std::shared_ptr<CaptureJob>& job, QImage picture, bool nearlyBlack);
    bool isCurrent(const std::shared_ptr<CaptureJob>& job) const;
    void keepOrFallBack(const std::shared_ptr<CaptureJob>& job);
    void endJob(const std::shared_ptr<CaptureJob>& job);
    void showPicture(QImage picture);
    void showFallback();
    void recompose();

    std::shared_ptr<WallpaperSource> m_source;
    std::shared_ptr<CaptureJob> m_captureTask;
    int m_captureGeneration = 0;
    std::optional<QString> m_preparedScreenIdentifier;
    QImage m_picture;
    QPixmap m_composed; // picture or fallback, tint and vignette at the item's size
    QSizeF m_size;
};

} // namespace quill
