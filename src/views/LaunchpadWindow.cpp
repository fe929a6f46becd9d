#include "views/LaunchpadWindow.h"

#include "platform/ui/WindowManagerHints.h"

#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QKeyEvent>
#include <QMetaObject>
#include <QWidget>

namespace quill {

std::optional<EditingAction> editingActionForKey(int key, Qt::KeyboardModifiers modifiers)
{
    if (!(modifiers & Qt::ControlModifier) || (modifiers & Qt::ShiftModifier))
        return std::nullopt;
    switch (key) {
    case Qt::Key_C:
        return EditingAction::copy;
    case Qt::Key_V:
        return EditingAction::paste;
    case Qt::Key_X:
        return EditingAction::cut;
    case Qt::Key_A:
        return EditingAction::selectAll;
    default:
        return std::nullopt;
    }
}

const char* editingActionName(EditingAction action)
{
    switch (action) {
    case EditingAction::copy:
        return "copy";
    case EditingAction::paste:
        return "paste";
    case EditingAction::cut:
        return "cut";
    case EditingAction::selectAll:
        return "selectAll";
    }
    return "";
}

LaunchpadWindow::LaunchpadWindow(QGraphicsScene* scene, QWidget* parent) : QGraphicsView(scene, parent)
{
    setWindowFlag(Qt::FramelessWindowHint);
    setFocusPolicy(Qt::StrongFocus);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    if (translucentWindowsShowThrough()) {
        // Translucent: the show and hide fade the launcher over the desktop behind it.
        setAttribute(Qt::WA_TranslucentBackground);
        setBackgroundBrush(Qt::transparent);
    } else {
        // Nothing would show through, so the window is opaque: a translucent one has every repainted rectangle
        // cleared before each frame (a full-screen fill in a page slide) only for the backdrop to cover it.
        // drawBackground paints black (what a clear pixel shows here) wherever the backdrop does not cover.
        m_opaque = true;
        setAttribute(Qt::WA_NoSystemBackground);
        viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    }
    // A frame repaints the bounding rectangle of its changes. The minimal region of a page slide or a glide is many
    // rectangles, and under such a clip the raster engine draws span by span and hands every large batch (the
    // clear of the translucent window, the backdrop's copy) to its worker threads; in one rectangle the clear is a
    // plain fill and the copies are blits, all on this thread.
    setViewportUpdateMode(QGraphicsView::BoundingRectViewportUpdate);
}

namespace {

bool tryInvoke(QObject* object, const char* name)
{
    if (!object)
        return false;
    const QByteArray signature = QByteArray(name) + "()";
    if (object->metaObject()->indexOfMethod(signature.constData()) < 0)
        return false;
    return QMetaObject::invokeMethod(object, name, Qt::DirectConnection);
}

} // namespace

bool LaunchpadWindow::sendEditingAction(EditingAction action)
{
    const char* name = editingActionName(action);
    QGraphicsScene* graphicsScene = scene();
    QGraphicsItem* item = graphicsScene ? graphicsScene->focusItem() : nullptr;
    for (; item; item = item->parentItem()) {
        if (item->isWidget()) {
            if (auto* proxy = qobject_cast<QGraphicsProxyWidget*>(static_cast<QGraphicsWidget*>(item))) {
                if (QWidget* embedded = proxy->widget()) {
                    QWidget* widget = embedded->focusWidget() ? embedded->focusWidget() : embedded;
                    for (; widget; widget = widget->parentWidget()) {
                        if (tryInvoke(widget, name))
                            return true;
                        if (widget == embedded)
                            break;
                    }
                }
                continue;
            }
        }
        if (tryInvoke(item->toGraphicsObject(), name))
            return true;
    }
    return tryInvoke(this, name);
}

void LaunchpadWindow::setBackdrop(QGraphicsObject* backdrop) { m_backdrop = backdrop; }

void LaunchpadWindow::drawBackground(QPainter* painter, const QRectF& rect)
{
    if (!m_opaque) {
        QGraphicsView::drawBackground(painter, rect);
        return;
    }
    // The backdrop paints every pixel it covers opaquely while it is drawn whole: shown, at full opacity (the show
    // and hide fade it with the rest) and over the whole rectangle (it only ever grows in their zoom).
    const bool covered = m_backdrop && m_backdrop->isVisible() && m_backdrop->effectiveOpacity() >= 1 &&
                         m_backdrop->sceneBoundingRect().contains(rect);
    if (!covered)
        painter->fillRect(rect, Qt::black);
}

bool LaunchpadWindow::performKeyEquivalent(QKeyEvent* event)
{
    const auto action = editingActionForKey(event->key(), event->modifiers());
    return action && sendEditingAction(*action);
}

void LaunchpadWindow::keyPressEvent(QKeyEvent* event)
{
    if (performKeyEquivalent(event)) {
        event->accept();
        return;
    }
    QGraphicsView::keyPressEvent(event);
}

} // namespace quill
