#include "views/DesktopBackgroundView.h"

#include "platform/Dispatch.h"
#include "platform/ui/Images.h"
#include "views/DevicePixels.h"

#include <QGraphicsScene>
#include <QGraphicsView>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QStyleOptionGraphicsItem>

#include <algorithm>
#include <atomic>
#include <cstring>

namespace quill {

double wallpaperDownsampleFactor(QSize pictureSize)
{
    const int longest = std::max(pictureSize.width(), pictureSize.height());
    return longest > 0 ? std::min(1.0, double(kWallpaperLongestSide) / longest) : 1.0;
}

double wallpaperBlurRadius(QSize pictureSize, double nominalRadius)
{
    return std::max(1.0, nominalRadius * std::max(0.5, wallpaperDownsampleFactor(pictureSize)));
}

QImage renderBlurredWallpaper(const QImage& picture, double blurRadius, double saturation)
{
    if (picture.isNull() || picture.width() <= 0 || picture.height() <= 0)
        return {};
    // The blur repeats the edge pixels outward, so the borders of the picture never fade to transparent.
    QImage blurred = Images::scaledAndBlurred(picture, wallpaperDownsampleFactor(picture.size()),
                                              wallpaperBlurRadius(picture.size(), blurRadius));
    if (blurred.isNull())
        return {};
    const QRect bounds = blurred.rect();
    return Images::crop(Images::colorControls(std::move(blurred), saturation, kWallpaperContrast, 0), bounds);
}

namespace {

// Captures and blurs run one at a time on this queue, never on the main thread. It lives as long as the process:
// a view that goes away while its capture runs must not wait for that capture, and the queue must not be torn
// down by a block it is running.
DispatchQueue& wallpaperRenderer()
{
    static auto* const queue = new std::shared_ptr<DispatchQueue>(
        DispatchQueue::makeSerial("com.zentrova.Quillspan.wallpaper-renderer"));
    return **queue;
}

} // namespace

struct DesktopBackgroundView::CaptureJob {
    int generation = 0;
    bool hadImage = false;
    std::atomic<bool> cancelled{false};
};

DesktopBackgroundView::DesktopBackgroundView(std::shared_ptr<WallpaperSource> source, QGraphicsItem* parent)
    : QGraphicsObject(parent),
      m_source(source ? std::move(source) : WallpaperSource::systemDefault())
{
    setAcceptedMouseButtons(Qt::NoButton);
    // Its paint copies only the rows a frame exposes.
    setFlag(ItemUsesExtendedStyleOption);
}

DesktopBackgroundView::~DesktopBackgroundView()
{
    if (m_captureTask)
        m_captureTask->cancelled = true;
}

void DesktopBackgroundView::prepareBackground(const QScreen* screen, bool force)
{
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    prepareBackground(wallpaperDisplayForScreen(screen), force);
}

void DesktopBackgroundView::prepareBackground(const WallpaperDisplay& display, bool force)
{
    const std::optional<QString> identifier =
        display.name.isEmpty() ? std::nullopt : std::optional<QString>(display.name);
    if (identifier != m_preparedScreenIdentifier) {
        // Another screen's picture must not show here even for a moment.
        m_preparedScreenIdentifier = identifier;
        showFallback();
    } else if (!force && isShowingPicture()) {
        return;
    }

    // The launcher's own windows must never end up in its backdrop.
    QList<quint32> ownWindows;
    if (scene()) {
        const auto views = scene()->views();
        for (const QGraphicsView* view : views) {
            if (const WId id = view->window()->internalWinId())
                ownWindows << quint32(id);
        }
    }
    m_source->setExcludedWindows(ownWindows);

    if (m_captureTask)
        m_captureTask->cancelled = true;
    auto job = std::make_shared<CaptureJob>();
    job->generation = ++m_captureGeneration;
    job->hadImage = isShowingPicture();
    m_captureTask = job;

    QPointer<DesktopBackgroundView> self(this);
    wallpaperRenderer().async([job, self, display, source = m_source] {
        QImage picture;
        if (!job->cancelled)
            picture = renderBlurredWallpaper(source->capture(display));
        DispatchQueue::main().async([job, self, picture = std::move(picture)]() mutable {
            if (self)
                self->captureReturned(job, std::move(picture));
        });
    });
}

bool DesktopBackgroundView::isCurrent(const std::shared_ptr<CaptureJob>& job) const
{
    return !job->cancelled && job->generation == m_captureGeneration;
}

void DesktopBackgroundView::captureReturned(const std::shared_ptr<CaptureJob>& job, QImage picture)
{
    if (!isCurrent(job))
        return endJob(job);
    if (picture.isNull())
        return keepOrFallBack(job);
    QPointer<DesktopBackgroundView> self(this);
    wallpaperRenderer().async([job, self, picture = std::move(picture)]() mutable {
        const bool nearlyBlack = Images::isNearlyBlack(picture);
        DispatchQueue::main().async([job, self, picture = std::move(picture), nearlyBlack]() mutable {
            if (self)
                self->nearBlackTestReturned(job, std::move(picture), nearlyBlack);
        });
    });
}

void DesktopBackgroundView::nearBlackTestReturned(const std::shared_ptr<CaptureJob>& job, QImage picture,
                                                 bool nearlyBlack)
{
    if (!isCurrent(job))
        return endJob(job);
    // A capture that came back black or transparent is a failed one: a black backdrop is never wanted, so a
    // genuinely near-black desktop keeps the fallback.
    if (nearlyBlack)
        return keepOrFallBack(job);
    showPicture(std::move(picture));
    endJob(job);
}

void DesktopBackgroundView::keepOrFallBack(const std::shared_ptr<CaptureJob>& job)
{
    if (!job->hadImage)
        showFallback();
    endJob(job);
}

void DesktopBackgroundView::endJob(const std::shared_ptr<CaptureJob>& job)
{
    if (m_captureTask == job)
        m_captureTask.reset();
    emit captureFinished(job->generation);
}

void DesktopBackgroundView::showPicture(QImage picture)
{
    m_picture = std::move(picture);
    recompose();
}

void DesktopBackgroundView::showFallback()
{
    if (m_picture.isNull() && !m_composed.isNull())
        return;
    m_picture = QImage();
    recompose();
}

void DesktopBackgroundView::setSize(const QSizeF& size)
{
    if (size == m_size)
        return;
    prepareGeometryChange();
    m_size = size;
    recompose();
}

QRectF DesktopBackgroundView::boundingRect() const { return {QPointF(), m_size}; }

namespace {

// The tint and the vertical vignette over what `painter` has drawn in `bounds`.
void paintShades(QPainter& painter, const QRectF& bounds)
{
    painter.fillRect(bounds, QColor::fromRgbF(0, 0, 0, 0.18f));
    QLinearGradient vignette(bounds.topLeft(), bounds.bottomLeft());
    vignette.setColorAt(0, QColor::fromRgbF(0, 0, 0, 0.28f));
    vignette.setColorAt(0.52, QColor::fromRgbF(0, 0, 0, 0));
    vignette.setColorAt(1, QColor::fromRgbF(0, 0, 0, 0.18f));
    painter.fillRect(bounds, vignette);
}

// The plain fill under its shades at `pixels`. Every row is one colour (the fill and the tint are flat, the
// vignette is vertical), so one column is painted as a picture would be and each row is filled with its pixel:
// one pass over the screen-sized picture instead of three, with the same pixels.
QPixmap composedFallback(QSize pixels)
{
    QPixmap columnPixmap(1, pixels.height());
    {
        QPainter painter(&columnPixmap);
        const QRectF bounds{QPointF(), QSizeF(columnPixmap.size())};
        // In bands, so that the raster engine keeps these small fills on this thread.
        drawInRowBands(&painter, bounds, [&] {
            painter.fillRect(bounds, QColor(28, 30, 34));
            paintShades(painter, bounds);
        });
    }
    const QImage column = columnPixmap.toImage();
    QImage composed(pixels, column.format());
    if (composed.isNull())
        return {};
    const int pixelBytes = column.depth() / 8;
    const int rowBytes = pixelBytes * pixels.width();
    for (int y = 0; y < pixels.height(); ++y) {
        uchar* row = composed.scanLine(y);
        std::memcpy(row, column.constScanLine(y), pixelBytes);
        // Doubled until the row is full: a pixel of any byte size is copied in a few large copies.
        for (int filled = pixelBytes; filled < rowBytes; filled *= 2)
            std::memcpy(row + filled, row, std::min(filled, rowBytes - filled));
    }
    return QPixmap::fromImage(std::move(composed), Qt::NoFormatConversion);
}

} // namespace

void DesktopBackgroundView::recompose()
{
    const QSize pixels = m_size.toSize();
    if (pixels.isEmpty()) {
        m_composed = QPixmap();
        update();
        return;
    }
    // Composed once per picture and size, so a frame of the launcher only copies it. A capture comes back while
    // the launcher animates, so the picture is composed in bands of rows, which the raster engine keeps on this
    // thread: handed to its worker threads, the full-screen fills would cost the frame they land in far more.
    if (m_picture.isNull()) {
        m_composed = composedFallback(pixels);
    } else {
        QPixmap composed(pixels);
        QPainter painter(&composed);
        const QRectF bounds{QPointF(), QSizeF(pixels)};
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        drawInRowBands(&painter, bounds, [&] {
            painter.drawImage(bounds, m_picture);
            paintShades(painter, bounds);
        });
        painter.end();
        m_composed = composed;
    }
    update();
}

void DesktopBackgroundView::paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget*)
{
    if (m_composed.isNull())
        return;
    // Copied on every frame: in bands over the rows the frame exposes, so that the raster engine keeps the copy on
    // this thread. The solid shapes' bands, because the view's painter may be antialiased: a copy on whole pixels
    // comes out the same in any bands, and at a fractional scale, where its edges could differ, it stays one call.
    const QRectF exposed = option ? option->exposedRect.intersected(boundingRect()) : boundingRect();
    drawSolidShapesInRowBands(painter, exposed,
                              [&] { painter->drawPixmap(boundingRect(), m_composed, QRectF(m_composed.rect())); });
}

QVariant DesktopBackgroundView::itemChange(GraphicsItemChange change, const QVariant& value)
{
    if (change == ItemSceneHasChanged && scene()) {
        const QScreen* screen = nullptr;
        const auto views = scene()->views();
        if (!views.isEmpty() && views.first()->window())
            screen = views.first()->window()->screen();
        prepareBackground(screen, false);
    }
    return QGraphicsObject::itemChange(change, value);
}

} // namespace quill
