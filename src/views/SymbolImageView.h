#pragma once

// A small white symbol drawn with the painter, in place of the system's symbol images: the magnifying glass of
// the search field and the gear in a circle of the launcher's menu button. The symbol is centred in the item's
// size, at its point size. With a click handler the item takes left clicks (a press and a release over it).

#include <QGraphicsObject>
#include <QSizeF>
#include <QString>

#include <functional>

namespace quill {

class SymbolImageView : public QGraphicsObject {
    Q_OBJECT

public:
    // "magnifyingglass" or "gear.circle"; another name draws nothing.
    SymbolImageView(QString symbolName, qreal pointSize, QString accessibilityDescription,
                    QGraphicsItem* parent = nullptr);

    QString symbolName() const { return m_symbolName; }
    QString accessibilityDescription() const { return m_accessibilityDescription; }
    bool hasSymbol() const;

    QSizeF size() const { return m_size; }
    void setSize(const QSizeF& size);

    void setOnClicked(std::function<void()> handler);

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;

private:
    QString m_symbolName;
    qreal m_pointSize;
    QString m_accessibilityDescription;
    QSizeF m_size;
    std::function<void()> m_onClicked;
};

} // namespace quill
