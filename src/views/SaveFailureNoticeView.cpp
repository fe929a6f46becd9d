/*
 * setFailures keeps the four inputs and, only when one of them changes, rebuilds everything paint
 * needs: the title, the detail lines fitted to a width, the panel size, the tooltip and the
 * visibility. paint then only draws those cached strings over a dark tint and the shared glass
 * panel. The constants below are used both to measure the text and to draw it, so the drawn text
 * lands inside the measured panel. The item starts hidden until some input is set.
 */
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
// Behind the glass, so that white text reads over a light desktop as well as over a dark one: over the lightest
// desktop the panel stays dark enough for the lines under the title to keep a contrast of 4.5:1 and more.
const QColor tint(0, 0, 0, 140);
const QColor textShadow(0, 0, 0, 77);

QFont titleFont() { return pixelFont(14, QFont::DemiBold); }
QFont detailFont() { return pixelFont(12, QFont::Normal); }

// 16 + 22 + 12 = 50: the text column starts after the left padding, the sign and the gap.
qreal textLeft() { return paddingX + signSide + signGap; }

void drawShadowedText(QPainter* painter, const QRectF& rect, const QString& text, const QColor& colour)
{
    painter->setPen(textShadow);
    // The shadow is drawn 1 pixel lower before the text itself; boundingRect reaches 2 below the
    // panel to take it in.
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

QColor SaveFailureNoticeView::detailColour() { return QColor(255, 255, 255, 235); }

void SaveFailureNoticeView::setFailures(const std::optional<Failure>& layout, const std::optional<Failure>& settings,
                                        const std::optional<LauchpadItemManager::KeptStateFile>& keptLayout,
                                        const std::optional<QString>& keptSettings)
{
    // Equal inputs change nothing at all, neither the layout nor the visibility.
    if (layout == m_layout && settings == m_settings && keptLayout == m_keptLayout && keptSettings == m_keptSettings)
        return;
    m_layout = layout;
    m_settings = settings;
    m_keptLayout = keptLayout;
    m_keptSettings = keptSettings;
    // Must come before m_size changes, for the scene's index of the old bounds.
    prepareGeometryChange();
    m_title.clear();
    m_detailLines.clear();
    m_size = QSizeF();
    const bool shown = m_layout || m_settings || m_keptLayout || m_keptSettings;
    if (shown) {
        const bool unread = m_settings && m_settings->unread;
        // A save failure picks the title first; otherwise a kept-aside file that held a layout,
        // with no kept settings, has a title of its own, and any other mix of kept files is told
        // as not read.
        m_title = m_layout || m_settings
            ? LocalizedStrings::notSaved(m_layout.has_value(), m_settings.has_value(), unread)
            : m_keptLayout && m_keptLayout->heldALayout && !m_keptSettings
                ? LocalizedStrings::layoutFileKeptAside()
                : LocalizedStrings::notRead(m_keptLayout && !m_keptLayout->heldALayout, m_keptSettings.has_value());
        QStringList reasons;
        bool retrying = false;
        // An unread settings failure is left out here; its reason comes after the others, through
        // settingsNotWrittenOver. `retrying` is set when any listed failure is retried.
        for (const auto& failure : {m_layout, m_settings}) {
            if (failure && !failure->unread) {
                reasons << failure->reason;
                retrying = retrying || failure->retrying;
            }
        }
        if (m_keptLayout)
            reasons << LocalizedStrings::format(m_keptLayout->heldALayout ? LocalizedStrings::replacedLayoutKeptAside()
                                                                          : LocalizedStrings::layoutKeptAside(),
                                                {m_keptLayout->path});
        if (m_keptSettings)
            reasons << LocalizedStrings::format(LocalizedStrings::settingsKeptAside(), {*m_keptSettings});
        const QString joined = reasons.join(QLatin1Char('\n'));
        QString details = retrying ? LocalizedStrings::format(LocalizedStrings::savesFailing(), {joined}) : joined;
        if (unread) {
            details += QLatin1Char('\n');
            details += LocalizedStrings::format(LocalizedStrings::settingsNotWrittenOver(), {m_settings->reason});
        }
        // Each reason is its own paragraph and is fitted to lines separately; empty pieces are
        // dropped.
        const QStringList paragraphs = details.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        const QFontMetrics titleMetrics(titleFont());
        const QFontMetrics detailMetrics(detailFont());
        // 760 - 50 - 16 = 694 pixels at most for the text.
        const qreal widest = maximumWidth - textLeft() - paddingX;
        // Measured with the fractional advances the lines are laid out with: a paragraph that fits keeps its last
        // word on its line.
        qreal natural = QFontMetricsF(titleFont()).horizontalAdvance(m_title);
        for (const QString& paragraph : paragraphs)
            natural = std::max(natural, QFontMetricsF(detailFont()).horizontalAdvance(paragraph));
        // The widest of the title and the paragraphs, capped at 694 and rounded up: a natural
        // width of 300.2 gives 301.
        const int textWidth = int(std::ceil(std::min(natural, widest)));
        // A reason comes at the end of its paragraph, after the file's path, which may be long: the path gives way.
        // With two reasons each keeps to one line, so the notice is no taller than for one and stays below the dots.
        const int linesPerParagraph = reasons.size() + (unread ? 1 : 0) > 1 ? 1 : detailLinesPerParagraph;
        for (const QString& paragraph : paragraphs)
            m_detailLines << endKeepingLines(paragraph, detailFont(), textWidth, linesPerParagraph);
        const qreal textHeight =
            titleMetrics.height() + titleGap + qreal(detailMetrics.height()) * qreal(m_detailLines.size());
        // The box is at least as tall as the sign, plus 11 above and below.
        m_size = QSizeF(textLeft() + textWidth + paddingX, std::max(textHeight, signSide) + 2 * paddingY);
        // The tooltip holds the whole paragraphs, unaffected by the line limit used for the drawn
        // lines.
        setToolTip(plainToolTip(m_title + QLatin1Char('\n') + paragraphs.join(QLatin1Char('\n'))));
    }
    setVisible(shown);
    update();
}

// The extra margin covers the text shadow's 1-pixel drop below the panel, plus 1 on the other
// sides.
QRectF SaveFailureNoticeView::boundingRect() const { return QRectF(QPointF(), m_size).adjusted(-1, -1, 1, 2); }

void SaveFailureNoticeView::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    // An empty title means nothing is set, and the item is hidden then.
    if (m_title.isEmpty())
        return;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRectF panel(QPointF(), m_size);
    QPainterPath path;
    path.addRoundedRect(panel, cornerRadius, cornerRadius);
    painter->fillPath(path, tint);
    // The glass is centred on the panel, with the same radius as the tint under it.
    GlassBackgroundView{cornerRadius, m_size.width(), m_size.height()}.paint(painter, panel.center());

    const QFontMetrics titleMetrics(titleFont());
    const QFontMetrics detailMetrics(detailFont());
    // The same sum as in setFailures, so the title and the lines are centred vertically in the
    // panel.
    const qreal textHeight =
        titleMetrics.height() + titleGap + qreal(detailMetrics.height()) * qreal(m_detailLines.size());
    // The sign is centred vertically in the space between the top and bottom padding.
    drawCautionSign(painter, QPointF(paddingX, paddingY + (m_size.height() - 2 * paddingY - signSide) / 2), signSide);

    const qreal width = m_size.width() - textLeft() - paddingX;
    qreal y = (m_size.height() - textHeight) / 2;
    painter->setFont(titleFont());
    drawShadowedText(painter, QRectF(textLeft(), y, width, titleMetrics.height()), m_title, Qt::white);
    y += titleMetrics.height() + titleGap;
    painter->setFont(detailFont());
    for (const QString& line : m_detailLines) {
        drawShadowedText(painter, QRectF(textLeft(), y, width, detailMetrics.height()), line, detailColour());
        y += detailMetrics.height();
    }
    painter->restore();
}

// The constructor accepts left and right buttons, so both are taken here.
void SaveFailureNoticeView::mousePressEvent(QGraphicsSceneMouseEvent* event)
{
    // Taken, so that it does not reach the launcher's background, where a click closes the launcher.
    event->accept();
}

} // namespace quill
