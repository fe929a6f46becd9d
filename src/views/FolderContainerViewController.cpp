#include "views/FolderContainerViewController.h"

#include "platform/Dispatch.h"
#include "platform/ui/Images.h"
#include "views/FolderIconView.h"
#include "views/LaunchpadCollectionView.h"

#include <QFont>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QStyle>
#include <QStyleOptionFrame>

#include <cmath>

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

// The panel: a dark translucent rounded rectangle with a thin light rim, casting a soft shadow below. Painted
// from a picture made once per size and display scale, so the frames of the animation only scale and fade it.
// The picture is made on a worker as soon as the panel is laid out; a frame that comes before it makes it itself.
class FolderPanelItem final : public QGraphicsObject {
public:
    static constexpr qreal kShadowBlur = 30;
    static constexpr qreal kShadowOffsetY = 5; // downwards
    static constexpr qreal kShadowMargin = 2 * kShadowBlur;

    explicit FolderPanelItem(QGraphicsItem* parent) : QGraphicsObject(parent) {}

    QSizeF size() const { return m_size; }
    void setSize(const QSizeF& size)
    {
        if (size == m_size)
            return;
        prepareGeometryChange();
        m_size = size;
        m_picture = QImage();
        setTransformOriginPoint(size.width() / 2, size.height() / 2);
        prepare(FolderIconView::displayScale(this));
    }

    QRectF boundingRect() const override { return bounds(m_size); }
    QPainterPath shape() const override
    {
        return roundedPath(QRectF(QPointF(), m_size), FolderContainerViewController::kPanelCornerRadius);
    }
    void paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) override
    {
        if (m_size.isEmpty())
            return;
        const qreal scale = std::max<qreal>(1, painter->device()->devicePixelRatioF());
        if (m_picture.isNull() || m_picture.devicePixelRatio() != scale)
            m_picture = render(m_size, scale);
        painter->drawImage(boundingRect().topLeft(), m_picture);
    }

private:
    static QRectF bounds(const QSizeF& size)
    {
        return QRectF(QPointF(), size).adjusted(-kShadowMargin, -kShadowMargin, kShadowMargin,
                                                kShadowMargin + kShadowOffsetY);
    }

    // Starts making the picture for this size at `scale` off the main thread.
    void prepare(qreal scale)
    {
        if (m_size.isEmpty() || !(scale > 0))
            return;
        QPointer<FolderPanelItem> self(this);
        const QSizeF size = m_size;
        DispatchQueue::global(QualityOfService::UserInitiated).async([self, size, scale] {
            QImage picture = render(size, std::max<qreal>(1, scale));
            DispatchQueue::main().async([self, size, picture = std::move(picture)] {
                if (self && self->m_size == size && self->m_picture.isNull())
                    self->m_picture = picture;
            });
        });
    }

    // The picture of a panel of `size` points with its shadow, at `scale` pixels per point.
    static QImage render(const QSizeF& size, qreal scale)
    {
        const QRectF area = bounds(size);
        const QPointF origin = -area.topLeft();
        const QRectF panel(origin, size);
        const QPainterPath path = roundedPath(panel, FolderContainerViewController::kPanelCornerRadius);
        const QSize pixels(int(std::ceil(area.width() * scale)), int(std::ceil(area.height() * scale)));

        // The shadow: the panel's silhouette in black at half opacity, blurred, moved down.
        QImage shadow(pixels, QImage::Format_ARGB32_Premultiplied);
        if (shadow.isNull())
            return shadow;
        shadow.fill(Qt::transparent);
        {
            QPainter p(&shadow);
            p.setRenderHint(QPainter::Antialiasing);
            p.scale(scale, scale);
            p.translate(0, kShadowOffsetY);
            p.fillPath(path, QColor(0, 0, 0, 128));
        }
        QImage picture = Images::gaussianBlur(shadow, kShadowBlur / 2 * scale);
        if (picture.isNull())
            picture = shadow;
        QPainter p(&picture);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(scale, scale);
        // The shadow shows only outside the panel; the panel itself is translucent.
        p.setCompositionMode(QPainter::CompositionMode_Clear);
        p.fillPath(path, Qt::transparent);
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        p.fillPath(path, QColor(0, 0, 0, 153));
        QPen rim(QColor(255, 255, 255, 51));
        rim.setWidthF(1.5);
        p.setPen(rim);
        p.setBrush(Qt::NoBrush);
        p.drawPath(roundedPath(panel.adjusted(0.75, 0.75, -0.75, -0.75),
                               FolderContainerViewController::kPanelCornerRadius - 0.75));
        p.end();
        picture.setDevicePixelRatio(scale);
        return picture;
    }

    QSizeF m_size;
    QImage m_picture;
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
    QPainterPath shape() const override
    {
        return roundedPath(boundingRect(), FolderContainerViewController::kPanelCornerRadius);
    }
    void paint(QPainter*, const QStyleOptionGraphicsItem*, QWidget*) override {}

private:
    QSizeF m_size;
};

double finiteOr(double value, double fallback) { return std::isfinite(value) ? value : fallback; }

// The inner margin a line edit keeps on each side of its line of text.
constexpr int lineEditHorizontalMargin = 2;

} // namespace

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
    m_titleLabel->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; color: white; }"));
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
