/*
 * Sizes a top-level widget to its designed size, bounded by its screen's available area minus the
 * frame, and centres the framed window in that area. When the window is not shown yet, a one-shot
 * filter on its QWindow places it again at its first exposure if the framed window then reaches
 * outside the area.
 */
#include "platform/ui/WindowPlacement.h"

#include <QEvent>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <QWindow>

namespace quill {

namespace {

void place(QWidget& window, QSize designedSize)
{
    const QScreen* screen = window.screen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    const QMargins frame = window.windowHandle() ? window.windowHandle()->frameMargins() : QMargins();
    // For example, a designed size of 1200x900 in a 1280x800 area with a 30-pixel top frame
    // becomes 1200x770. The size never goes below 1x1.
    const QSize size = designedSize.boundedTo(area.size().shrunkBy(frame)).expandedTo(QSize(1, 1));
    // The minimum size is lowered first so that the resize is not clamped back above the area.
    window.setMinimumSize(window.minimumSize().boundedTo(size));
    window.resize(size);
    QRect placed(QPoint(), size.grownBy(frame));
    // The frame is included so that the whole framed window, not only its client area, is centred.
    placed.moveCenter(area.center());
    window.move(placed.topLeft());
}

// Fits the window again once, at its first exposure, when its frame reaches beyond the available area.
class FitWhenFramed final : public QObject {
public:
    FitWhenFramed(QWidget& window, QSize designedSize)
        : QObject(window.windowHandle()), m_window(&window), m_designedSize(designedSize)
    {
        window.windowHandle()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Expose && m_window && m_window->windowHandle() == watched &&
            m_window->windowHandle()->isExposed()) {
            // The filter removes itself and is deleted at the first exposure, so later exposures
            // never move the window.
            watched->removeEventFilter(this);
            deleteLater();
            if (const QScreen* screen = m_window->screen();
                screen && !screen->availableGeometry().contains(m_window->frameGeometry()))
                place(*m_window, m_designedSize);
        }
        return false;
    }

private:
    QPointer<QWidget> m_window;
    QSize m_designedSize;
};

} // namespace

void fitWindowIntoScreen(QWidget& window, QSize designedSize)
{
    place(window, designedSize);
    if (!window.isVisible()) {
        // winId creates the native window, so windowHandle() is non-null when the filter is
        // installed.
        window.winId();
        new FitWhenFramed(window, designedSize);
    }
}

} // namespace quill
