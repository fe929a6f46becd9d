#include "views/FolderIconView.h"

#include "views/ApplicationLocation.h"
#include "views/DevicePixels.h"

#include "platform/ui/Images.h"
#include "platform/ui/Workspace.h"

#include <QGraphicsScene>
#include <QGraphicsView>
#include <QGuiApplication>
#include <QHashFunctions>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScreen>
#include <QWindow>

#include <cmath>

namespace quill {

namespace {

// Bitmaps larger than this per side are refused rather than attempted; no icon comes near it.
constexpr int maximumBitmapSide = 16384;

constexpr int mosaicTileCount = 9;

// Sizes in keys: rounded half away from zero; what is not a finite number counts as 0.
int roundedSize(qreal value) { return std::isfinite(value) ? int(std::round(std::clamp<qreal>(value, -1e6, 1e6))) : 0; }

QString scaleText(qreal scale) { return QString::number(scale, 'g', 6); }

// A streaming hasher seeded once per process; its values never leave the process.
class ContentHasher {
public:
    void feed(QStringView text)
    {
        feed(quint64(text.size()));
        m_state = ::qHash(text, m_state);
    }
    void feed(quint64 value) { m_state = ::qHash(value, m_state); }
    void feed(double value) { m_state = ::qHash(value, m_state); }
    qint64 value() const { return qint64(m_state); }

private:
    size_t m_state = QHashSeed::globalSeed();
};

// The glass of turned folder icons, by size, corner radius and display scale: one size is in use at a time.
LruCache<QString, QImage>& turnedGlasses()
{
    static LruCache<QString, QImage> cache(8);
    return cache;
}

// `image` inside a border of one clear pixel: turned and smoothed, its edges fade out over that pixel as an
// antialiased edge does, where the bare image would end in a hard, stepped edge.
QImage withClearBorder(const QImage& image)
{
    QImage bordered(image.size() + QSize(2, 2), QImage::Format_ARGB32_Premultiplied);
    if (bordered.isNull())
        return bordered;
    bordered.fill(Qt::transparent);
    // Pixel for pixel, whatever the image's device pixel ratio.
    QImage pixels = image;
    pixels.setDevicePixelRatio(1);
    {
        QPainter painter(&bordered);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(1, 1, pixels);
    }
    bordered.setDevicePixelRatio(image.devicePixelRatio());
    return bordered;
}

} // namespace

MosaicGeometry MosaicGeometry::forSide(qreal side)
{
    MosaicGeometry g;
    g.side = side;
    g.tile = 0.19 * side;
    g.gap = 0.03 * side;
    g.canvas = 3 * g.tile + 2 * g.gap;
    g.tileCornerRadius = 0.2 * g.tile;
    return g;
}

QRectF MosaicGeometry::tileRect(int index) const
{
    const int row = index / 3;
    const int column = index % 3;
    return QRectF(column * (tile + gap), row * (tile + gap), tile, tile);
}

int MosaicGeometry::canvasPixels(qreal scale) const
{
    const qreal pixels = scale * canvas;
    if (!std::isfinite(pixels) || pixels < 1 || pixels > maximumBitmapSide)
        return 0;
    return int(pixels);
}

int tileIconPixels(qreal tile, qreal scale)
{
    const qreal pixels = std::ceil(std::max<qreal>(1, scale) * tile);
    if (!std::isfinite(pixels) || pixels < 1)
        return 1;
    return int(std::min<qreal>(pixels, maximumBitmapSide));
}

FolderIconView::FolderIconView(QGraphicsItem* parent)
    : IconAreaItem(parent)
{
    setSize(QSizeF(72, 72));
}

QRectF FolderIconView::glassRect() const
{
    const qreal s = std::max<qreal>(0, std::min(size().width(), size().height()));
    return QRectF((size().width() - 0.82 * s) / 2, (size().height() - 0.82 * s) / 2, 0.82 * s, 0.82 * s);
}

QRectF FolderIconView::compositeRect() const
{
    const qreal s = std::max<qreal>(0, std::min(size().width(), size().height()));
    const QRectF glass = glassRect();
    return QRectF(glass.x() + 0.095 * s, glass.y() + 0.095 * s, 0.63 * s, 0.63 * s);
}

qreal FolderIconView::glassCornerRadius() const
{
    return 0.21 * std::max<qreal>(0, std::min(size().width(), size().height()));
}

void FolderIconView::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    paintBackdrop(painter);
    const QRectF glass = glassRect();
    if (glass.isEmpty())
        return;
    if (painter->deviceTransform().type() > QTransform::TxScale) {
        paintTurned(painter, glass);
        return;
    }
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    paintGlass(painter, glass, glassCornerRadius());
    if (!m_compositeImage.isNull())
        painter->drawImage(compositeRect(), m_compositeImage);
}

void FolderIconView::paintTurned(QPainter* painter, const QRectF& glass)
{
    // Drawn turned and antialiased, the glass and the mosaic have many spans to a row along their edges, and the
    // raster engine hands a draw of more than about ninety spans to its worker threads, which for a page of
    // wiggling folders costs far more than the drawing. As pictures with clear borders they are drawn smoothed but
    // unantialiased, one span to a row, in bands short enough to stay on this thread.
    const qreal scale = std::max<qreal>(1, painter->device()->devicePixelRatioF());
    const qreal radius = glassCornerRadius();
    // The glass one clear device pixel in from the picture's top left, and at least one from its other edges.
    const QPointF origin = glass.topLeft() - QPointF(1, 1) / scale;
    const QSize pixels(int(std::ceil(glass.width() * scale)) + 2, int(std::ceil(glass.height() * scale)) + 2);
    const QString key = roundedPictureKey(glass.size(), scale, radius);
    std::optional<QImage> glassPicture = turnedGlasses().object(key);
    if (!glassPicture) {
        glassPicture = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        if (glassPicture->isNull())
            return;
        glassPicture->fill(Qt::transparent);
        {
            QPainter picture(&*glassPicture);
            picture.scale(scale, scale);
            picture.translate(-origin);
            paintGlass(&picture, glass, radius);
        }
        glassPicture->setDevicePixelRatio(scale);
        turnedGlasses().setObject(key, *glassPicture);
    }
    if (!m_compositeImage.isNull() && m_borderedCompositeSource != m_compositeImage.cacheKey()) {
        m_borderedComposite = withClearBorder(m_compositeImage);
        m_borderedCompositeSource = m_compositeImage.cacheKey();
    }
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    const auto draw = [painter](const QRectF& target, const QImage& image) {
        drawInRowBands(painter, target, [&] { painter->drawImage(target, image); });
    };
    draw(QRectF(origin, QSizeF(pixels) / scale), *glassPicture);
    if (!m_compositeImage.isNull() && !m_borderedComposite.isNull()) {
        // The mosaic where it lies unturned, its border one of its own pixels further out on each side.
        const QRectF mosaic = compositeRect();
        const qreal borderX = mosaic.width() / m_compositeImage.width();
        const qreal borderY = mosaic.height() / m_compositeImage.height();
        draw(mosaic.adjusted(-borderX, -borderY, borderX, borderY), m_borderedComposite);
    }
    painter->restore();
}

void FolderIconView::paintGlass(QPainter* painter, const QRectF& glass, qreal radius)
{
    if (glass.isEmpty())
        return;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // Clear glass: a light, slightly brighter-at-the-top tint with a thin light rim; the backdrop shows through.
    QLinearGradient tint(glass.topLeft(), glass.bottomLeft());
    tint.setColorAt(0, QColor(255, 255, 255, 66));
    tint.setColorAt(1, QColor(255, 255, 255, 38));
    painter->setPen(QPen(QColor(255, 255, 255, 90), 1.0));
    painter->setBrush(tint);
    painter->drawRoundedRect(glass.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    painter->restore();
}

qreal FolderIconView::displayScale(const QGraphicsItem* item)
{
    if (item && item->scene()) {
        const auto views = item->scene()->views();
        if (!views.isEmpty()) {
            const QWidget* window = views.first()->window();
            if (const QWindow* handle = window->windowHandle())
                return handle->devicePixelRatio();
            if (const QScreen* screen = window->screen())
                return screen->devicePixelRatio();
        }
    }
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        return screen->devicePixelRatio();
    return 2.0;
}

void FolderIconView::requestPreview(const LauchpadItem& item)
{
    if (!std::holds_alternative<LauchpadItem::Folder>(item.content())) {
        clearPreview();
        return;
    }
    m_representedItem = item;
    request(item, false);
}

void FolderIconView::request(const LauchpadItem& item, bool keepShownImage)
{
    const qreal side = std::max({std::min(size().width(), size().height()), size().width(), qreal(72)});
    const qreal scale = displayScale(this);
    const QString key = previewCacheKey(item, side, scale);
    if (keepShownImage && key == m_representedPreviewKey)
        return;
    m_representedPreviewKey = key;
    if (const auto cached = previewCache().object(key)) {
        m_compositeImage = *cached;
        update();
        return;
    }
    if (!keepShownImage) {
        m_compositeImage = QImage();
        update();
    }
    QPointer<FolderIconView> self(this);
    PreviewCompletion apply = [self](const QString& resultKey, const QImage& image) {
        if (self)
            self->applyPreview(resultKey, image);
    };
    // Another render may have stored it in the meantime.
    if (const auto cached = previewCache().object(key)) {
        DispatchQueue::main().async([apply, key, image = *cached] { apply(key, image); });
        return;
    }
    renderQueue().async([item, key, side, scale, apply] { renderAndCachePreview(item, key, side, scale, apply); });
}

void FolderIconView::sizeChanged()
{
    // The picture shown stays until the one for the new size arrives. A hidden view asks again when shown.
    if (m_representedItem && isVisibleTo(parentItem()))
        request(*m_representedItem, true);
}

void FolderIconView::clearPreview()
{
    m_representedItem.reset();
    m_representedPreviewKey.reset();
    m_compositeImage = QImage();
    update();
}

void FolderIconView::applyPreview(const QString& key, const QImage& image)
{
    if (m_representedPreviewKey != key)
        return;
    m_compositeImage = image;
    update();
}

FolderIconView::ImageCache& FolderIconView::previewCache()
{
    static ImageCache cache(256);
    return cache;
}

FolderIconView::ImageCache& FolderIconView::tileIconCache()
{
    static ImageCache cache(512);
    return cache;
}

DispatchQueue& FolderIconView::renderQueue() { return DispatchQueue::global(QualityOfService::UserInitiated); }

QString FolderIconView::locateApplication(const LauchpadItem::AppInfo& app)
{
    return applicationLocation(app, Workspace::shared()).value_or(QString());
}

qint64 FolderIconView::contentHash(const LauchpadItem& item)
{
    ContentHasher hasher;
    // Depth first, in order, without recursion: a layout of any depth hashes without exhausting the stack. An item
    // without children (an application: nearly every item of a large layout, hashed on every show) needs no stack.
    std::vector<const LauchpadItem*> stack;
    for (const LauchpadItem* node = &item; node;) {
        hasher.feed(QStringView(node->id()));
        if (node->title()) {
            hasher.feed(quint64(1));
            hasher.feed(QStringView(*node->title()));
        } else {
            hasher.feed(quint64(0));
        }
        const auto& content = node->content();
        if (const auto* children = node->children()) {
            hasher.feed(quint64(children->size()));
            for (auto it = children->rbegin(); it != children->rend(); ++it)
                stack.push_back(&*it);
        } else if (const auto* app = std::get_if<LauchpadItem::AppInfo>(&content)) {
            hasher.feed(QStringView(app->bundleID));
            hasher.feed(app->modificationDate);
        } else if (std::holds_alternative<LauchpadItem::Placeholder>(content)) {
            hasher.feed(u"placeholder");
        } else {
            hasher.feed(u"unknown");
        }
        node = nullptr;
        if (!stack.empty()) {
            node = stack.back();
            stack.pop_back();
        }
    }
    return hasher.value();
}

QString FolderIconView::previewCacheKey(const LauchpadItem& item, qreal side, qreal scale)
{
    return item.id() + u'#' + QString::number(std::max(1, roundedSize(side))) + u'@' + scaleText(scale) + QLatin1String("x#")
        + QString::number(contentHash(item));
}

QString FolderIconView::appIconCacheKey(const QString& path, qreal tile, qreal scale, double modificationDate)
{
    return path + u'#' + QString::number(roundedSize(tile)) + u'@'
        + scaleText(scale) + QLatin1String("x#") + QString::number(modificationDate, 'g', 17);
}

void FolderIconView::renderAndCachePreview(const LauchpadItem& item, const QString& key, qreal side, qreal scale,
                                           PreviewCompletion completion)
{
    const QImage image = makeCompositeImage(item, side, scale);
    if (!image.isNull() && !key.isEmpty())
        previewCache().setObject(key, image);
    if (completion)
        DispatchQueue::main().async([completion = std::move(completion), key, image] { completion(key, image); });
}

void FolderIconView::prewarmPreviews(const std::vector<LauchpadItem>& items, qreal side, qreal scale)
{
    if (!(side > 0) || items.empty())
        return;
    const qreal mosaicSide = std::max<qreal>(72, side);
    for (const LauchpadItem& item : items) {
        if (!std::holds_alternative<LauchpadItem::Folder>(item.content()))
            continue;
        const QString key = previewCacheKey(item, mosaicSide, scale);
        if (previewCache().object(key))
            continue;
        renderQueue().async([item, key, mosaicSide, scale] { renderAndCachePreview(item, key, mosaicSide, scale, {}); });
    }
}

QImage FolderIconView::makeCompositeImage(const LauchpadItem& item, qreal side, qreal scale)
{
    const MosaicGeometry geometry = MosaicGeometry::forSide(side);
    const QList<QImage> icons = collectPreviewIcons(item, geometry.tile, scale);
    if (icons.isEmpty())
        return {};
    const int pixels = geometry.canvasPixels(scale);
    if (pixels <= 0)
        return {};
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return {};
    // No background: the cells without an icon stay transparent and the glass shows through.
    image.fill(Qt::transparent);
    const qreal pixelsPerPoint = pixels / geometry.canvas;
    {
        QPainter painter(&image);
        if (!painter.isActive())
            return {};
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.scale(pixelsPerPoint, pixelsPerPoint);
        for (int i = 0; i < icons.size() && i < mosaicTileCount; ++i) {
            const QRectF cell = geometry.tileRect(i);
            QPainterPath clip;
            clip.addRoundedRect(cell, geometry.tileCornerRadius, geometry.tileCornerRadius);
            painter.save();
            painter.setClipPath(clip);
            painter.drawImage(cell, icons[i]);
            painter.restore();
        }
    }
    image.setDevicePixelRatio(pixelsPerPoint);
    return image;
}

QList<QImage> FolderIconView::collectPreviewIcons(const LauchpadItem& item, qreal tile, qreal scale)
{
    QList<QImage> icons;
    const auto* folder = std::get_if<LauchpadItem::Folder>(&item.content());
    if (!folder)
        return icons;
    for (const LauchpadItem& page : folder->pages) {
        const auto* items = std::get_if<LauchpadItem::Page>(&page.content());
        if (!items)
            continue;
        for (const LauchpadItem& child : items->items) {
            const LauchpadItem::AppInfo* app = child.appInfo();
            if (!app)
                continue;
            const QString path = locateApplication(*app);
            if (path.isEmpty())
                continue;
            const QString key = appIconCacheKey(path, tile, scale, app->modificationDate);
            QImage icon;
            if (const auto cached = tileIconCache().object(key)) {
                icon = *cached;
            } else {
                icon = loadAppIcon(path, tile, scale);
                if (icon.isNull())
                    continue;
                tileIconCache().setObject(key, icon);
            }
            icons.append(icon);
            if (icons.size() == mosaicTileCount)
                return icons;
        }
    }
    return icons;
}

QImage FolderIconView::loadAppIcon(const QString& path, qreal tile, qreal scale)
{
    const QImage icon = Workspace::shared().iconForFile(path, tileIconPixels(tile, scale));
    if (icon.isNull())
        return icon;
    // One bitmap of exactly the tile's pixels, so composing never rescales a large multi-size icon.
    return Images::renderAtScale(icon, QSizeF(tile, tile), scale, Images::PixelRounding::Up);
}

} // namespace quill
