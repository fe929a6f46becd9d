/*
 * Shows a caution box over the settings panes while the configuration manager reports a failed
 * save or a settings file it kept aside, and hides itself otherwise. The constructor subscribes to
 * saveStatusDidChange, and showSaveStatus rebuilds the title, the paragraphs, the tooltip and the
 * visibility from the manager's current state. Paragraphs are laid out into m_lines at the
 * banner's width, again on every resize. heightForWidth counts those lines, and paintEvent draws
 * only the stored m_lines. A layout therefore sees a height that matches what is painted.
 */
#include "settings/SettingsSaveFailureBanner.h"

#include "model/ConfigurationManager.h"
#include "model/LocalizedStrings.h"
#include "settings/SettingsPane.h"
#include "views/Auxiliary.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace quill {

namespace {

// Around the box: the panes' side margins, and the panes' own top margin below it.
constexpr int marginTop = 16;
constexpr int marginSide = 24;
// Space between the box's edge and its sign and text on every side.
constexpr int padding = 12;
constexpr int signSide = 20;
constexpr int signGap = 10;
constexpr int titleGap = 2;
// Lines asked of endKeepingLines for each paragraph.
constexpr int linesPerParagraph = 2;
constexpr qreal cornerRadius = 10;

QFont titleFont() { return pixelFont(13, QFont::DemiBold); }
QFont detailFont() { return pixelFont(12, QFont::Normal); }

// With the constants above, text starts 24 + 12 + 20 + 10 = 66 px from the banner's left edge.
int textLeft() { return marginSide + padding + signSide + signGap; }
// Leaves padding and side margin on the right, so a 500 px banner gives 500 - 66 - 12 - 24 = 398
// px. It is clamped to 1 so a banner not yet laid out (width 0) never asks for a zero or negative
// width.
int textWidth(int width) { return std::max(1, width - textLeft() - padding - marginSide); }

} // namespace

SettingsSaveFailureBanner::SettingsSaveFailureBanner(ConfigurationManager& configManager, QWidget* parent)
    : QWidget(parent), m_configManager(configManager)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    connect(&m_configManager, &ConfigurationManager::saveStatusDidChange, this, [this] { showSaveStatus(); });
    showSaveStatus();
}

void SettingsSaveFailureBanner::showSaveStatus()
{
    // These are read together on each status change; the wording below depends on how they
    // combine.
    const std::optional<QString> failure = m_configManager.saveFailure();
    const std::optional<QString> kept = m_configManager.keptSettingsFile();
    const bool unread = m_configManager.isUnread();
    QStringList details;
    // The kept-aside file comes first, so when both apply its paragraph sits above the failure's.
    if (kept)
        details << LocalizedStrings::format(LocalizedStrings::settingsKeptAside(), {*kept});
    // An unread store says the file was not written over, a store still retrying says saves keep
    // failing, and otherwise the bare reason is shown.
    if (failure)
        details << (unread ? LocalizedStrings::format(LocalizedStrings::settingsNotWrittenOver(), {*failure})
                    : m_configManager.isRetryingSaves()
                        ? LocalizedStrings::format(LocalizedStrings::savesFailing(), {*failure})
                        : *failure);
    // A kept file without a failure gets the "not read" title; any failure takes the "not saved"
    // one.
    m_title = failure ? LocalizedStrings::notSaved(false, true, unread) : LocalizedStrings::notRead(false, true);
    const QString text = details.join(QLatin1Char('\n'));
    // Joining and splitting again turns a reason that holds newlines into several paragraphs, each
    // wrapped on its own, and drops empty ones.
    m_paragraphs = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    m_lines = linesForWidth(width());
    const bool shown = failure || kept;
    // The tooltip holds the full text, because the drawn lines may give up part of a long path.
    setToolTip(shown ? plainToolTip(m_title + QLatin1Char('\n') + text) : QString());
    setVisible(shown);
    // Height depends on the number of lines, so the layout must ask again whenever the text
    // changes.
    updateGeometry();
    update();
}

QStringList SettingsSaveFailureBanner::linesForWidth(int width) const
{
    QStringList lines;
    // A reason comes at the end of its paragraph, after the file's path, which may be long: the path gives way.
    for (const QString& paragraph : m_paragraphs)
        lines << endKeepingLines(paragraph, detailFont(), textWidth(width), linesPerParagraph);
    return lines;
}

int SettingsSaveFailureBanner::heightForWidth(int width) const
{
    // Title line, gap, then one detail line per wrapped line. With a 16 px title, 15 px detail
    // lines and two lines, this is 16 + 2 + 30 = 48, so the height is 16 + 24 + 48 = 88.
    const int text = QFontMetrics(titleFont()).height() + titleGap
        + QFontMetrics(detailFont()).height() * int(linesForWidth(width).size());
    return marginTop + 2 * padding + std::max(text, signSide);
}

QSize SettingsSaveFailureBanner::sizeHint() const
{
    // Keeps the current width so the hint's height matches how the text is wrapped now.
    const int width = std::max(this->width(), minimumSizeHint().width());
    return QSize(width, heightForWidth(width));
}

QSize SettingsSaveFailureBanner::minimumSizeHint() const
{
    // 66 + 12 + 24 + 100 = 202 px wide, leaving 100 px for text.
    return QSize(textLeft() + padding + marginSide + 100, heightForWidth(textLeft() + padding + marginSide + 100));
}

void SettingsSaveFailureBanner::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const QStringList lines = linesForWidth(width());
    // Height changes only with the line count, so the layout is asked again only then, not on
    // every pixel of a resize.
    if (lines.size() != m_lines.size())
        updateGeometry();
    m_lines = lines;
}

void SettingsSaveFailureBanner::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The box is inset by the side margins and the top margin and runs to the bottom edge.
    const QRectF box = QRectF(rect()).adjusted(marginSide, marginTop, -marginSide, 0);
    QPainterPath path;
    path.addRoundedRect(box, cornerRadius, cornerRadius);
    // The caution colour, faint over the window: the text keeps the contrast of the window's own text.
    const bool dark = isDarkAppearance(palette());
    // An opaque form fill first, so the translucent amber over it looks the same whatever lies
    // behind the banner.
    painter.fillPath(path, formFill(dark));
    painter.fillPath(path, QColor(255, 196, 0, dark ? 40 : 56));
    painter.setPen(QPen(QColor(255, 170, 0, dark ? 120 : 150), 1));
    painter.drawPath(path);

    const QFontMetrics titleMetrics(titleFont());
    const QFontMetrics detailMetrics(detailFont());
    const int textHeight = titleMetrics.height() + titleGap + detailMetrics.height() * int(m_lines.size());
    // The sign sits at the box's left padding, centred vertically.
    drawCautionSign(&painter, QPointF(box.left() + padding, box.top() + (box.height() - signSide) / 2), signSide);
    const QColor text = textColor(palette(), TextLevel::primary);
    // The title and detail lines are centred as one block in the box.
    int y = int(box.top() + (box.height() - textHeight) / 2);
    painter.setPen(text);
    painter.setFont(titleFont());
    painter.drawText(QRect(textLeft(), y, textWidth(width()), titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     m_title);
    y += titleMetrics.height() + titleGap;
    painter.setFont(detailFont());
    for (const QString& line : m_lines) {
        painter.drawText(QRect(textLeft(), y, textWidth(width()), detailMetrics.height()),
                         Qt::AlignLeft | Qt::AlignVCenter, line);
        y += detailMetrics.height();
    }
}

} // namespace quill
