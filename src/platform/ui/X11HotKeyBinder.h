#pragma once

// Global shortcuts on X11: each bound shortcut is grabbed on the root window through a connection of its own
// (also under NumLock and CapsLock, which X counts as modifiers), and the release of a grabbed key is reported to
// the keyboard-shortcut service. Holding a shortcut makes the server repeat it as release-press pairs with one
// time stamp; those are recognised and dropped, so a held shortcut acts once, when it is really released.
// Without an X11 display it binds nothing and says so once; the service still records and stores shortcuts.
// Main thread only.

#include "platform/KeyboardShortcuts.h"

#include <QObject>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

struct xcb_connection_t;
struct _XCBKeySymbols;
class QSocketNotifier;

namespace quill {

class X11HotKeyBinder : public QObject, public KeyboardShortcuts::HotKeyBinder {
    Q_OBJECT

public:
    // Connects to the display named by DISPLAY and installs itself into `service`.
    explicit X11HotKeyBinder(KeyboardShortcuts& service, QObject* parent = nullptr);
    ~X11HotKeyBinder() override;

    bool isAvailable() const { return m_connection != nullptr; }
    void bind(const QList<KeyboardShortcuts::Shortcut>& shortcuts) override;
    bool isTakenElsewhere(const KeyboardShortcuts::Shortcut& shortcut) override;
    // Waits until the server has sent every event it made so far and handles them.
    void sync();

private:
    struct Grab {
        std::uint8_t keycode;
        std::uint16_t modifiers;
        KeyboardShortcuts::Shortcut shortcut;
    };
    struct KeyGrab {
        std::uint8_t keycode;
        std::uint16_t modifiers;
    };
    struct Pressed {
        std::uint8_t keycode;
        KeyboardShortcuts::Shortcut shortcut;
    };

    void handleEvents();
    void ungrabAll();
    void grabAll();
    // Each key code of the shortcut's key, with its modifiers and every combination of the lock modifiers.
    std::vector<KeyGrab> keyGrabsFor(const KeyboardShortcuts::Shortcut& shortcut) const;
    // Grabs on the root window; the server's error code, 0 when it took the grab.
    std::uint8_t grabKey(const KeyGrab& grab);
    void readModifierMapping();

    KeyboardShortcuts& m_service;
    xcb_connection_t* m_connection = nullptr;
    std::uint32_t m_root = 0;
    _XCBKeySymbols* m_symbols = nullptr;
    std::unique_ptr<QSocketNotifier> m_notifier;
    std::uint16_t m_numLockMask = 0;
    QList<KeyboardShortcuts::Shortcut> m_shortcuts;
    std::vector<Grab> m_grabs;
    std::optional<Pressed> m_pressed;
    bool m_handlingEvents = false;
};

} // namespace quill
