/*
 * Arrow keys become directions, Return and Enter activate, and a direction turns the current index
 * in a row-major grid into a new selection or a page turn.
 */
#include "launcher/KeyboardNavigation.h"

namespace quill {

std::optional<NavigationDirection> navigationDirectionForKey(int key)
{
    switch (key) {
    case Qt::Key_Left: return NavigationDirection::left;
    case Qt::Key_Right: return NavigationDirection::right;
    case Qt::Key_Up: return NavigationDirection::up;
    case Qt::Key_Down: return NavigationDirection::down;
    default: return std::nullopt;
    }
}

bool isActivationKey(int key)
{
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

SelectionMove selectionMove(NavigationDirection direction, std::optional<int> current, int itemCount, int columns,
                            int pageCount)
{
    // An empty grid or one with no columns moves nothing, and a missing or out-of-range selection
    // starts at item 0.
    if (itemCount <= 0 || columns < 1)
        return {};
    if (!current || *current < 0 || *current >= itemCount)
        return {SelectionMove::select, 0, 0};
    const int at = *current;
    const int last = itemCount - 1;
    switch (direction) {
    case NavigationDirection::right:
        if (at < last)
            return {SelectionMove::select, at + 1, 0};
        // Past the last item the page turns forward, but only when there are at least two pages.
        return pageCount >= 2 ? SelectionMove{SelectionMove::changePage, 0, +1} : SelectionMove{};
    case NavigationDirection::left:
        if (at >= 1)
            return {SelectionMove::select, at - 1, 0};
        return pageCount >= 2 ? SelectionMove{SelectionMove::changePage, 0, -1} : SelectionMove{};
    case NavigationDirection::up:
        return at < columns ? SelectionMove{} : SelectionMove{SelectionMove::select, at - columns, 0};
    case NavigationDirection::down: {
        // The last row may be short: with 10 items in 4 columns, down from 7 lands on 9, and from
        // 9 nothing moves.
        const int target = std::min(at + columns, last);
        return target == at ? SelectionMove{} : SelectionMove{SelectionMove::select, target, 0};
    }
    }
    return {};
}

bool optionKeyIsDown(int key, QEvent::Type type, Qt::KeyboardModifiers modifiers)
{
    // For the Alt key's own event the event type decides, press down and release up; otherwise the
    // modifier flag does.
    if (key == Qt::Key_Alt)
        return type == QEvent::KeyPress;
    return modifiers.testFlag(Qt::AltModifier);
}

} // namespace quill
