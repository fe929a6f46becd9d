#pragma once

// The notice at the foot of the launcher while the layout cannot be saved: a glass panel like the search capsule's
// with a caution sign, "Layout Not Saved", why (the system's reason, never cut off however long the file's path)
// and, while saves are tried again, that saving goes on. It shows while a failure is set and hides when it is
// cleared; a new reason while it shows only changes its text. It takes the
// clicks that land on it (they do nothing), so a click on it does not close the launcher. The owner places it.

#include <QGraphicsObject>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <optional>

namespace quill {

class SaveFailureNoticeView : public QGraphicsObject {
public:
    static constexpr qreal maximumWidth = 760;

    explicit SaveFailureNoticeView(QGraphicsItem* parent = nullptr);

    // The reason saves fail (shown), or none (hidden); `retrying`: whether saves are tried again (not for a layout
    // that could not be encoded, which no retry changes).
    void setFailure(const std::optional<QString>& failure, bool retrying);
    const std::optional<QString>& failure() const { return m_failure; }
    // The lines under the title, as drawn.
    const QStringList& detailLines() const { return m_detailLines; }

    // What the notice takes for its text, at most maximumWidth wide.
    QSizeF size() const { return m_size; }

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;

private:
    std::optional<QString> m_failure;
    bool m_retrying = false;
    QStringList m_detailLines;
    QSizeF m_size;
};

} // namespace quill
