#pragma once

// The square area that shows an icon in a grid cell (an application icon or a folder's glass). It owns what the
// cell's selection look puts on it: a rounded fill behind the icon and a soft shadow, both with the icon's
// corner radius. The area's transform origin stays at its centre, so a wiggle rotates it in place.

#include <QColor>
#include <QGraphicsObject>
#include <QImage>
#include <QPointF>

#include <optional>

namespace quill {

class IconAreaItem : public QGraphicsObject {
    Q_OBJECT

public:
    // The look of a selected icon. Offsets are in scene orientation (y pointing down).
    struct Backdrop {
        QColor fill;
        QColor shadowColor;
        qreal shadowOpacity = 0;
        qreal shadowRadius = 0;
        QPointF shadowOffset;

        friend bool operator==(const Backdrop&, const Backdrop&) = default;
    };

    explicit IconAreaItem(QGraphicsItem* parent = nullptr);

    QSizeF size() const { return m_size; }
    void setSize(const QSizeF& size);
    QRectF bounds() const { return QRectF(QPointF(0, 0), m_size); }

    const std::optional<Backdrop>& backdrop() const { return m_backdrop; }
    void setBackdrop(const std::optional<Backdrop>& backdrop);

    // min(side x 2/9, side / 2) of the smaller side, 0 for an empty area.
    static qreal cornerRadiusForSide(qreal side);
    qreal cornerRadius() const;

    // The area's bounds, grown by the shadow's reach while a backdrop is set.
    QRectF boundingRect() const override;

protected:
    // Subclasses paint this first, then their icon.
    void paintBackdrop(QPainter* painter) const;
    virtual void sizeChanged() {}

private:
    QSizeF m_size;
    std::optional<Backdrop> m_backdrop;
    mutable QImage m_shadow;
    mutable QRectF m_shadowRect;
};

} // namespace quill
