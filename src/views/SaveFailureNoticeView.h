#pragma once

// The notice at the foot of the launcher while the layout or the settings cannot be saved: a glass panel like the
// search capsule's with a caution sign, what was not saved ("Layout Not Saved", "Settings Not Saved", or both), why
// (the system's reason for each, never cut off however long the file's path) and, while saves are tried again,
// that saving goes on. Settings that could not be read are told as such ("Settings Not Read"), with what the program
// does meanwhile. A saved layout that could not be read, or settings that were damaged, and were kept aside are told
// there too, where they were kept ("Layout Not Read", "Settings Not Read" when nothing else is told). It shows while
// any of these is set and hides when all are cleared; a new reason while it shows only changes its text. Its text
// reads over any desktop picture: the panel is dark enough behind it for at least 4.5:1 over a white one. It takes
// the clicks that land on it (they do nothing), so a click on it does not close the launcher. The owner places it.

#include "model/LauchpadItemManager.h"

#include <QColor>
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

    // Why saves of one kind fail, and whether they are tried again (not for a layout that could not be encoded,
    // which no retry changes); for the settings, whether their file could not be read.
    struct Failure {
        QString reason;
        bool retrying = false;
        bool unread = false;
        bool operator==(const Failure&) const = default;
    };
    // What fails now, and where the layout store kept its state file aside (its keptStateFile) and the damaged
    // settings (the settings store's keptSettingsFile): shown while any is set, hidden when none is.
    void setFailures(const std::optional<Failure>& layout, const std::optional<Failure>& settings,
                     const std::optional<LauchpadItemManager::KeptStateFile>& keptLayout = std::nullopt,
                     const std::optional<QString>& keptSettings = std::nullopt);
    // The title and the lines under it, as drawn.
    const QString& title() const { return m_title; }
    const QStringList& detailLines() const { return m_detailLines; }
    // The colour of the lines under the title.
    static QColor detailColour();

    // What the notice takes for its text, at most maximumWidth wide.
    QSizeF size() const { return m_size; }

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;

private:
    std::optional<Failure> m_layout;
    std::optional<Failure> m_settings;
    std::optional<LauchpadItemManager::KeptStateFile> m_keptLayout;
    std::optional<QString> m_keptSettings;
    QString m_title;
    QStringList m_detailLines;
    QSizeF m_size;
};

} // namespace quill
