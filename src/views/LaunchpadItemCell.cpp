#include "views/LaunchpadItemCell.h"

#include "platform/DisplayLink.h"
#include "platform/DisplayLinkTickCoalescer.h"
#include "platform/LruCache.h"
#include "platform/ui/Images.h"
#include "views/Auxiliary.h"
#include "views/DevicePixels.h"

#include <QEasingCurve>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QGraphicsSceneMouseEvent>
#include <QGuiApplication>
#include <QPaintDevice>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QRawFont>
#include <QTextLayout>
#include <QtMath>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace quill {

namespace {

// The four looks of a selected icon area.
const QColor selectionFill(0, 0, 0, 31);            // black at 0.12
const QColor folderSelectionFill(255, 255, 255, 46); // white at 0.18
const QColor selectionShadow(0, 0, 0);
const QColor folderSelectionShadow(255, 255, 255, 56); // white at 0.22
constexpr qreal selectionShadowOpacity = 0.22;
constexpr qreal selectionShadowRadius = 8;
// Two points below the icon (the y axis points down here).
const QPointF selectionShadowOffset(0, 2);

// The title's shadow: black at 0.3, blur 3, one point right and one point up.
const QColor titleShadowColour(0, 0, 0, 77);
constexpr qreal titleShadowBlur = 3;
const QPointF titleShadowOffset(1, -1);
constexpr qreal titleShadowMargin = 4;

// The title is laid out at twice its size so that half-pixel font sizes stay exact at any screen density.
constexpr qreal titleLayoutScale = 2;

const QColor menuOrange(0xFF, 0x95, 0x00);

qreal roundToHalf(qreal value) { return std::round(value * 2) / 2; }

// Drawn titles kept for reuse across cells: about five pages of them.
LruCache<QString, QImage>& renderedTitles()
{
    static LruCache<QString, QImage> cache(512);
    return cache;
}

// Icons fitted and cut to their area, kept for reuse across cells: two full pages of them.
LruCache<QString, QImage>& clippedIcons()
{
    static LruCache<QString, QImage> cache(192);
    return cache;
}

// The antialiased rounded corners of icon areas, by size, display scale and radius: a few sizes are in use at once.
LruCache<QString, QImage>& roundedCorners()
{
    static LruCache<QString, QImage> cache(8);
    return cache;
}

// A glyph's part of a title's shadow: its coverage at the shadow's opacity, blurred, as a mask whose top left lies
// `offset` device pixels from the pixel that holds the glyph's origin.
struct GlyphShadow {
    QImage mask;
    QPoint offset;
};

// Which glyph, in which font, at which display scale and where within its pixel (quarters across, as the raster
// engine places glyphs; the baseline's own fraction down).
struct GlyphShadowKey {
    QString family;
    QString style;
    qreal pixelSize;
    quint32 glyph;
    qreal scale;
    qreal fractionX;
    qreal fractionY;
    bool operator==(const GlyphShadowKey&) const = default;
};

struct GlyphShadowKeyHash {
    std::size_t operator()(const GlyphShadowKey& key) const
    {
        return qHashMulti(0, key.family, key.style, key.pixelSize, key.glyph, key.scale, key.fractionX, key.fractionY);
    }
};

// Glyph shadows kept for every title: the glyphs of a few scripts at a few sizes.
LruCache<GlyphShadowKey, GlyphShadow, GlyphShadowKeyHash>& glyphShadows()
{
    static LruCache<GlyphShadowKey, GlyphShadow, GlyphShadowKeyHash> cache(4096);
    return cache;
}

// The shadow of one glyph drawn with `toDevice` (the title's layout-to-device scale) at `fraction` within its pixel.
GlyphShadow makeGlyphShadow(const QRawFont& font, quint32 glyph, qreal toDevice, QPointF fraction, qreal scale)
{
    const qreal blur = titleShadowBlur / 2 * scale;
    const int pad = int(std::ceil(3 * blur)) + 2;
    const QRectF box = font.boundingRect(glyph);
    const QRect bounds = QRectF(box.topLeft() * toDevice, box.size() * toDevice).toAlignedRect().adjusted(-pad, -pad,
                                                                                                         pad, pad);
    QImage drawn(bounds.size(), QImage::Format_ARGB32_Premultiplied);
    if (drawn.isNull())
        return {};
    drawn.fill(Qt::transparent);
    {
        QPainter p(&drawn);
        p.setRenderHint(QPainter::TextAntialiasing);
        p.translate(QPointF(-bounds.topLeft()) + fraction);
        p.scale(toDevice, toDevice);
        p.setPen(Qt::white);
        QGlyphRun run;
        run.setRawFont(font);
        run.setGlyphIndexes({glyph});
        run.setPositions({QPointF(0, 0)});
        p.drawGlyphRun(QPointF(0, 0), run);
    }
    QImage coverage(drawn.size(), QImage::Format_Alpha8);
    const auto opacity = std::uint32_t(titleShadowColour.alpha());
    for (int y = 0; y < drawn.height(); ++y) {
        const auto* source = reinterpret_cast<const QRgb*>(drawn.constScanLine(y));
        uchar* target = coverage.scanLine(y);
        for (int x = 0; x < drawn.width(); ++x) {
            // a x opacity / 255, rounded as the painter rounds it.
            const std::uint32_t t = qAlpha(source[x]) * opacity + 128;
            target[x] = uchar((t + (t >> 8)) >> 8);
        }
    }
    return {Images::gaussianBlur(coverage, blur), bounds.topLeft()};
}

} // namespace

// One frame clock for every wiggling cell: a display link started with the first cell and stopped with the last.
class WiggleClock : public QObject {
public:
    static WiggleClock& shared()
    {
        static WiggleClock clock;
        return clock;
    }

    void add(LaunchpadItemCell* cell)
    {
        m_cells.removeAll(nullptr);
        if (!m_cells.contains(cell))
            m_cells.append(cell);
        if (m_link)
            return;
        m_link = DisplayLink::createWithActiveDisplays();
        m_link->setOutputCallback(m_coalescer.outputCallback([this](const DisplayLinkOutputTime&) { tick(); }));
        // Without a frame clock the cells keep their first pose: edit mode still shows its menu buttons.
        if (!m_link->start())
            m_link.reset();
    }

    void remove(LaunchpadItemCell* cell)
    {
        m_cells.removeAll(cell);
        m_cells.removeAll(nullptr);
        if (!m_cells.isEmpty() || !m_link)
            return;
        m_link->stop();
        m_coalescer.clearQueuedTick();
        m_link.reset();
    }

    ~WiggleClock() override
    {
        if (m_link)
            m_link->stop();
    }

private:
    WiggleClock()
        : m_coalescer(this)
    {
    }

    void tick()
    {
        const double now = mediaTime();
        const auto cells = m_cells;
        for (const QPointer<LaunchpadItemCell>& cell : cells) {
            if (cell && cell->isWiggling())
                cell->applyWigglePose(now);
        }
    }

    QList<QPointer<LaunchpadItemCell>> m_cells;
    std::unique_ptr<DisplayLink> m_link;
    DisplayLinkTickCoalescer m_coalescer;
};

// ---- Metrics

qreal LaunchpadItemCell::Metrics::iconSide(const QSizeF& cell)
{
    const qreal side = std::min(cell.width(), cell.height() - titleSpace);
    return std::isfinite(side) ? std::max<qreal>(0, side) : 0;
}

QRectF LaunchpadItemCell::Metrics::iconFrame(const QSizeF& cell)
{
    const qreal side = iconSide(cell);
    return QRectF((cell.width() - side) / 2, iconTop, side, side);
}

QRectF LaunchpadItemCell::Metrics::titleFrame(const QSizeF& cell, qreal lineHeight)
{
    const qreal top = iconFrame(cell).bottom() + titleGap;
    const qreal height = std::clamp<qreal>(cell.height() - top, 0, std::max<qreal>(0, lineHeight));
    return QRectF(0, top, std::max<qreal>(0, cell.width()), height);
}

QRectF LaunchpadItemCell::Metrics::menuButtonFrame()
{
    return QRectF(menuButtonInset, menuButtonInset, menuButtonSide, menuButtonSide);
}

std::optional<qreal> LaunchpadItemCell::Metrics::titleFontSize(qreal iconSide)
{
    if (!(iconSide > 0) || !std::isfinite(iconSide))
        return std::nullopt;
    const qreal size = iconSide / 72 * 15;
    if (size < 10)
        return 10;
    return roundToHalf(std::min<qreal>(size, 15));
}

LaunchpadItemCell::WigglePose LaunchpadItemCell::wigglePose(double elapsed, bool reversedPhase)
{
    static const QEasingCurve easeInEaseOut = [] {
        QEasingCurve curve(QEasingCurve::BezierSpline);
        curve.addCubicBezierSegment(QPointF(0.42, 0), QPointF(0.58, 1), QPointF(1, 1));
        return curve;
    }();
    const double period = 2 * wiggleSwingDuration;
    const double t = std::isfinite(elapsed) ? std::fmod(std::max(0.0, elapsed), period) : 0;
    // 0 -> 1 over the first swing, 1 -> 0 over the second.
    const double swing = t < wiggleSwingDuration ? t / wiggleSwingDuration : 2 - t / wiggleSwingDuration;
    const qreal eased = easeInEaseOut.valueForProgress(std::clamp(swing, 0.0, 1.0));
    const qreal direction = reversedPhase ? -1 : 1;
    return {direction * (-wiggleRotation + 2 * wiggleRotation * eased),
            direction * (-wiggleOffset + 2 * wiggleOffset * eased)};
}

// ---- IconContainer

LaunchpadItemCell::IconContainer::IconContainer(QGraphicsItem* parent)
    : IconAreaItem(parent)
{
    setAcceptedMouseButtons(Qt::NoButton);
}

void LaunchpadItemCell::IconContainer::setImage(const QImage& image)
{
    // The same picture again (a cell configured anew with its item) keeps its clipped icon and draws nothing.
    if (image.cacheKey() == m_image.cacheKey())
        return;
    m_image = image;
    m_clipped = QImage();
    update();
}

void LaunchpadItemCell::IconContainer::sizeChanged() { m_clipped = QImage(); }

QImage LaunchpadItemCell::IconContainer::clippedIcon(qreal scale) const
{
    // Scaled proportionally up or down to fit, centred, and clipped to the area's rounded corners: the icon never
    // shows outside the shape that the selection look fills and shadows.
    const QSizeF fitted = m_image.deviceIndependentSize().scaled(size(), Qt::KeepAspectRatio);
    if (fitted.isEmpty())
        return {};
    QImage clipped((size() * scale).toSize().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    if (clipped.isNull())
        return clipped;
    clipped.fill(Qt::transparent);
    QPainter painter(&clipped);
    painter.scale(scale, scale);
    const QRectF target(QPointF((size().width() - fitted.width()) / 2, (size().height() - fitted.height()) / 2), fitted);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, m_image);
    // Then cut to the rounded corners by their antialiased coverage, which every icon of this size shares.
    const QString key = roundedPictureKey(size(), scale, cornerRadius());
    std::optional<QImage> corners = roundedCorners().object(key);
    if (!corners) {
        corners = QImage(clipped.size(), QImage::Format_ARGB32_Premultiplied);
        corners->fill(Qt::transparent);
        QPainter mask(&*corners);
        mask.scale(scale, scale);
        mask.setRenderHint(QPainter::Antialiasing);
        QPainterPath roundedBounds;
        roundedBounds.addRoundedRect(bounds(), cornerRadius(), cornerRadius());
        mask.fillPath(roundedBounds, Qt::white);
        mask.end();
        roundedCorners().setObject(key, *corners);
    }
    painter.resetTransform();
    painter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    painter.drawImage(0, 0, *corners);
    painter.end();
    clipped.setDevicePixelRatio(scale);
    return clipped;
}

void LaunchpadItemCell::IconContainer::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    const qreal scale = std::max<qreal>(1, painter->device()->devicePixelRatioF());
    // An icon that is only moved (a cell centred between whole pixels, a page at rest or sliding) is drawn, with
    // its backdrop, on the nearest whole pixels: one for one and unsmoothed. Smoothed only when scaled or turned.
    const std::optional<QPointF> offset = offsetToWholePixels(painter->deviceTransform(), scale);
    painter->save();
    painter->translate(offset.value_or(QPointF(0, 0)));
    paintBackdrop(painter);
    if (!m_image.isNull() && !size().isEmpty()) {
        if (m_clipped.isNull() || m_clipped.devicePixelRatio() != scale) {
            // Shared by every cell that shows the same image at the same size: a page shown again (the neighbour
            // of a page change) clips nothing.
            const QString key = QString::number(m_image.cacheKey()) + u'/' +
                QString::number(m_image.devicePixelRatio()) + u'@' + QString::number(scale) + u'#' +
                QString::number(size().width()) + u'x' + QString::number(size().height());
            if (const auto cached = clippedIcons().object(key)) {
                m_clipped = *cached;
            } else {
                m_clipped = clippedIcon(scale);
                clippedIcons().setObject(key, m_clipped);
            }
        }
        painter->setRenderHint(QPainter::SmoothPixmapTransform, !offset);
        if (!m_clipped.isNull()) {
            const auto draw = [&] { painter->drawImage(QPointF(0, 0), m_clipped); };
            // Turned (a wiggle) or scaled, a large icon is drawn in bands short enough to stay on this thread.
            if (offset)
                draw();
            else
                drawInRowBands(painter, QRectF(QPointF(0, 0), m_clipped.deviceIndependentSize()), draw);
        }
    }
    painter->restore();
}

// ---- TitleLabel

LaunchpadItemCell::TitleLabel::TitleLabel(QGraphicsItem* parent)
    : QGraphicsItem(parent)
{
    setAcceptedMouseButtons(Qt::NoButton);
}

void LaunchpadItemCell::TitleLabel::setText(const QString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    invalidate();
}

void LaunchpadItemCell::TitleLabel::setFontSize(qreal pixels)
{
    if (pixels == m_fontSize)
        return;
    m_fontSize = pixels;
    invalidate();
}

void LaunchpadItemCell::TitleLabel::setFrameSize(const QSizeF& size)
{
    if (size == m_size)
        return;
    prepareGeometryChange();
    m_size = size;
    invalidate();
}

QFont LaunchpadItemCell::TitleLabel::scaledFont() const
{
    QFont font = QGuiApplication::font();
    font.setWeight(QFont::Normal);
    font.setPixelSize(std::max(1, qRound(m_fontSize * titleLayoutScale)));
    return font;
}

qreal LaunchpadItemCell::TitleLabel::lineHeight() const
{
    return std::ceil(QFontMetricsF(scaledFont()).height() / titleLayoutScale);
}

QString LaunchpadItemCell::TitleLabel::displayedText() const
{
    return QFontMetricsF(scaledFont()).elidedText(m_text, Qt::ElideRight, m_size.width() * titleLayoutScale,
                                                   Qt::TextSingleLine);
}

void LaunchpadItemCell::TitleLabel::invalidate()
{
    m_rendered = QImage();
    update();
}

QRectF LaunchpadItemCell::TitleLabel::boundingRect() const
{
    return QRectF(QPointF(0, 0), m_size).adjusted(-titleShadowMargin, -titleShadowMargin, titleShadowMargin,
                                                  titleShadowMargin);
}

QString LaunchpadItemCell::TitleLabel::renderingKey(qreal scale) const
{
    return QString::number(m_fontSize) + u'@' + QString::number(scale) + u'#' + QString::number(m_size.width()) + u'x'
        + QString::number(m_size.height()) + u'#' + m_text;
}

QImage LaunchpadItemCell::TitleLabel::render(qreal scale) const
{
    const QRectF area = boundingRect();
    const QSize pixels = (area.size() * scale).toSize();
    // The text is laid out as one centred line (line breaks shown as spaces) and drawn white on nothing. A text
    // that is clearly narrower than the line is shown whole without asking for the cut one.
    const qreal width = m_size.width() * titleLayoutScale;
    const auto singleLine = [](QString text) {
        for (QChar& c : text)
            if (c == u'\r' || c == u'\n')
                c = u' ';
        return text;
    };
    QTextLayout layout(singleLine(m_text), scaledFont());
    layout.setCacheEnabled(true);
    QTextOption option;
    option.setWrapMode(QTextOption::ManualWrap);
    option.setFlags(QTextOption::IncludeTrailingSpaces);
    layout.setTextOption(option);
    const auto layOut = [&] {
        layout.beginLayout();
        QTextLine line = layout.createLine();
        if (line.isValid()) {
            line.setLineWidth(width);
            line.setPosition(QPointF(0, 0));
        }
        layout.endLayout();
        return line;
    };
    QTextLine line = layOut();
    if (line.isValid() && std::max(line.horizontalAdvance(), line.naturalTextWidth()) > width - 1) {
        layout.setText(singleLine(displayedText()));
        line = layOut();
    }
    QImage text(pixels, QImage::Format_ARGB32_Premultiplied);
    if (text.isNull())
        return text;
    text.fill(Qt::transparent);
    const qreal toDevice = scale / titleLayoutScale;
    QTransform place = QTransform::fromScale(toDevice, toDevice);
    place.translate(-area.left() * titleLayoutScale, -area.top() * titleLayoutScale);
    const QPointF lineOrigin(line.isValid() ? (m_size.width() * titleLayoutScale - line.horizontalAdvance()) / 2 : 0, 0);
    {
        QPainter p(&text);
        p.setRenderHint(QPainter::TextAntialiasing);
        p.setTransform(place);
        p.setPen(Qt::white);
        if (line.isValid())
            line.draw(&p, lineOrigin);
    }
    // The shadow has one colour and the blur adds up what lies under it, so it is the sum of each glyph's own
    // blurred shadow (kept for every title), moved by the shadow's offset in whole pixels.
    const QPoint shift = (titleShadowOffset * scale).toPoint();
    std::vector<std::uint16_t> sum(std::size_t(pixels.width()) * std::size_t(pixels.height()), 0);
    for (const QGlyphRun& run : layout.glyphRuns()) {
        const QRawFont font = run.rawFont();
        const QList<quint32> glyphs = run.glyphIndexes();
        const QList<QPointF> positions = run.positions();
        for (qsizetype i = 0; i < glyphs.size(); ++i) {
            const QPointF at = place.map(lineOrigin + positions[i]);
            const QPoint pixel(int(std::floor(at.x())), int(std::floor(at.y())));
            const QPointF fraction(std::floor((at.x() - pixel.x()) * 4) / 4, at.y() - pixel.y());
            const GlyphShadowKey key{font.familyName(), font.styleName(), font.pixelSize(), glyphs[i],
                                     scale, fraction.x(), fraction.y()};
            std::optional<GlyphShadow> shadow = glyphShadows().object(key);
            if (!shadow) {
                shadow = makeGlyphShadow(font, glyphs[i], toDevice, fraction, scale);
                glyphShadows().setObject(key, *shadow);
            }
            const QImage& mask = shadow->mask;
            const QPoint topLeft = pixel + shadow->offset + shift;
            const int left = std::max(0, topLeft.x()), right = std::min(pixels.width(), topLeft.x() + mask.width());
            for (int y = std::max(0, topLeft.y()); y < std::min(pixels.height(), topLeft.y() + mask.height()); ++y) {
                const uchar* source = mask.constScanLine(y - topLeft.y()) - topLeft.x();
                std::uint16_t* target = sum.data() + std::size_t(y) * std::size_t(pixels.width());
                for (int x = left; x < right; ++x)
                    target[x] = std::uint16_t(target[x] + source[x]);
            }
        }
    }
    QImage rendered(pixels, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < pixels.height(); ++y) {
        const std::uint16_t* source = sum.data() + std::size_t(y) * std::size_t(pixels.width());
        auto* target = reinterpret_cast<QRgb*>(rendered.scanLine(y));
        for (int x = 0; x < pixels.width(); ++x)
            target[x] = qRgba(0, 0, 0, std::min<int>(255, source[x]));
    }
    {
        QPainter p(&rendered);
        p.drawImage(0, 0, text);
    }
    rendered.setDevicePixelRatio(scale);
    return rendered;
}

void LaunchpadItemCell::TitleLabel::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    if (m_text.isEmpty() || m_size.isEmpty())
        return;
    const qreal scale = std::max<qreal>(1, painter->device()->devicePixelRatioF());
    if (m_rendered.isNull() || m_rendered.devicePixelRatio() != scale) {
        // Text and its blurred shadow, drawn once per text, size and screen density and shared by every title that
        // shows the same (the colours and the shadow are the same for all titles).
        const QString key = renderingKey(scale);
        if (const auto cached = renderedTitles().object(key)) {
            m_rendered = *cached;
        } else {
            m_rendered = render(scale);
            renderedTitles().setObject(key, m_rendered);
        }
    }
    painter->drawImage(boundingRect(), m_rendered);
}

// ---- MenuButton

LaunchpadItemCell::MenuButton::MenuButton(QGraphicsItem* parent)
    : QGraphicsObject(parent)
{
    setObjectName(QStringLiteral("Menu"));
    setAcceptedMouseButtons(Qt::LeftButton);
}

QRectF LaunchpadItemCell::MenuButton::boundingRect() const
{
    return QRectF(0, 0, Metrics::menuButtonSide, Metrics::menuButtonSide);
}

void LaunchpadItemCell::MenuButton::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    const QRectF bounds = boundingRect();
    const qreal diameter = std::min(bounds.width(), bounds.height());
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(menuOrange);
    painter->drawEllipse(QRectF(bounds.center() - QPointF(diameter / 2, diameter / 2), QSizeF(diameter, diameter)));
    // A semibold ellipsis of a 14-point symbol: three dots.
    painter->setBrush(Qt::white);
    const qreal dot = 3.2;
    for (int i = -1; i <= 1; ++i)
        painter->drawEllipse(bounds.center() + QPointF(i * 5.4, 0), dot / 2, dot / 2);
    painter->restore();
}

void LaunchpadItemCell::MenuButton::mousePressEvent(QGraphicsSceneMouseEvent* event)
{
    event->setAccepted(event->button() == Qt::LeftButton);
}

void LaunchpadItemCell::MenuButton::mouseReleaseEvent(QGraphicsSceneMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && boundingRect().contains(event->pos()) && onClicked)
        onClicked();
}

// ---- LaunchpadItemCell

LaunchpadItemCell::LaunchpadItemCell(QGraphicsItem* parent)
    : CollectionViewCell(parent)
{
    // In stacking order: the icon, the folder icon, the title, and the menu button on top.
    m_iconContainer = new IconContainer(this);
    m_folderIconView = new FolderIconView(this);
    m_folderIconView->setAcceptedMouseButtons(Qt::NoButton);
    m_folderIconView->hide();
    m_titleLabel = new TitleLabel(this);
    m_titleLabel->setFontSize(15);
    m_menuButton = new MenuButton(this);
    m_menuButton->setPos(Metrics::menuButtonFrame().topLeft());
    m_menuButton->hide();
    m_menuButton->onClicked = [this] { menuButtonClicked(); };
}

LaunchpadItemCell::~LaunchpadItemCell() { WiggleClock::shared().remove(this); }

IconAreaItem* LaunchpadItemCell::visibleIconArea() const
{
    return m_folderIconView->isVisibleTo(this) ? static_cast<IconAreaItem*>(m_folderIconView) : m_iconContainer;
}

void LaunchpadItemCell::layoutContents()
{
    const QSizeF cell = size();
    const QRectF icon = Metrics::iconFrame(cell);
    m_iconContainer->setPos(icon.topLeft());
    m_iconContainer->setSize(icon.size());
    m_folderIconView->setPos(icon.topLeft());
    m_folderIconView->setSize(icon.size());
    if (const auto fontSize = Metrics::titleFontSize(std::min(icon.width(), icon.height())))
        m_titleLabel->setFontSize(*fontSize);
    const QRectF title = Metrics::titleFrame(cell, m_titleLabel->lineHeight());
    m_titleLabel->setPos(title.topLeft());
    m_titleLabel->setFrameSize(title.size());
    updateSelectionAppearance();
}

void LaunchpadItemCell::configure(const LauchpadItem& item, const QImage& icon, bool isDragged)
{
    m_isPlaceholder = false;
    const QString title = item.title().value_or(untitledText());
    if (std::holds_alternative<LauchpadItem::Placeholder>(item.content())) {
        stopWiggling();
        m_isPlaceholder = true;
        setOpacity(0);
        clearTitleAndIcon();
        m_iconContainer->hide();
        m_folderIconView->hide();
    } else if (!isDragged) {
        // Edit mode and the menu button are the owner's to switch.
        setOpacity(1);
        m_titleLabel->setText(title);
        m_titleLabel->setToolTip(plainToolTip(title));
        applyIcon(item, icon);
        updateSelectionAppearance();
        return;
    } else {
        stopWiggling();
        setOpacity(0);
        m_titleLabel->setText(title);
        m_titleLabel->setToolTip(QString());
        applyIcon(item, icon);
    }
    m_menuButton->hide();
    updateSelectionAppearance();
}

void LaunchpadItemCell::clearTitleAndIcon()
{
    m_titleLabel->setText(QString());
    m_titleLabel->setToolTip(QString());
    m_iconContainer->setImage(QImage());
}

void LaunchpadItemCell::applyIcon(const LauchpadItem& item, const QImage& icon)
{
    if (std::holds_alternative<LauchpadItem::Folder>(item.content())) {
        m_iconContainer->hide();
        m_folderIconView->show();
        m_folderIconView->requestPreview(item);
    } else {
        m_iconContainer->show();
        m_folderIconView->hide();
        m_iconContainer->setImage(icon);
    }
}

void LaunchpadItemCell::setSelected(bool selected)
{
    CollectionViewCell::setSelected(selected);
    updateSelectionAppearance();
}

void LaunchpadItemCell::updateSelectionAppearance()
{
    const bool selected = isSelected() && !m_isPlaceholder;
    std::optional<IconAreaItem::Backdrop> look;
    if (selected) {
        look = IconAreaItem::Backdrop{
            m_usesFolderSelectionAppearance ? folderSelectionFill : selectionFill,
            m_usesFolderSelectionAppearance ? folderSelectionShadow : selectionShadow,
            selectionShadowOpacity,
            selectionShadowRadius,
            selectionShadowOffset,
        };
    }
    m_iconContainer->setBackdrop(look);
    if (m_folderIconView->isVisibleTo(this))
        m_folderIconView->setBackdrop(look);
}

void LaunchpadItemCell::startWiggling(bool reversedPhase)
{
    // Invisible cells (placeholders, the dragged node) never wiggle.
    if (m_isWiggling || !(opacity() > 0.01))
        return;
    m_isWiggling = true;
    m_menuButton->show();
    m_wiggleReversed = reversedPhase;
    m_wiggleStart = mediaTime();
    WiggleClock::shared().add(this);
    applyWigglePose(m_wiggleStart);
}

void LaunchpadItemCell::applyWigglePose(double now)
{
    const WigglePose pose = wigglePose(now - m_wiggleStart, m_wiggleReversed);
    IconAreaItem* area = visibleIconArea();
    area->setRotation(qRadiansToDegrees(pose.rotation));
    area->setTransform(QTransform::fromTranslate(pose.offsetX, 0));
}

void LaunchpadItemCell::resetWiggleTransforms()
{
    for (IconAreaItem* area : {static_cast<IconAreaItem*>(m_iconContainer), static_cast<IconAreaItem*>(m_folderIconView)}) {
        area->setRotation(0);
        area->setTransform(QTransform());
    }
}

void LaunchpadItemCell::stopWiggling()
{
    if (!m_isWiggling)
        return;
    m_isWiggling = false;
    m_menuButton->hide();
    WiggleClock::shared().remove(this);
    resetWiggleTransforms();
}

void LaunchpadItemCell::menuButtonClicked()
{
    if (onMenuButtonTapped)
        onMenuButtonTapped(*this);
}

void LaunchpadItemCell::prepareForReuse()
{
    CollectionViewCell::prepareForReuse();
    stopWiggling();
    setOpacity(1);
    clearTitleAndIcon();
    m_iconContainer->show();
    m_folderIconView->clearPreview();
    m_folderIconView->hide();
    m_isPlaceholder = false;
    updateSelectionAppearance();
}

} // namespace quill
