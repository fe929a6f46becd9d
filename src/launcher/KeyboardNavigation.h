#pragma once

// The keyboard's rules as plain functions: where an arrow key moves the selection of a page, and whether the
// Option (Alt) key is down after a key event.

#include <QEvent>
#include <Qt>

#include <optional>

namespace quill {

enum class NavigationDirection { left, right, up, down };

// The arrow key's direction; none for any other key.
std::optional<NavigationDirection> navigationDirectionForKey(int key);

// Return and the keypad's Enter.
bool isActivationKey(int key);

// What an arrow key does to the selection of a page of `itemCount` items laid out in `columns` columns, the page
// being one of `pageCount`.
struct SelectionMove {
    enum Kind { none, select, changePage };
    Kind kind = none;
    // select: the item to select.
    int index = 0;
    // changePage: +1 (then the first item is selected) or -1 (then the last one).
    int pageDelta = 0;
    friend bool operator==(const SelectionMove&, const SelectionMove&) = default;
};

// With no selection every direction selects the first item. Left and right step through the page and, at its
// first or last item, turn the page when there are at least two; up and down move by a row, down stopping at the
// last item and up doing nothing from the first row.
SelectionMove selectionMove(NavigationDirection direction, std::optional<int> current, int itemCount, int columns,
                            int pageCount);

// Whether Option is held once the key event is delivered. For the Option key itself the event says it (pressed or
// released); the modifiers an event carries for its own modifier key differ between platforms. For any other key
// its modifiers tell.
bool optionKeyIsDown(int key, QEvent::Type type, Qt::KeyboardModifiers modifiers);

} // namespace quill
