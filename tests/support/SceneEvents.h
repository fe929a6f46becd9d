#pragma once

// Mouse and key events sent straight to a QGraphicsScene, without a view or a window, so scene items can be
// driven with exact (also fractional) scene positions under the offscreen platform.

#include <QApplication>
#include <QGraphicsScene>
#include <QGraphicsSceneMouseEvent>
#include <QKeyEvent>

namespace quill::test {

// A scene without a view is inactive and gives no item the keyboard focus; this makes it active.
inline void activateScene(QGraphicsScene& scene)
{
    QEvent activate(QEvent::WindowActivate);
    QApplication::sendEvent(&scene, &activate);
}

inline bool sendMouse(QGraphicsScene& scene, QEvent::Type type, const QPointF& scenePos, Qt::MouseButton button,
                      Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QGraphicsSceneMouseEvent event(type);
    event.setScenePos(scenePos);
    event.setScreenPos(scenePos.toPoint());
    event.setLastScenePos(scenePos);
    event.setButton(button);
    event.setButtons(buttons);
    event.setModifiers(modifiers);
    event.setButtonDownScenePos(button, scenePos);
    event.setAccepted(false);
    QApplication::sendEvent(&scene, &event);
    return event.isAccepted();
}

inline bool pressMouse(QGraphicsScene& scene, const QPointF& pos, Qt::MouseButton button = Qt::LeftButton)
{
    return sendMouse(scene, QEvent::GraphicsSceneMousePress, pos, button, button);
}

inline void moveMouse(QGraphicsScene& scene, const QPointF& pos, Qt::MouseButtons buttons = Qt::LeftButton)
{
    sendMouse(scene, QEvent::GraphicsSceneMouseMove, pos, Qt::NoButton, buttons);
}

inline void releaseMouse(QGraphicsScene& scene, const QPointF& pos, Qt::MouseButton button = Qt::LeftButton)
{
    sendMouse(scene, QEvent::GraphicsSceneMouseRelease, pos, button, Qt::NoButton);
}

// Returns whether some item accepted the key.
inline bool pressKey(QGraphicsScene& scene, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
                     bool autoRepeat = false)
{
    QKeyEvent event(QEvent::KeyPress, key, modifiers, QString(), autoRepeat);
    event.setAccepted(false);
    QApplication::sendEvent(&scene, &event);
    return event.isAccepted();
}

} // namespace quill::test
