#include "views/FolderContainerViewController.h"

#include "platform/Dispatch.h"
#include "platform/ui/Images.h"
#include "views/DevicePixels.h"
#include "views/FolderIconView.h"
#include "views/LaunchpadCollectionView.h"

#include <QFont>
#include <QGuiApplication>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QProxyStyle>
#include <QStyle>
#include <QStyleHints>
#include <QStyleOptionFrame>
#include <QTimerEvent>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace quill {

FolderOverlayItem::FolderOverlayItem(QGraphicsItem* parent) : QGraphicsObject(parent)
{
    setFlag(ItemHasNoContents);
}

void FolderOverlayItem::setSize(const QSizeF& size)
{
    if (size == m_size)
        return;
    prepareGeometryChange();
    m_size = size;
    emit resized();
}

QRectF FolderOverlayItem::boundingRect() const { return {QPointF(), m_size}; }

namespace {

QPainterPath roundedPath(const QRectF& rect, qreal radius)
{
    QPainterPath path;
    const qreal r = std::min({radius, rect.width() / 2, rect.height() / 2});
    path.addRoundedRect(rect, r, r);
    return path;
}

// Qt's raster engine hands each batch of more than about a hundred spans to its worker threads, which for a tall,
// narrow shape (a line down a side: one to three short spans a row) costs many times the drawing itself. Such a
// shape is drawn in pieces of at most `rows` device rows, cut on whole device rows, where antialiased pieces meet
// without a seam.
template <class Draw>
void inRowPieces(QPainter* painter, const QRectF& rect, int rows, Draw&& draw)
{
    const QTransform device = painter->deviceTransform();
    if (device.type() > QTransform::TxScale || !(device.m22() > 0)) {
        draw(rect);
        return;
    }
    const qreal top = rect.top() * device.m22() + device.dy(), bottom = rect.bottom() * device.m22() + device.dy();
    qreal from = rect.top();
    for (qreal cut = std::floor(top) + rows; cut < bottom; cut += rows) {
        const qreal to = (cut - device.dy()) / device.m22();
        draw(QRectF(rect.left(), from, rect.width(), to - from));
        from = to;
    }
    draw(QRectF(rect.left(), from, rect.width(), rect.bottom() - from));
}

// The panel's soft shadow, as a picture of a smaller panel with the same corners cut into slices: the shadow of a
// straight side is the same all along it, so one column (and one row) of the small picture stretched to the panel's
// length gives the whole side. The slices that hold nothing (the inside of the panel, where the shadow does not show,
// and the blurred shadow's empty outer rim) are left out, so a frame draws little more than the shadow itself.
struct PanelShadow {
    QImage picture;
    qreal scale = 0;
    QSizeF size;
    // Pixels of the picture, each slice once: the source rectangle and where it goes, in points of the item.
    std::vector<std::pair<QRect, QRectF>> slices;
};

// The panel: a dark translucent rounded rectangle with a thin light rim, casting a soft shadow below. The panel and
// its rim are drawn as paths on every frame, so they stay sharp at any scale of the animation and cost a flat fill;
// the shadow is drawn from its slices, made once per size and display scale. They are made on a worker as soon as the
// panel is laid out, or drawn on a display of another scale; a frame that comes before them shows the panel without
// its shadow (the first frames of an open, where the panel is small and nearly clear) and the panel is drawn again
// when they come. Made on the main thread, they would cost that frame several milliseconds.
class FolderPanelItem final : public QGraphicsObject {
public:
    static constexpr qreal kShadowBlur = 30;
    static constexpr qreal kShadowOffsetY = 5; // downwards
    // The shadow picture's margin around the panel, room for the blur to fade out in.
    static constexpr qreal kShadowMargin = 2 * kShadowBlur;
    // How far beyond the panel's silhouette the blurred shadow holds anything (the blur fades out within 35 to 39
    // points, by the display scale): the item's bounds reach no farther, so a frame repaints no more of the window
    // than the shadow covers.
    static constexpr qreal kShadowReach = 40;

    explicit FolderPanelItem(QGraphicsItem* parent) : QGraphicsObject(parent) {}

    QSizeF size() const { return m_size; }
    void setSize(const QSizeF& size)
    {
        if (size == m_size)
            return;
        prepareGeometryChange();
        m_size = size;
        m_shadow = PanelShadow();
        setTransformOriginPoint(size.width() / 2, size.height() / 2);
        prepare(FolderIconView::displayScale(this));
    }

    QRectF boundingRect() const override { return bounds(m_size); }
    QPainterPath shape() const override { return panelPath(QRectF(QPointF(), m_size)); }
    void paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) override
    {
        if (m_size.isEmpty())
            return;
        const qreal scale = std::max<qreal>(1, painter->device()->devicePixelRatioF());
        painter->save();
        if (m_shadow.size == m_size && m_shadow.scale == scale)
            drawShadow(painter, scale);
        else
            prepare(scale);
        painter->setRenderHint(QPainter::Antialiasing);
        drawPanel(painter, QRectF(QPointF(), m_size));
        painter->restore();
    }

private:
    void drawShadow(QPainter* painter, qreal scale) const
    {
        // The slices meet edge to edge: drawn without antialiasing, every device pixel belongs to exactly one.
        painter->setRenderHint(QPainter::Antialiasing, false);
        // The stretched slices come last. Each is one row or column of pixels repeated: drawn one device pixel for
        // one across it, it needs no smoothing, which would round its pixels one level off the other slices'.
        const QTransform device = painter->deviceTransform();
        const bool unsmoothed = painter->testRenderHint(QPainter::SmoothPixmapTransform) &&
                                isOnePixelForOne(device, scale);
        // Each slice's edges are moved to the nearest device pixel edge, so that neighbouring slices, scaled by the
        // animation, meet without a column or row drawn twice or left out.
        const bool snaps = device.type() <= QTransform::TxScale && device.m11() > 0 && device.m22() > 0;
        const auto snap = [](qreal at, qreal scale, qreal offset) { return (std::round(at * scale + offset) - offset) / scale; };
        bool stretching = false;
        for (const auto& [source, sliceTarget] : m_shadow.slices) {
            if (!stretching && (source.width() == 1 || source.height() == 1)) {
                stretching = true;
                if (unsmoothed)
                    painter->setRenderHint(QPainter::SmoothPixmapTransform, false);
            }
            const QRectF target = !snaps ? sliceTarget
                                         : QRectF(QPointF(snap(sliceTarget.left(), device.m11(), device.dx()),
                                                          snap(sliceTarget.top(), device.m22(), device.dy())),
                                                  QPointF(snap(sliceTarget.right(), device.m11(), device.dx()),
                                                          snap(sliceTarget.bottom(), device.m22(), device.dy())));
            if (target.isEmpty())
                continue;
            if (source.height() == 1) // a side's stretch: one span a row
                inRowPieces(painter, target, 90, [&, &source = source](const QRectF& piece) {
                    painter->drawImage(piece, m_shadow.picture, source);
                });
            else
                painter->drawImage(target, m_shadow.picture, source);
        }
    }

    static constexpr qreal kRimWidth = 1.5;

    // The rim's arc at one corner of the panel.
    static QPainterPath rimArc(const QRectF& panel, qreal radius, Qt::Corner corner)
    {
        const QRectF line = panel.adjusted(kRimWidth / 2, kRimWidth / 2, -kRimWidth / 2, -kRimWidth / 2);
        const qreal arc = 2 * (radius - kRimWidth / 2);
        const bool right = corner == Qt::TopRightCorner || corner == Qt::BottomRightCorner;
        const bool bottom = corner == Qt::BottomLeftCorner || corner == Qt::BottomRightCorner;
        const QRectF box(QPointF(right ? line.right() - arc : line.left(), bottom ? line.bottom() - arc : line.top()),
                         QSizeF(arc, arc));
        const qreal startAngle = corner == Qt::TopLeftCorner ? 90 : corner == Qt::TopRightCorner ? 0
                                 : corner == Qt::BottomRightCorner                            ? 270
                                                                                              : 180;
        QPainterPath path;
        path.arcMoveTo(box, startAngle);
        path.arcTo(box, startAngle, 90);
        return path;
    }

    // The panel: its dark fill, then the rim, a 1.5-point light line just inside its edge (arcs at the corners,
    // rectangles along the sides). One path filled at once would make a few thousand spans, which the raster
    // engine hands to its worker threads (see inRowPieces), so the panel is drawn in pieces that meet on whole device
    // pixels: a grid cut where the corners' curves end, whose straight parts are rectangles cut into bands of rows,
    // and whose corners are filled and stroked alone (a small panel with the same corner stands in for the whole, to
    // keep each fill cheap) through a clip of a few rows at a time. Every pixel gets the fill, the arc and the
    // straight rim in the same order as from whole shapes.
    static void drawPanel(QPainter* painter, const QRectF& panel)
    {
        const QColor fill(0, 0, 0, 153);
        const QColor rim(255, 255, 255, 51);
        const qreal radius = std::min({FolderContainerViewController::kPanelCornerRadius, panel.width() / 2,
                                       panel.height() / 2});
        const QPen rimPen(rim, kRimWidth, Qt::SolidLine, Qt::FlatCap);
        constexpr Qt::Corner corners[] = {Qt::TopLeftCorner, Qt::TopRightCorner, Qt::BottomRightCorner,
                                          Qt::BottomLeftCorner};
        const QTransform device = painter->deviceTransform();
        const QRectF on = device.mapRect(panel);
        // Device columns and rows of the cuts: the panel's edges and the ends of the corners' curves, outwards.
        const int xs[] = {int(std::floor(on.left())), int(std::ceil(on.left() + radius * device.m11())),
                          int(std::floor(on.right() - radius * device.m11())), int(std::ceil(on.right()))};
        const int ys[] = {int(std::floor(on.top())), int(std::ceil(on.top() + radius * device.m22())),
                          int(std::floor(on.bottom() - radius * device.m22())), int(std::ceil(on.bottom()))};
        if (device.type() > QTransform::TxScale || !(device.m11() > 0) || !(device.m22() > 0) || xs[1] > xs[2] ||
            ys[1] > ys[2] || radius <= kRimWidth) {
            painter->fillPath(panelPath(panel), fill);
            QPainterPath arcs;
            for (const Qt::Corner corner : corners)
                arcs.addPath(rimArc(panel, radius, corner));
            painter->strokePath(arcs, rimPen);
            drawStraightRim(painter, panel, radius, rim);
            return;
        }
        const QTransform toItem = device.inverted();
        // The part of the panel in device pixels [x0, x1) x [y0, y1), in the item's points.
        const auto within = [&](int x0, int x1, int y0, int y1) {
            return toItem.mapRect(QRectF(QPointF(x0, y0), QPointF(x1, y1))).intersected(panel);
        };
        // As paths, the pieces are rasterized as the whole shape is (fillRect takes another rasterizer, whose edges
        // differ by a level).
        const auto fillRect = [&](const QRectF& piece) {
            QPainterPath path;
            path.addRect(piece);
            painter->fillPath(path, fill);
        };
        // The straight parts: the full width between the corners (an edge pixel, the inside and an edge pixel a
        // row), and the top and bottom between the corners (one span a row).
        inRowPieces(painter, within(xs[0], xs[3], ys[1], ys[2]), 30, fillRect);
        inRowPieces(painter, within(xs[1], xs[2], ys[0], ys[1]), 90, fillRect);
        inRowPieces(painter, within(xs[1], xs[2], ys[2], ys[3]), 90, fillRect);
        // The corners, each through its own clip.
        const QSizeF stand(2 * radius + 2 / device.m11(), 2 * radius + 2 / device.m22());
        for (const Qt::Corner corner : corners) {
            const bool right = corner == Qt::TopRightCorner || corner == Qt::BottomRightCorner;
            const bool bottom = corner == Qt::BottomLeftCorner || corner == Qt::BottomRightCorner;
            const QPainterPath shape = panelPath(
                QRectF(QPointF(right ? panel.right() - stand.width() : panel.left(),
                               bottom ? panel.bottom() - stand.height() : panel.top()),
                       stand));
            const QPainterPath arc = rimArc(panel, radius, corner);
            const int x0 = right ? xs[2] : xs[0], x1 = right ? xs[3] : xs[1];
            const int top = bottom ? ys[2] : ys[0], end = bottom ? ys[3] : ys[1];
            for (int y = top; y < end; y += kCornerRows) {
                painter->save();
                // Set without antialiasing, the clip is the rectangle of whole device pixels, not a shape.
                painter->setRenderHint(QPainter::Antialiasing, false);
                painter->setClipRect(toItem.mapRect(QRectF(QPointF(x0, y), QPointF(x1, std::min(y + kCornerRows, end)))),
                                     Qt::IntersectClip);
                painter->setRenderHint(QPainter::Antialiasing);
                painter->fillPath(shape, fill);
                painter->strokePath(arc, rimPen);
                painter->restore();
            }
        }
        drawStraightRim(painter, panel, radius, rim);
    }
    // Rows of a corner drawn at once: its curve and the rim's arc make a few spans a row.
    static constexpr int kCornerRows = 8;

    // The rim's straight parts, the upright ones drawn in pieces (see inRowPieces).
    static void drawStraightRim(QPainter* painter, const QRectF& panel, qreal radius, const QColor& colour)
    {
        const qreal straightWidth = panel.width() - 2 * radius, straightHeight = panel.height() - 2 * radius;
        if (straightWidth > 0) {
            painter->fillRect(QRectF(panel.left() + radius, panel.top(), straightWidth, kRimWidth), colour);
            painter->fillRect(QRectF(panel.left() + radius, panel.bottom() - kRimWidth, straightWidth, kRimWidth),
                              colour);
        }
        if (straightHeight > 0) {
            for (const qreal x : {panel.left(), panel.right() - kRimWidth})
                inRowPieces(painter, QRectF(x, panel.top() + radius, kRimWidth, straightHeight), 30,
                            [&](const QRectF& piece) { painter->fillRect(piece, colour); });
        }
    }

private:
    static QRectF bounds(const QSizeF& size)
    {
        return QRectF(QPointF(), size).adjusted(-kShadowReach, -kShadowReach + kShadowOffsetY, kShadowReach,
                                                kShadowReach + kShadowOffsetY);
    }
    // The shadow's picture: the panel with room around it for the blur.
    static QRectF pictureArea(const QSizeF& size)
    {
        return QRectF(QPointF(), size).adjusted(-kShadowMargin, -kShadowMargin, kShadowMargin,
                                                kShadowMargin + kShadowOffsetY);
    }
    static QPainterPath panelPath(const QRectF& rect)
    {
        return roundedPath(rect, FolderContainerViewController::kPanelCornerRadius);
    }

    // Starts making the shadow for this size at `scale` off the main thread, unless it is on its way already. It is
    // kept when it comes while the panel still has that size and no other scale was asked for since.
    void prepare(qreal scale)
    {
        if (m_size.isEmpty() || !(scale > 0))
            return;
        scale = std::max<qreal>(1, scale);
        if (m_shadowAskedFor == std::pair(m_size, scale))
            return;
        m_shadowAskedFor = {m_size, scale};
        QPointer<FolderPanelItem> self(this);
        const QSizeF size = m_size;
        DispatchQueue::global(QualityOfService::UserInitiated).async([self, size, scale] {
            PanelShadow shadow = makeShadow(size, scale);
            DispatchQueue::main().async([self, shadow = std::move(shadow)] {
                if (!self || self->m_shadowAskedFor != std::pair(shadow.size, shadow.scale))
                    return;
                self->m_shadow = shadow;
                self->update();
            });
        });
    }

    // The shadow of a panel of `size` points at `scale` pixels per point: the panel's silhouette in black at half
    // opacity, blurred, moved down, and cleared where the panel is (the panel is translucent).
    static QImage shadowPicture(const QSizeF& size, qreal scale)
    {
        const QRectF area = pictureArea(size);
        const QPainterPath path = panelPath(QRectF(-area.topLeft(), size));
        const QSize pixels(int(std::ceil(area.width() * scale)), int(std::ceil(area.height() * scale)));
        QImage silhouette(pixels, QImage::Format_ARGB32_Premultiplied);
        if (silhouette.isNull())
            return silhouette;
        silhouette.fill(Qt::transparent);
        {
            QPainter p(&silhouette);
            p.setRenderHint(QPainter::Antialiasing);
            p.scale(scale, scale);
            p.translate(0, kShadowOffsetY);
            p.fillPath(path, QColor(0, 0, 0, 128));
        }
        QImage picture = Images::gaussianBlur(silhouette, kShadowBlur / 2 * scale);
        if (picture.isNull())
            picture = silhouette;
        QPainter p(&picture);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(scale, scale);
        p.setCompositionMode(QPainter::CompositionMode_Clear);
        p.fillPath(path, Qt::transparent);
        return picture;
    }

    // How many pixels a side of `length` points can lose at `scale` and still keep its corners and, between them,
    // a stretch whose shadow is that of a straight side: beyond the corner's radius, the blur's reach (well within
    // two blur radii) and the shadow's offset. The cut is a whole number of 2 blur radii, so the blur, which works
    // in blocks counted from the picture's top left, meets the same pixels beyond the cut as in the full picture.
    static int removable(qreal length, qreal scale)
    {
        const qreal corner = FolderContainerViewController::kPanelCornerRadius + 2 * kShadowBlur + kShadowOffsetY;
        const int step = std::max(1, int(std::lround(2 * kShadowBlur * scale)));
        const int spare = int(std::floor(length * scale)) - int(std::ceil(2 * corner * scale)) - 2;
        return spare > 0 ? spare / step * step : 0;
    }

    // The smallest rectangle of `picture` outside which every pixel is clear.
    static QRect nonEmptyPart(const QImage& picture)
    {
        int left = picture.width(), right = -1, top = picture.height(), bottom = -1;
        for (int y = 0; y < picture.height(); ++y) {
            const auto* row = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
            for (int x = 0; x < picture.width(); ++x) {
                if (qAlpha(row[x])) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                    top = std::min(top, y);
                    bottom = y;
                }
            }
        }
        return QRect(QPoint(left, top), QPoint(right, bottom));
    }

    static PanelShadow makeShadow(const QSizeF& size, qreal scale)
    {
        PanelShadow shadow;
        shadow.size = size;
        shadow.scale = scale;
        const int cutX = removable(size.width(), scale), cutY = removable(size.height(), scale);
        const QSizeF small(size.width() - cutX / scale, size.height() - cutY / scale);
        shadow.picture = shadowPicture(small, scale);
        if (shadow.picture.isNull())
            return shadow;
        const QImage& picture = shadow.picture;

        // Cuts into the picture, in pixels: the ends of what the blur left in it (the clear rim beyond is never
        // drawn), the panel's sides and the ends of its corners' curves (which separate the empty inside from what
        // shows), and the one column and row in the middle that are stretched over what was cut.
        const QRect drawn = nonEmptyPart(picture);
        if (drawn.isEmpty())
            return shadow;
        const qreal margin = kShadowMargin * scale, radius = FolderContainerViewController::kPanelCornerRadius * scale;
        const auto cuts = [&](int first, int last, qreal panelLength, int& middle) {
            middle = int(std::floor(margin + panelLength * scale / 2));
            const qreal end = margin + panelLength * scale;
            std::vector<int> at{int(std::floor(margin)) + 2, int(std::ceil(margin + radius)) + 1, middle, middle + 1,
                                int(std::floor(end - radius)) - 1, int(std::ceil(end)) - 2};
            std::erase_if(at, [&](int cut) { return cut <= first || cut >= last; });
            at.push_back(first);
            at.push_back(last);
            std::sort(at.begin(), at.end());
            at.erase(std::unique(at.begin(), at.end()), at.end());
            return at;
        };
        int middleX = 0, middleY = 0;
        const std::vector<int> xs = cuts(drawn.left(), drawn.right() + 1, small.width(), middleX);
        const std::vector<int> ys = cuts(drawn.top(), drawn.bottom() + 1, small.height(), middleY);
        // Where a picture pixel `at` (its start) goes, in points of the item: beyond the middle, moved by the cut.
        const QPointF origin = pictureArea(size).topLeft();
        const auto placeX = [&](int at) { return origin.x() + (at > middleX ? at + cutX : at) / scale; };
        const auto placeY = [&](int at) { return origin.y() + (at > middleY ? at + cutY : at) / scale; };
        const auto holdsSomething = [&](const QRect& rect) {
            for (int y = rect.top(); y <= rect.bottom(); ++y) {
                const auto* row = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
                for (int x = rect.left(); x <= rect.right(); ++x)
                    if (qAlpha(row[x]))
                        return true;
            }
            return false;
        };
        for (std::size_t j = 0; j + 1 < ys.size(); ++j) {
            for (std::size_t i = 0; i + 1 < xs.size(); ++i) {
                const QRect source(QPoint(xs[i], ys[j]), QPoint(xs[i + 1] - 1, ys[j + 1] - 1));
                if (holdsSomething(source))
                    shadow.slices.emplace_back(source, QRectF(QPointF(placeX(xs[i]), placeY(ys[j])),
                                                              QPointF(placeX(xs[i + 1]), placeY(ys[j + 1]))));
            }
        }
        std::stable_partition(shadow.slices.begin(), shadow.slices.end(), [&](const auto& slice) {
            return slice.first.left() != middleX && slice.first.top() != middleY;
        });
        return shadow;
    }

    QSizeF m_size;
    PanelShadow m_shadow;
    // The size and scale of the shadow last asked of a worker.
    std::pair<QSizeF, qreal> m_shadowAskedFor;
};

// Clips the folder grid to the panel's rounded shape.
class ContentMaskItem final : public QGraphicsObject {
public:
    explicit ContentMaskItem(QGraphicsItem* parent) : QGraphicsObject(parent)
    {
        setFlag(ItemClipsChildrenToShape);
        setFlag(ItemHasNoContents);
    }
    void setSize(const QSizeF& size)
    {
        prepareGeometryChange();
        m_size = size;
    }
    QRectF boundingRect() const override { return {QPointF(), m_size}; }
    // The rounded shape only while something drawn reaches into a corner; else the plain rectangle, which clips the
    // same pixels. A rectangle on whole pixels leaves the grid's pictures on the raster engine's direct path; a
    // rounded clip sends every one of them through its span path and its worker threads.
    QPainterPath shape() const override
    {
        const QRectF rect = boundingRect();
        if (reachesIntoCorner(*this, rect))
            return roundedPath(rect, FolderContainerViewController::kPanelCornerRadius);
        QPainterPath path;
        path.addRect(rect);
        return path;
    }
    void paint(QPainter*, const QStyleOptionGraphicsItem*, QWidget*) override {}

private:
    // Whether a visible item under `parent` that draws something overlaps a corner square of `rect` (this item's
    // coordinates), where the rounded shape and the rectangle differ.
    bool reachesIntoCorner(const QGraphicsItem& parent, const QRectF& rect) const
    {
        const qreal r = std::min({FolderContainerViewController::kPanelCornerRadius, rect.width() / 2,
                                  rect.height() / 2});
        for (const QGraphicsItem* child : parent.childItems()) {
            if (!child->isVisible())
                continue;
            if (!(child->flags() & ItemHasNoContents)) {
                const QRectF drawn = child->mapRectToItem(this, child->boundingRect());
                for (const QRectF& corner : {QRectF(rect.left(), rect.top(), r, r), QRectF(rect.right() - r, rect.top(), r, r),
                                             QRectF(rect.left(), rect.bottom() - r, r, r),
                                             QRectF(rect.right() - r, rect.bottom() - r, r, r)})
                    if (drawn.intersects(corner))
                        return true;
            }
            if (reachesIntoCorner(*child, rect))
                return true;
        }
        return false;
    }

    QSizeF m_size;
};

double finiteOr(double value, double fallback) { return std::isfinite(value) ? value : fallback; }

// The inner margin a line edit keeps on each side of its line of text.
constexpr int lineEditHorizontalMargin = 2;

// Keeps the line edit's own caret out of the picture (see FolderTitleField).
class NoTextCursorStyle : public QProxyStyle {
public:
    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override
    {
        return metric == PM_TextCursorWidth ? 0 : QProxyStyle::pixelMetric(metric, option, widget);
    }
};

// The caret of a 32 px title.
constexpr int caretWidth = 2;

} // namespace

FolderTitleField::FolderTitleField(QWidget* parent) : QLineEdit(parent)
{
    auto* style = new NoTextCursorStyle;
    style->setParent(this);
    setStyle(style);
    connect(this, &QLineEdit::cursorPositionChanged, this, &FolderTitleField::restartBlink);
    connect(this, &QLineEdit::textChanged, this, &FolderTitleField::restartBlink);
    connect(this, &QLineEdit::selectionChanged, this, &FolderTitleField::restartBlink);
}

QRect FolderTitleField::caretRect() const
{
    if (!hasFocus() || !m_caretLit || hasSelectedText())
        return {};
    // The edit's cursor rectangle is centred on the position between two characters.
    const QRect around = cursorRect();
    return QRect(around.center().x() - caretWidth / 2 + 1, around.top(), caretWidth, around.height());
}

void FolderTitleField::restartBlink()
{
    const QRect before = caretRect();
    m_caretLit = hasFocus();
    const int period = QGuiApplication::styleHints()->cursorFlashTime();
    if (m_caretLit && period > 0)
        m_blink.start(period / 2, this);
    else
        m_blink.stop();
    update(before | caretRect());
}

void FolderTitleField::focusInEvent(QFocusEvent* event)
{
    QLineEdit::focusInEvent(event);
    restartBlink();
}

void FolderTitleField::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    restartBlink();
}

void FolderTitleField::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != m_blink.timerId()) {
        QLineEdit::timerEvent(event);
        return;
    }
    const QRect lit = caretRect();
    m_caretLit = !m_caretLit;
    update(lit | caretRect());
}

QRect FolderTitleField::lineRect() const
{
    QStyleOptionFrame panel;
    initStyleOption(&panel);
    const QRect contents = style()->subElementRect(QStyle::SE_LineEditContents, &panel, this).marginsRemoved(textMargins());
    const int lineHeight = fontMetrics().height();
    return QRect(contents.x() + lineEditHorizontalMargin, contents.y() + (contents.height() - lineHeight + 1) / 2,
                 contents.width() - 2 * lineEditHorizontalMargin, lineHeight);
}

QString FolderTitleField::displayedText() const
{
    if (hasFocus())
        return text();
    return fontMetrics().elidedText(text(), Qt::ElideRight, lineRect().width());
}

void FolderTitleField::paintEvent(QPaintEvent* event)
{
    const QString shown = displayedText();
    if (shown == text()) {
        QLineEdit::paintEvent(event);
        if (const QRect caret = caretRect(); !caret.isEmpty())
            QPainter(this).fillRect(caret, palette().color(QPalette::Text));
        return;
    }
    // The field's panel, then the cut name centred on the line where the field draws its text.
    QPainter painter(this);
    QStyleOptionFrame panel;
    initStyleOption(&panel);
    style()->drawPrimitive(QStyle::PE_PanelLineEdit, &panel, &painter, this);
    const QRect line = lineRect();
    const qreal advance = QFontMetricsF(font()).horizontalAdvance(shown);
    painter.setPen(palette().color(QPalette::Text));
    painter.drawText(QPointF(line.x() + (line.width() - advance) / 2, line.y() + fontMetrics().ascent()), shown);
}

FolderContainerViewController::FolderContainerViewController(LaunchpadCollectionView* collectionView,
                                                             QObject* parent)
    : QObject(parent), m_collectionView(collectionView)
{
    // Back to front: the panel, the clipped grid, the header with the title.
    m_view = new FolderOverlayItem;
    m_view->hide();
    m_backgroundContainerView = new FolderPanelItem(m_view);
    m_contentMaskView = new ContentMaskItem(m_view);
    if (collectionView)
        collectionView->setParentItem(m_contentMaskView);
    m_headerView = new FolderOverlayItem(m_view);

    m_titleLabel = new FolderTitleField;
    QFont font = m_titleLabel->font();
    font.setPixelSize(32);
    font.setWeight(QFont::DemiBold);
    m_titleLabel->setFont(font);
    m_titleLabel->setAlignment(Qt::AlignCenter);
    m_titleLabel->setFrame(false);
    m_titleLabel->setAttribute(Qt::WA_TranslucentBackground);
    QPalette palette = m_titleLabel->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Text, Qt::white);
    m_titleLabel->setPalette(palette);
    m_titleProxy = new QGraphicsProxyWidget(m_headerView);
    m_titleProxy->setWidget(m_titleLabel);

    connect(m_view, &FolderOverlayItem::resized, this, &FolderContainerViewController::layoutSubviews);
}

FolderContainerViewController::~FolderContainerViewController()
{
    stopFolderAnimationDisplayLink();
    // The overlay's items belong to the scene once added to one; otherwise to this controller.
    if (m_view && !m_view->scene())
        delete m_view;
}

void FolderContainerViewController::layoutSubviews()
{
    const QSizeF size = m_view->size();
    const qreal width = size.width() * kPanelWidthFraction;
    m_panelFrame = QRectF((size.width() - width) / 2, kPanelTop, width,
                          std::max<qreal>(0, size.height() - kPanelBottom - kPanelTop));
    auto* panel = static_cast<FolderPanelItem*>(m_backgroundContainerView);
    panel->setSize(m_panelFrame.size());
    panel->setPos(m_panelFrame.topLeft());
    static_cast<ContentMaskItem*>(m_contentMaskView)->setSize(m_panelFrame.size());
    m_contentMaskView->setPos(m_panelFrame.topLeft());
    if (m_collectionView) {
        // The grid reaches a little beyond the mask at the top and bottom, where the mask clips it.
        m_collectionView->setPos(0, -kGridOverhang);
        m_collectionView->setSize({m_panelFrame.width(), m_panelFrame.height() + 2 * kGridOverhang});
    }
    m_headerView->setSize({m_panelFrame.width(), kHeaderHeight});
    m_headerView->setPos(m_panelFrame.left(), m_panelFrame.top() - kHeaderGap - kHeaderHeight);
    const qreal titleHeight = m_titleLabel->sizeHint().height();
    m_titleProxy->setGeometry(QRectF((m_panelFrame.width() - kTitleWidth) / 2, (kHeaderHeight - titleHeight) / 2,
                                     kTitleWidth, titleHeight));
}

bool FolderContainerViewController::hasFolderItems() const { return m_view && m_collectionView; }

FolderIconPlacement FolderContainerViewController::iconPlacement(const std::optional<QRectF>& sceneFrame,
                                                                  QPointF panelCentre) const
{
    std::optional<QRectF> frame;
    if (sceneFrame && m_view->scene())
        frame = m_view->mapRectFromScene(*sceneFrame);
    return folderIconPlacement(frame, panelCentre, m_panelFrame.size());
}

FolderPresentedState FolderContainerViewController::presentedState() const
{
    const QPointF panelCentre = m_panelFrame.center();
    FolderPresentedState state;
    const QSizeF panelSize = static_cast<FolderPanelItem*>(m_backgroundContainerView)->size();
    const QPointF position = m_backgroundContainerView->pos() + QPointF(panelSize.width() / 2, panelSize.height() / 2);
    state.backgroundPosition = position.isNull() ? panelCentre : position;
    const double scale = m_backgroundContainerView->scale();
    state.backgroundScale = std::isfinite(scale) && scale > 0 ? scale : 1;
    state.backgroundOpacity = finiteOr(m_backgroundContainerView->opacity(), 1);
    state.headerOpacity = finiteOr(m_headerView->opacity(), 1);
    state.headerTranslationY = finiteOr(m_headerView->transform().dy(), 0);
    state.collectionOpacity = m_collectionView ? finiteOr(m_collectionView->opacity(), 1) : 1;
    return state;
}

void FolderContainerViewController::applyFolderAnimation(const FolderDisplayLinkAnimation& animation,
                                                         double elapsed)
{
    if (!hasFolderItems())
        return;
    const FolderAnimationFrame frame = folderAnimationFrame(animation, elapsed);
    const QSizeF panelSize = static_cast<FolderPanelItem*>(m_backgroundContainerView)->size();
    m_backgroundContainerView->setPos(frame.backgroundPosition
                                      - QPointF(panelSize.width() / 2, panelSize.height() / 2));
    m_backgroundContainerView->setScale(frame.backgroundScale);
    m_backgroundContainerView->setOpacity(frame.backgroundOpacity);
    m_headerView->setTransform(QTransform::fromTranslate(0, frame.headerTranslationY));
    m_headerView->setOpacity(frame.headerOpacity);
    m_collectionView->setOpacity(frame.collectionOpacity);
}

void FolderContainerViewController::animateOpen(std::optional<QRectF> sourceFrame, int token)
{
    if (!hasFolderItems())
        return;
    stopFolderAnimationDisplayLink();
    const QPointF panelCentre = m_panelFrame.center();
    FolderDisplayLinkAnimation animation =
        makeFolderOpenAnimation(token, iconPlacement(sourceFrame, panelCentre), panelCentre);
    applyFolderAnimation(animation, 0);
    if (startFolderAnimationDisplayLink(animation))
        return;
    stopFolderAnimationDisplayLink();
    if (token == animationToken)
        applyFolderAnimation(animation, animation.totalDuration);
}

void FolderContainerViewController::animateClose(std::optional<QRectF> targetFrame, int token,
                                                 std::function<void()> completion)
{
    QPointer<FolderContainerViewController> self(this);
    auto finishFolderClose = [self, token, completion = std::move(completion)] {
        if (!self || token != self->animationToken)
            return;
        if (self->m_view)
            self->m_view->hide();
        if (completion)
            completion();
    };
    if (!hasFolderItems()) {
        finishFolderClose();
        return;
    }
    const QPointF panelCentre = m_panelFrame.center();
    FolderDisplayLinkAnimation animation = makeFolderCloseAnimation(
        token, presentedState(), iconPlacement(targetFrame, panelCentre), finishFolderClose);
    stopFolderAnimationDisplayLink();
    applyFolderAnimation(animation, 0);
    if (startFolderAnimationDisplayLink(animation))
        return;
    stopFolderAnimationDisplayLink();
    if (token != animationToken)
        return;
    applyFolderAnimation(animation, animation.totalDuration);
    animation.completion();
}

void FolderContainerViewController::resetPresentation()
{
    ++animationToken;
    stopFolderAnimationDisplayLink();
    if (!m_view)
        return;
    m_backgroundContainerView->setScale(1);
    m_backgroundContainerView->setOpacity(1);
    m_headerView->setTransform(QTransform());
    m_headerView->setOpacity(1);
    if (m_collectionView)
        m_collectionView->setOpacity(1);
    m_view->hide();
}

bool FolderContainerViewController::startFolderAnimationDisplayLink(FolderDisplayLinkAnimation animation)
{
    stopFolderAnimationDisplayLink();
    auto link = DisplayLink::createWithActiveDisplays();
    if (!link)
        return false;
    link->setOutputCallback(m_tickCoalescer.outputCallback(
        [this](const DisplayLinkOutputTime&) { folderAnimationDisplayLinkTick(); }));
    m_folderDisplayLinkAnimation = std::move(animation);
    m_folderAnimationDisplayLink = std::move(link);
    if (m_folderAnimationDisplayLink->start())
        return true;
    m_folderAnimationDisplayLink.reset();
    m_folderDisplayLinkAnimation.reset();
    return false;
}

void FolderContainerViewController::stopFolderAnimationDisplayLink()
{
    if (m_folderAnimationDisplayLink) {
        m_folderAnimationDisplayLink->stop();
        m_folderAnimationDisplayLink.reset();
    }
    m_folderDisplayLinkAnimation.reset();
    m_tickCoalescer.clearQueuedTick();
}

void FolderContainerViewController::folderAnimationDisplayLinkTick()
{
    if (!m_folderAnimationDisplayLink || !m_folderDisplayLinkAnimation)
        return;
    FolderDisplayLinkAnimation& animation = *m_folderDisplayLinkAnimation;
    if (animation.token != animationToken) {
        stopFolderAnimationDisplayLink();
        return;
    }
    const double now = mediaTime();
    if (!animation.startTime)
        animation.startTime = now;
    const double elapsed = std::max(0.0, now - *animation.startTime);
    applyFolderAnimation(animation, elapsed);
    if (elapsed < animation.totalDuration)
        return;
    FolderDisplayLinkAnimation finished = std::move(animation);
    stopFolderAnimationDisplayLink();
    applyFolderAnimation(finished, finished.totalDuration);
    if (finished.completion)
        finished.completion();
}

} // namespace quill
