#pragma once

// The launcher's window: a frameless top-level view of the launcher's scene that can take the keyboard. The
// application has no menu bar, so the window routes the four editing shortcuts itself: Ctrl with exactly C, V,
// X or A (no Shift) calls copy, paste, cut or selectAll on the first object of the focus chain that offers it
// (the scene's focus item; for an embedded widget its focused child and that child's parents; then the item's
// parents). When nothing offers the action, or for any other key, the key goes its usual way to the scene.

#include <QGraphicsObject>
#include <QGraphicsView>
#include <QPointer>

#include <optional>

class QKeyEvent;

namespace quill {

enum class EditingAction { copy, paste, cut, selectAll };

// The action a key press asks for, or none. Only Ctrl counts as the command key; Alt and Meta play no part, and
// Shift makes it a different shortcut.
std::optional<EditingAction> editingActionForKey(int key, Qt::KeyboardModifiers modifiers);
const char* editingActionName(EditingAction action);

class LaunchpadWindow : public QGraphicsView {
    Q_OBJECT

public:
    explicit LaunchpadWindow(QGraphicsScene* scene = nullptr, QWidget* parent = nullptr);

    bool canBecomeKeyWindow() const { return true; }
    bool canBecomeMainWindow() const { return true; }

    // The item behind everything that paints the whole window opaquely when shown at rest (the backdrop); held
    // weakly. Where the window is opaque (nothing would show through it), what it covers is not painted under.
    void setBackdrop(QGraphicsObject* backdrop);
    bool isOpaque() const { return m_opaque; }

    // Handles the editing shortcuts; false leaves the event to the usual key handling.
    bool performKeyEquivalent(QKeyEvent* event);
    // Sends an action along the focus chain; true when some object there offered it.
    bool sendEditingAction(EditingAction action);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void drawBackground(QPainter* painter, const QRectF& rect) override;

private:
    bool m_opaque = false;
    QPointer<QGraphicsObject> m_backdrop;
};

} // namespace quill
