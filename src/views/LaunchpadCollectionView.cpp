#include "views/LaunchpadCollectionView.h"

#include <QGraphicsSceneMouseEvent>
#include <QKeyEvent>
#include <QLineF>
#include <QPointer>

#include <cmath>

namespace quill {

LaunchpadCollectionView::LaunchpadCollectionView(QGraphicsItem* parent) : CollectionView(parent) {}

LaunchpadCollectionView::~LaunchpadCollectionView()
{
    cancelLongPressTimer();
}

void LaunchpadCollectionView::startLongPressTimer()
{
    cancelLongPressTimer();
    QPointer<LaunchpadCollectionView> weakSelf(this);
    m_longPressTimer = makeWorkItem([weakSelf] {
        if (!weakSelf)
            return;
        weakSelf->m_isLongPressTriggered = true;
        if (auto* delegate = weakSelf->longPressDelegate())
            delegate->itemLongPressed();
        if (weakSelf)
            weakSelf->m_longPressTimer.reset();
    });
    DispatchQueue::main().asyncAfter(m_longPressDuration, m_longPressTimer);
}

void LaunchpadCollectionView::cancelLongPressTimer()
{
    if (auto timer = std::exchange(m_longPressTimer, nullptr))
        timer->cancel();
}

void LaunchpadCollectionView::clearPress()
{
    m_mouseDownIndexPath.reset();
    m_mouseDownLocation.reset();
    m_isDragSessionActive = false;
    m_isLongPressTriggered = false;
}

void LaunchpadCollectionView::clearEmptyAreaDrag()
{
    m_isEmptyAreaDragging = false;
    m_emptyAreaDragStartLocation.reset();
    m_emptyAreaDragCurrentDelta = 0;
}

bool LaunchpadCollectionView::endEmptyAreaDrag()
{
    if (!m_isEmptyAreaDragging)
        return true;
    QPointer<LaunchpadCollectionView> self(this);
    const qreal dx = m_emptyAreaDragCurrentDelta;
    clearEmptyAreaDrag();
    if (auto* delegate = emptyAreaDragDelegate())
        delegate->emptyAreaDragEnded(dx);
    return bool(self);
}

void LaunchpadCollectionView::resetMouseTracking()
{
    m_isDragSessionActive = false;
    m_isLongPressTriggered = false;
    m_mouseDownIndexPath.reset();
    m_mouseDownLocation.reset();
    cancelLongPressTimer();
}

void LaunchpadCollectionView::cancelOperation()
{
    if (auto* delegate = escapeKeyDelegate())
        delegate->escapeKeyPressed();
}

void LaunchpadCollectionView::draggingExited()
{
    QPointer<LaunchpadCollectionView> self(this);
    if (auto* delegate = dragDestinationDelegate())
        delegate->dragExited(*this);
    if (self)
        CollectionView::draggingExited();
}

void LaunchpadCollectionView::dragSessionWillBegin(const IndexPath& indexPath)
{
    m_isDragSessionActive = true;
    CollectionView::dragSessionWillBegin(indexPath);
}

void LaunchpadCollectionView::mousePressEvent(QGraphicsSceneMouseEvent* event)
{
    switch (event->button()) {
    case Qt::LeftButton:
        leftMouseDown(event);
        break;
    case Qt::RightButton:
        rightMouseDown(event);
        break;
    default:
        CollectionView::mousePressEvent(event);
        break;
    }
}

void LaunchpadCollectionView::leftMouseDown(QGraphicsSceneMouseEvent* event)
{
    const QPointF location = event->pos();
    m_mouseDownLocation = location;
    cancelLongPressTimer();
    m_isLongPressTriggered = false;

    if (const auto path = indexPathForItemAt(location)) {
        m_mouseDownIndexPath = path;
        startLongPressTimer();
        CollectionView::mousePressEvent(event);
        return;
    }

    // Empty area: a possible page drag. The grid's own handling never sees it, so a press here neither
    // starts a selection gesture nor clears the selection.
    m_mouseDownIndexPath.reset();
    m_isEmptyAreaDragging = true;
    m_emptyAreaDragStartLocation = location;
    m_emptyAreaDragCurrentDelta = 0;
    event->accept(); // keeps the moves and the release coming here
    if (auto* delegate = emptyAreaDragDelegate())
        delegate->emptyAreaDragBegan();
}

void LaunchpadCollectionView::rightMouseDown(QGraphicsSceneMouseEvent* event)
{
    cancelLongPressTimer();
    m_isLongPressTriggered = false;

    const auto path = indexPathForItemAt(event->pos());
    if (!path) {
        CollectionView::mousePressEvent(event);
        return;
    }

    event->accept();
    // A right press in the middle of a page drag ends that drag first: whoever follows the drag must learn
    // that it is over before the press fields are cleared, or it would stay in its dragging state.
    if (!endEmptyAreaDrag())
        return;
    m_mouseDownIndexPath.reset();
    m_mouseDownLocation.reset();
    clearEmptyAreaDrag();
    if (auto* delegate = contextMenuDelegate())
        delegate->showContextMenu(*this, *path, *event);
}

void LaunchpadCollectionView::mouseMoveEvent(QGraphicsSceneMouseEvent* event)
{
    if (!(event->buttons() & Qt::LeftButton)) {
        CollectionView::mouseMoveEvent(event);
        return;
    }
    const QPointF location = event->pos();
    if (m_isEmptyAreaDragging && m_emptyAreaDragStartLocation) {
        m_emptyAreaDragCurrentDelta = location.x() - m_emptyAreaDragStartLocation->x();
        if (auto* delegate = emptyAreaDragDelegate())
            delegate->emptyAreaDragChanged(m_emptyAreaDragCurrentDelta);
        return;
    }
    if (m_mouseDownLocation && QLineF(*m_mouseDownLocation, location).length() > kLongPressMoveTolerance)
        cancelLongPressTimer();
    CollectionView::mouseMoveEvent(event);
}

void LaunchpadCollectionView::mouseReleaseEvent(QGraphicsSceneMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        CollectionView::mouseReleaseEvent(event);
        return;
    }
    QPointer<LaunchpadCollectionView> self(this);
    cancelLongPressTimer();

    const bool wasEmptyAreaDragging = m_isEmptyAreaDragging;
    const qreal dx = m_emptyAreaDragCurrentDelta;
    if (!endEmptyAreaDrag())
        return;

    if (!m_isDragSessionActive && !m_isLongPressTriggered) {
        if (wasEmptyAreaDragging) {
            if (std::abs(dx) < kClickTolerance)
                if (auto* delegate = emptyAreaClickDelegate())
                    delegate->emptyAreaClicked();
        } else if (m_mouseDownIndexPath && indexPathForItemAt(event->pos()) == m_mouseDownIndexPath) {
            // Reported before the grid's own handling sees the release.
            // A copy: the delegate may reset the press tracking while it handles the click.
            if (auto* delegate = itemClickDelegate())
                delegate->itemClicked(IndexPath(*m_mouseDownIndexPath));
        }
        if (!self)
            return;
    }
    CollectionView::mouseReleaseEvent(event);
    clearPress();
}

bool LaunchpadCollectionView::sceneEvent(QEvent* event)
{
    if (event->type() == QEvent::UngrabMouse) {
        // Without this the next press would still count as part of the lost page drag, and its release would
        // report that drag's end (and possibly an empty-area click) instead of what it pressed.
        cancelLongPressTimer();
        if (!endEmptyAreaDrag())
            return true;
        clearPress();
    }
    return CollectionView::sceneEvent(event);
}

void LaunchpadCollectionView::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
        // Never passed on, with or without a delegate; a held key reports once.
        event->accept();
        if (!event->isAutoRepeat())
            if (auto* delegate = escapeKeyDelegate())
                delegate->escapeKeyPressed();
        return;
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
        // Shift and the keypad flag do not count.
        if (!(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
            event->accept();
            return;
        }
        break;
    default:
        break;
    }
    CollectionView::keyPressEvent(event);
}

} // namespace quill
