/*
 * Draws and drives the list of settings sections. Rows are added in allSettingsSections order, so
 * a row index converts straight to a SettingsSection, and both the delegate and notifySelection
 * rely on that. SidebarCellDelegate paints each row: a rounded selection, a symbol from
 * paintSymbol and an elided title. selectionCommand keeps exactly one row selected. The Base
 * colour is set from the application's window colour, and again after palette changes, guarded
 * against its own setPalette.
 */
#include "settings/SettingsSidebar.h"

#include "settings/SettingsPane.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QStyledItemDelegate>

#include <cmath>

namespace quill {

namespace {

// With rowGap, each row takes 36 px plus 4 px between neighbours.
constexpr int rowHeight = 36;
constexpr int rowGap = 4;

// A row: the symbol at 12 from the leading edge, the title at 34, on a rounded selection.
class SidebarCellDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override
    {
        // The row keeps the view's width; only its height is fixed.
        return {option.rect.width(), rowHeight};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        // The selection is inset 8 px on each side of the row.
        const QRectF cell = QRectF(option.rect).adjusted(8, 0, -8, 0);
        if (option.state & QStyle::State_Selected) {
            // One tenth of the text colour gives a selection that reads on both light and dark
            // sidebars.
            QColor selection = textColor(option.palette, TextLevel::primary);
            selection.setAlphaF(0.1f);
            painter->setPen(Qt::NoPen);
            painter->setBrush(selection);
            painter->drawRoundedRect(cell, 6, 6);
        }
        const auto section = SettingsSection(index.row());
        // A 16 px box whose centre lies 12 px from the cell's left edge.
        const QRectF symbol(cell.left() + 12 - 8, cell.center().y() - 8, 16, 16);
        SettingsSidebar::paintSymbol(*painter, section, symbol, option.palette.color(QPalette::Highlight));
        QFont font = option.font;
        font.setPixelSize(13);
        font.setWeight(QFont::Medium);
        painter->setFont(font);
        painter->setPen(textColor(option.palette, TextLevel::primary));
        // The title starts 34 px from the cell's left edge and stops 8 px short of its right edge.
        const QRectF text = cell.adjusted(34 - 8, 0, -8, 0);
        const QString title = QFontMetrics(font).elidedText(index.data().toString(), Qt::ElideRight,
                                                            int(text.width()));
        painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter, title);
        painter->restore();
    }
};

// A disc of radius 5.2 joined with eight teeth, one every 45 degrees. Each tooth spans from 7.4 to
// 4.0 px from the centre, so it overlaps the disc by 1.2 px and fuses with it. A hole of radius
// 2.2 is then cut out, and the whole gear stays within the 16 px box.
void paintGear(QPainter& painter, const QPointF& centre)
{
    QPainterPath body;
    body.addEllipse(centre, 5.2, 5.2);
    for (int tooth = 0; tooth < 8; ++tooth) {
        QTransform turn;
        turn.translate(centre.x(), centre.y());
        turn.rotate(tooth * 45.0);
        QPainterPath rect;
        rect.addRoundedRect(QRectF(-1.5, -7.4, 3, 3.4), 0.6, 0.6);
        body = body.united(turn.map(rect));
    }
    QPainterPath hole;
    hole.addEllipse(centre, 2.2, 2.2);
    painter.drawPath(body.subtracted(hole));
}

} // namespace

SettingsSidebar::SettingsSidebar(QWidget* parent) : QListWidget(parent)
{
    setItemDelegate(new SidebarCellDelegate(this));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setFrameShape(QFrame::NoFrame);
    // Spacing of 2 around each item makes the 4 px rowGap between neighbours.
    setSpacing(rowGap / 2);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setUniformItemSizes(true);
    setContentsMargins(0, 0, 0, 0);
    // The 12 px top margin lies outside the viewport, so autoFillBackground with Base colours it.
    setViewportMargins(0, 12, 0, 0);
    // The margin above the rows is the sidebar's own and has its colour.
    setBackgroundRole(QPalette::Base);
    setAutoFillBackground(true);
    // Rows are added in enum order, which makes row n the section with value n.
    for (SettingsSection section : allSettingsSections)
        addItem(SettingsWindowController::title(section));
    applyAppearance();
    // Connected last, so building the rows never reaches onSelection.
    connect(this, &QListWidget::currentRowChanged, this, &SettingsSidebar::notifySelection);
}

void SettingsSidebar::select(SettingsSection section)
{
    // Blocking signals keeps a selection made from code from calling onSelection, which would loop
    // back into showSection.
    const QSignalBlocker quiet(this);
    setCurrentRow(int(section));
    viewport()->update();
}

void SettingsSidebar::notifySelection(int row)
{
    // A row of -1 (no current row) and rows past the last section are ignored.
    if (row < 0 || row >= int(allSettingsSections.size()) || !onSelection)
        return;
    onSelection(allSettingsSections.at(std::size_t(row)));
}

QItemSelectionModel::SelectionFlags SettingsSidebar::selectionCommand(const QModelIndex& index,
                                                                      const QEvent* event) const
{
    // Never an empty selection: nothing deselects, a press beside the rows changes nothing.
    if (!index.isValid())
        return QItemSelectionModel::NoUpdate;
    // Any command with a Deselect bit, such as a Control-click on the selected row, is dropped.
    // Every other command replaces the selection with the pressed row.
    return QListWidget::selectionCommand(index, event) & QItemSelectionModel::Deselect
               ? QItemSelectionModel::NoUpdate
               : QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows;
}

bool SettingsSidebar::event(QEvent* event)
{
    const bool handled = QListWidget::event(event);
    // setPalette in applyAppearance raises PaletteChange itself; the flag stops that from
    // re-entering.
    if (event->type() == QEvent::PaletteChange && !m_applyingAppearance)
        applyAppearance();
    return handled;
}

void SettingsSidebar::applyAppearance()
{
    // A sidebar a shade apart from the window behind the panes.
    const QPalette app = QApplication::palette();
    QPalette colours = palette();
    const QColor window = app.color(QPalette::Window);
    // A dark window (lightness below 128) gets a sidebar 25 % lighter, and a light one gets a
    // sidebar 6 % darker.
    colours.setColor(QPalette::Base, window.lightness() < 128 ? window.lighter(125) : window.darker(106));
    m_applyingAppearance = true;
    setPalette(colours);
    m_applyingAppearance = false;
}

void SettingsSidebar::paintSymbol(QPainter& painter, SettingsSection section, const QRectF& box,
                                  const QColor& colour)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF centre = box.center();
    const QPen line(colour, 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    switch (section) {
    case SettingsSection::general:
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour);
        paintGear(painter, centre);
        break;
    case SettingsSection::layout: {
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour);
        // Three 3.6 px squares with 1.2 px gaps span 13.2 px, centred on the box.
        const double cell = 3.6, gap = 1.2, span = 3 * cell + 2 * gap;
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 3; ++column)
                painter.drawRoundedRect(QRectF(centre.x() - span / 2 + column * (cell + gap),
                                               centre.y() - span / 2 + row * (cell + gap), cell, cell),
                                        0.8, 0.8);
        break;
    }
    case SettingsSection::hiddenApps: {
        painter.setPen(line);
        painter.setBrush(Qt::NoBrush);
        QPainterPath eye;
        // Two quadratic curves through points 7 px left and right of the centre form the eye. A
        // pupil of radius 2.1 and a diagonal slash across it complete the symbol.
        eye.moveTo(centre.x() - 7, centre.y());
        eye.quadTo(centre.x(), centre.y() - 7, centre.x() + 7, centre.y());
        eye.quadTo(centre.x(), centre.y() + 7, centre.x() - 7, centre.y());
        painter.drawPath(eye);
        painter.drawEllipse(centre, 2.1, 2.1);
        painter.drawLine(QPointF(centre.x() - 6, centre.y() - 6), QPointF(centre.x() + 6, centre.y() + 6));
        break;
    }
    case SettingsSection::keyboardShortcuts: {
        painter.setPen(line);
        painter.setBrush(Qt::NoBrush);
        // A 4.8 px square with a loop of radius 2.3 centred diagonally 4.7 px off each corner.
        const double inner = 2.4, loop = 2.3;
        painter.drawRect(QRectF(centre.x() - inner, centre.y() - inner, 2 * inner, 2 * inner));
        for (const double dx : {-1.0, 1.0})
            for (const double dy : {-1.0, 1.0})
                painter.drawEllipse(QPointF(centre.x() + dx * (inner + loop), centre.y() + dy * (inner + loop)),
                                    loop, loop);
        break;
    }
    case SettingsSection::about:
        painter.setPen(line);
        painter.setBrush(Qt::NoBrush);
        // A circle of radius 7, a stem below the centre and a dot above it.
        painter.drawEllipse(centre, 7, 7);
        painter.drawLine(QPointF(centre.x(), centre.y() - 0.8), QPointF(centre.x(), centre.y() + 3.6));
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour);
        painter.drawEllipse(QPointF(centre.x(), centre.y() - 3.3), 0.95, 0.95);
        break;
    }
    painter.restore();
}

} // namespace quill
