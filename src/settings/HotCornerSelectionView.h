#pragma once

// The small picture of a screen on which the user picks the hot corners: a framed miniature screen with a
// triangle in each corner, filled with the accent colour and ticked when selected. A press in a corner's square
// toggles it and reports the change; presses elsewhere do nothing. Geometry is laid out from the bottom-left
// corner upwards (the square columns overlap by 4 points there, and the band belongs to the top corner), turned
// into widget coordinates where it is used.

#include "model/HotCornerOptions.h"

#include <QWidget>

#include <optional>

namespace quill {

class HotCornerSelectionView : public QWidget {
    Q_OBJECT

public:
    explicit HotCornerSelectionView(QWidget* parent = nullptr);

    // Setting the corners does not redraw by itself: whoever sets them calls update().
    HotCornerOptions selectedCorners() const { return m_selectedCorners; }
    void setSelectedCorners(HotCornerOptions corners) { m_selectedCorners = corners; }

    QSize sizeHint() const override { return {150, 96}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

    // The corner whose square holds `point` (widget coordinates) in a view of `size`: squares are tested top-left,
    // top-right, bottom-left, bottom-right, each taking its lower and left edges (counted upwards) but not its
    // upper and right ones.
    static std::optional<HotCornerOptions> cornerAt(const QSizeF& size, const QPointF& point);
    // The screen rectangle: the bounds inset by 17 at the sides and 16 at the top and bottom.
    static QRectF screenRect(const QSizeF& size);

signals:
    // A press toggled a corner; selectedCorners() holds the new set.
    void selectionChanged();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    HotCornerOptions m_selectedCorners;
};

} // namespace quill
