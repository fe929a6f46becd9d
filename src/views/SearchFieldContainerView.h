#pragma once

// A frosted glass capsule of fixed size, centred in its container, behind the container's other children (the
// search field, a round button). The owner sizes and places the container.

#include <QGraphicsObject>
#include <QSizeF>

class QPainter;

namespace quill {

// How the glass is drawn: a rounded rectangle of `width` x `height`, centred on a point, with corners of
// `glassCornerRadius`. Without a compositor there is no live blur behind the window, so the glass is a light
// translucent fill with a faint dark tint and a thin bright rim over what lies behind it (the blurred backdrop).
struct GlassBackgroundView {
    qreal glassCornerRadius = 0;
    qreal width = 0;
    qreal height = 0;

    QRectF rectCentredOn(QPointF centre) const;
    void paint(QPainter* painter, QPointF centre) const;
};

class SearchFieldContainerView : public QGraphicsObject {
    Q_OBJECT

public:
    SearchFieldContainerView(qreal width, qreal height, qreal cornerRadius, QGraphicsItem* parent = nullptr);

    // The item showing the glass, below every other child.
    QGraphicsItem* backgroundView() const { return m_backgroundView; }
    QSizeF backgroundSize() const { return m_backgroundSize; }

    QSizeF size() const { return m_size; }
    void setSize(const QSizeF& size);

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

private:
    QGraphicsItem* m_backgroundView = nullptr;
    QSizeF m_backgroundSize;
    QSizeF m_size;
};

} // namespace quill
