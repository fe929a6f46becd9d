#include "views/SaveFailureNoticeView.h"

#include "model/LocalizedStrings.h"
#include "views/Auxiliary.h"
#include "views/SearchFieldContainerView.h"

#include <QFontMetrics>
#include <QGraphicsSceneMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace quill {

namespace {

constexpr qreal cornerRadius = 16;
constexpr qreal paddingX = 16;
constexpr qreal paddingY = 11;
constexpr qreal signSide = 22;
constexpr qreal signGap = 12;
constexpr qreal titleGap = 3;
constexpr int detailLinesPerParagraph = 2;
// Behind the glass, so that white text reads over a light desktop as well as over a dark one.
const QColor tint(0, 0, 0, 84);
const QColor textShadow(0, 0, 0, 77);
// The caution colour of the system's warning signs.
const QColor caution(255, 196, 0);

QFont titleFont() { return pixelFont(14, QFont::DemiBold); }
QFont detailFont() { return pixelFont(12, QFont::Normal); }

qreal textLeft() { return paddingX + signSide + signGap; }

// A rounded triangle in the caution colour with a dark exclamation mark, `side` wide, its top-left at `origin`.
void drawCautionSign(QPainter* painter, QPointF origin, qreal side)
{
    const qreal height = side * 0.88;
    const QPointF top(origin.x() + side / 2, origin.y() + (side - height) / 2);
    QPainterPath triangle;
    triangle.moveTo(top);
    triangle.lineTo(origin.x() + side, top.y() + height);
    triangle.lineTo(origin.x(), top.y() + height);
    triangle.closeSubpath();
    painter->setPen(QPen(caution, 2.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter->setBrush(caution);
    painter->drawPath(triangle);
    const QColor mark(40, 30, 0);
    painter->setPen(QPen(mark, side * 0.11, Qt::SolidLine, Qt::RoundCap));
    const qreal x = top.x();
    painter->drawLine(QPointF(x, top.y() + height * 0.36), QPointF(x, top.y() + height * 0.66));
    painter->drawPoint(QPointF(x, top.y() + height * 0.84));
}

void drawShadowedText(QPainter* painter, const QRectF& rect, const QString& text, const QColor& colour)
{
    painter->setPen(textShadow);
    painter->drawText(rect.translated(0, 1), Qt::AlignLeft | Qt::AlignVCenter, text);
    painter->setPen(colour);
    painter->drawText(rect, Qt::AlignLeft | Qt::AlignVCenter, text);
}

} // namespace

SaveFailureNoticeView::SaveFailureNoticeView(QGraphicsItem* parent) : QGraphicsObject(parent)
{
    setAcceptedMouseButtons(Qt::LeftButton | Qt::RightButton);
    setVisible(false);
}

void SaveFailureNoticeView::setFailure(const std::optional<QString>& failure, bool retrying)
{
    if (failure == m_failure && retrying == m_retrying)
        return;
    m_failure = failure;
    m_retrying = retrying;
    prepareGeometryChange();
    m_detailLines.clear();
    m_size = QSizeF();
    if (m_failure) {
        const QString title = LocalizedStrings::layoutNotSaved();
        const QString details =
            m_retrying ? LocalizedStrings::format(LocalizedStrings::layoutSavesFailing(), {*m_failure}) : *m_failure;
        const QStringList paragraphs = details.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        const QFontMetrics titleMetrics(titleFont());
        const QFontMetrics detailMetrics(detailFont());
        const qreal widest = maximumWidth - textLeft() - paddingX;
        // Measured with the fractional advances the lines are laid out with: a paragraph that fits keeps its last
        // word on its line.
        qreal natural = QFontMetricsF(titleFont()).horizontalAdvance(title);
        for (const QString& paragraph : paragraphs)
            natural = std::max(natural, QFontMetricsF(detailFont()).horizontalAdvance(paragraph));
        const int textWidth = int(std::ceil(std::min(natural, widest)));
        // A reason comes at the end of its paragraph, after the file's path, which may be long: the path gives way.
        for (const QString& paragraph : paragraphs)
            m_detailLines << endKeepingLines(paragraph, detailFont(), textWidth, detailLinesPerParagraph);
        const qreal textHeight =
            titleMetrics.height() + titleGap + qreal(detailMetrics.height()) * qreal(m_detailLines.size());
        m_size = QSizeF(textLeft() + textWidth + paddingX, std::max(textHeight, signSide) + 2 * paddingY);
        setToolTip(plainToolTip(title + QLatin1Char('\n') + paragraphs.join(QLatin1Char('\n'))));
    }
    setVisible(m_failure.has_value());
    update();
}

QRectF SaveFailureNoticeView::boundingRect() const { return QRectF(QPointF(), m_size).adjusted(-1, -1, 1, 2); }

void SaveFailureNoticeView::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    if (!m_failure)
        return;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRectF panel(QPointF(), m_size);
    QPainterPath path;
    path.addRoundedRect(panel, cornerRadius, cornerRadius);
    painter->fillPath(path, tint);
    GlassBackgroundView{cornerRadius, m_size.width(), m_size.height()}.paint(painter, panel.center());

    const QFontMetrics titleMetrics(titleFont());
    const QFontMetrics detailMetrics(detailFont());
    const qreal textHeight =
        titleMetrics.height() + titleGap + qreal(detailMetrics.height()) * qreal(m_detailLines.size());
    drawCautionSign(painter, QPointF(paddingX, paddingY + (m_size.height() - 2 * paddingY - signSide) / 2), signSide);

    const qreal width = m_size.width() - textLeft() - paddingX;
    qreal y = (m_size.height() - textHeight) / 2;
    painter->setFont(titleFont());
    drawShadowedText(painter, QRectF(textLeft(), y, width, titleMetrics.height()), LocalizedStrings::layoutNotSaved(),
                     Qt::white);
    y += titleMetrics.height() + titleGap;
    painter->setFont(detailFont());
    for (const QString& line : m_detailLines) {
        drawShadowedText(painter, QRectF(textLeft(), y, width, detailMetrics.height()), line,
                         QColor(255, 255, 255, 215));
        y += detailMetrics.height();
    }
    painter->restore();
}

void SaveFailureNoticeView::mousePressEvent(QGraphicsSceneMouseEvent* event)
{
    // Taken, so that it does not reach the launcher's background, where a click closes the launcher.
    event->accept();
}

} // namespace quill
