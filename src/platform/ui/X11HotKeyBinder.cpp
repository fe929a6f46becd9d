#include "platform/ui/X11HotKeyBinder.h"

#include "platform/Log.h"

#include <QKeySequence>
#include <QSocketNotifier>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
// The header names a field `explicit`, a C++ keyword.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit

#include <algorithm>
#include <cstdlib>

namespace quill {

namespace {

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
using EventPtr = std::unique_ptr<xcb_generic_event_t, FreeDeleter>;

// X keysyms (X protocol, appendix "KEYSYM Encoding") of the keys Qt names without a Latin-1 code.
std::uint32_t specialKeysym(Qt::Key key)
{
    if (key >= Qt::Key_F1 && key <= Qt::Key_F35)
        return 0xffbe + (key - Qt::Key_F1);
    switch (key) {
    case Qt::Key_Escape: return 0xff1b;
    case Qt::Key_Tab: return 0xff09;
    case Qt::Key_Backtab: return 0xfe20;
    case Qt::Key_Backspace: return 0xff08;
    case Qt::Key_Return: return 0xff0d;
    case Qt::Key_Enter: return 0xff8d;
    case Qt::Key_Insert: return 0xff63;
    case Qt::Key_Delete: return 0xffff;
    case Qt::Key_Pause: return 0xff13;
    case Qt::Key_Print: return 0xff61;
    case Qt::Key_SysReq: return 0xff15;
    case Qt::Key_Clear: return 0xff0b;
    case Qt::Key_Home: return 0xff50;
    case Qt::Key_End: return 0xff57;
    case Qt::Key_Left: return 0xff51;
    case Qt::Key_Up: return 0xff52;
    case Qt::Key_Right: return 0xff53;
    case Qt::Key_Down: return 0xff54;
    case Qt::Key_PageUp: return 0xff55;
    case Qt::Key_PageDown: return 0xff56;
    case Qt::Key_Menu: return 0xff67;
    case Qt::Key_Help: return 0xff6a;
    default: return 0;
    }
}

// Latin-1 keys have the keysym of their code; letters are looked up by their unshifted (lower-case) symbol.
std::uint32_t keysymFor(Qt::Key key)
{
    const int code = int(key);
    if (code >= 'A' && code <= 'Z')
        return std::uint32_t(code - 'A' + 'a');
    if (code >= 0xc0 && code <= 0xde && code != 0xd7)
        return std::uint32_t(code + 0x20);
    if ((code >= 0x20 && code <= 0x7e) || (code >= 0xa0 && code <= 0xff))
        return std::uint32_t(code);
    return specialKeysym(key);
}

std::uint16_t modifierMask(Qt::KeyboardModifiers modifiers)
{
    std::uint16_t mask = 0;
    if (modifiers & Qt::ShiftModifier)
        mask |= XCB_MOD_MASK_SHIFT;
    if (modifiers & Qt::ControlModifier)
        mask |= XCB_MOD_MASK_CONTROL;
    if (modifiers & Qt::AltModifier)
        mask |= XCB_MOD_MASK_1;
    if (modifiers & Qt::MetaModifier)
        mask |= XCB_MOD_MASK_4;
    return mask;
}

constexpr std::uint32_t numLockKeysym = 0xff7f;

// Asks the server to send a held key's repeats as presses only. Without it a repeat arrives as a release and a
// press, which can only be told from a real release by their time stamps, and those are taken one by one: a tick of
// the server's clock between them turns a repeat into a release.
bool askForDetectableAutoRepeat(xcb_connection_t* connection)
{
    auto* use = xcb_xkb_use_extension_reply(
        connection, xcb_xkb_use_extension(connection, XCB_XKB_MAJOR_VERSION, XCB_XKB_MINOR_VERSION), nullptr);
    const bool extension = use && use->supported;
    std::free(use);
    if (!extension)
        return false;
    constexpr std::uint32_t flag = XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT;
    auto* flags = xcb_xkb_per_client_flags_reply(
        connection, xcb_xkb_per_client_flags(connection, XCB_XKB_ID_USE_CORE_KBD, flag, flag, 0, 0, 0), nullptr);
    const bool granted = flags && (flags->value & flag);
    std::free(flags);
    return granted;
}

} // namespace

X11HotKeyBinder::X11HotKeyBinder(KeyboardShortcuts& service, QObject* parent) : QObject(parent), m_service(service)
{
    int screenNumber = 0;
    xcb_connection_t* connection = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        static bool said = false;
        if (!std::exchange(said, true))
            debugLine(QStringLiteral("Global keyboard shortcuts are unavailable: there is no X11 display."));
        return;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < screenNumber && screens.rem; ++i)
        xcb_screen_next(&screens);
    if (!screens.rem) {
        xcb_disconnect(connection);
        debugLine(QStringLiteral("Global keyboard shortcuts are unavailable: the display has no such screen."));
        return;
    }
    m_connection = connection;
    m_root = screens.data->root;
    m_symbols = xcb_key_symbols_alloc(connection);
    if (!askForDetectableAutoRepeat(connection))
        debugLine(QStringLiteral("The display cannot mark a held key's repeats: a held shortcut may act more than once."));
    readModifierMapping();
    m_notifier = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(connection), QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, [this] { handleEvents(); });
    m_service.setHotKeyBinder(this);
}

X11HotKeyBinder::~X11HotKeyBinder()
{
    if (m_service.hotKeyBinder() == this)
        m_service.setHotKeyBinder(nullptr);
    if (!m_connection)
        return;
    m_notifier.reset();
    ungrabAll();
    xcb_key_symbols_free(m_symbols);
    xcb_disconnect(m_connection);
}

void X11HotKeyBinder::readModifierMapping()
{
    m_numLockMask = 0;
    std::unique_ptr<xcb_keycode_t, FreeDeleter> numLock(xcb_key_symbols_get_keycode(m_symbols, numLockKeysym));
    std::unique_ptr<xcb_get_modifier_mapping_reply_t, FreeDeleter> reply(
        xcb_get_modifier_mapping_reply(m_connection, xcb_get_modifier_mapping(m_connection), nullptr));
    if (!numLock || !reply)
        return;
    const xcb_keycode_t* keycodes = xcb_get_modifier_mapping_keycodes(reply.get());
    const int perModifier = reply->keycodes_per_modifier;
    for (int modifier = 0; modifier < 8; ++modifier) {
        for (int i = 0; i < perModifier; ++i) {
            const xcb_keycode_t keycode = keycodes[modifier * perModifier + i];
            for (const xcb_keycode_t* n = numLock.get(); keycode != 0 && *n != XCB_NO_SYMBOL; ++n) {
                if (*n == keycode)
                    m_numLockMask = std::uint16_t(1u << modifier);
            }
        }
    }
}

void X11HotKeyBinder::bind(const QList<KeyboardShortcuts::Shortcut>& shortcuts)
{
    if (!m_connection)
        return;
    m_shortcuts = shortcuts;
    ungrabAll();
    grabAll();
    handleEvents();
}

void X11HotKeyBinder::ungrabAll()
{
    for (const Grab& grab : m_grabs)
        xcb_ungrab_key(m_connection, grab.keycode, m_root, grab.modifiers);
    m_grabs.clear();
    m_pressed.reset();
    xcb_flush(m_connection);
}

std::vector<X11HotKeyBinder::KeyGrab> X11HotKeyBinder::keyGrabsFor(const KeyboardShortcuts::Shortcut& shortcut) const
{
    // CapsLock and NumLock change the state X reports, so each shortcut is grabbed with every combination of them.
    std::vector<std::uint16_t> locks{0, XCB_MOD_MASK_LOCK};
    if (m_numLockMask != 0)
        locks.insert(locks.end(), {m_numLockMask, std::uint16_t(m_numLockMask | XCB_MOD_MASK_LOCK)});
    const std::uint32_t keysym = keysymFor(shortcut.key());
    std::unique_ptr<xcb_keycode_t, FreeDeleter> keycodes(keysym ? xcb_key_symbols_get_keycode(m_symbols, keysym)
                                                                : nullptr);
    std::vector<KeyGrab> grabs;
    for (const xcb_keycode_t* keycode = keycodes.get(); keycode && *keycode != XCB_NO_SYMBOL; ++keycode) {
        for (const std::uint16_t lock : locks)
            grabs.push_back({*keycode, std::uint16_t(modifierMask(shortcut.keyboardModifiers()) | lock)});
    }
    return grabs;
}

std::uint8_t X11HotKeyBinder::grabKey(const KeyGrab& grab)
{
    const xcb_void_cookie_t cookie = xcb_grab_key_checked(m_connection, 0, m_root, grab.modifiers, grab.keycode,
                                                          XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
    const std::unique_ptr<xcb_generic_error_t, FreeDeleter> error{xcb_request_check(m_connection, cookie)};
    return error ? error->error_code : 0;
}

void X11HotKeyBinder::grabAll()
{
    QList<KeyboardShortcuts::Shortcut> takenElsewhere;
    for (const auto& shortcut : m_shortcuts) {
        const QString text = QKeySequence(shortcut).toString(QKeySequence::PortableText);
        const std::vector<KeyGrab> grabs = keyGrabsFor(shortcut);
        if (grabs.empty()) {
            debugLine(QStringLiteral("❌ The shortcut ") + text + QStringLiteral(" has no key on this keyboard."));
            continue;
        }
        bool taken = false;
        for (const KeyGrab& grab : grabs) {
            if (grabKey(grab) == 0)
                m_grabs.push_back({grab.keycode, grab.modifiers, shortcut});
            else
                taken = true;
        }
        if (taken) {
            takenElsewhere.append(shortcut);
            debugLine(QStringLiteral("❌ The shortcut ") + text +
                      QStringLiteral(" could not be registered: another application uses it."));
        }
    }
    xcb_flush(m_connection);
    m_service.reportTakenElsewhere(takenElsewhere);
}

bool X11HotKeyBinder::isTakenElsewhere(const KeyboardShortcuts::Shortcut& shortcut)
{
    if (!m_connection)
        return false;
    // A trial grab: the server answers BadAccess when another client holds the combination. Combinations this
    // binder holds itself are no trial, and what the trial took is let go at once.
    bool taken = false;
    for (const KeyGrab& grab : keyGrabsFor(shortcut)) {
        const bool held = std::any_of(m_grabs.begin(), m_grabs.end(), [&](const Grab& own) {
            return own.keycode == grab.keycode && own.modifiers == grab.modifiers;
        });
        if (held)
            continue;
        const std::uint8_t error = grabKey(grab);
        if (error == 0)
            xcb_ungrab_key(m_connection, grab.keycode, m_root, grab.modifiers);
        else if (error == XCB_ACCESS)
            taken = true;
    }
    xcb_flush(m_connection);
    return taken;
}

void X11HotKeyBinder::sync()
{
    if (!m_connection)
        return;
    // A reply comes after every event the server made before it handled the request.
    free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    handleEvents();
}

void X11HotKeyBinder::handleEvents()
{
    // A handler that rebinds runs inside this loop; the loop goes on with the events after its own.
    if (!m_connection || m_handlingEvents)
        return;
    m_handlingEvents = true;
    const std::uint16_t locks = XCB_MOD_MASK_LOCK | m_numLockMask;
    EventPtr event(xcb_poll_for_event(m_connection));
    while (event) {
        switch (event->response_type & 0x7f) {
        case XCB_KEY_PRESS: {
            const auto* press = reinterpret_cast<const xcb_key_press_event_t*>(event.get());
            for (const Grab& grab : m_grabs) {
                if (grab.keycode == press->detail && (grab.modifiers & ~locks) == (press->state & 0xff & ~locks)) {
                    m_pressed = Pressed{press->detail, grab.shortcut};
                    break;
                }
            }
            break;
        }
        case XCB_KEY_RELEASE: {
            const auto* release = reinterpret_cast<const xcb_key_release_event_t*>(event.get());
            // The key is what was pressed; the modifiers may have been let go first. Repeats of a held key come as
            // presses only, so every release is the key let go.
            if (!m_pressed || m_pressed->keycode != release->detail)
                break;
            const KeyboardShortcuts::Shortcut shortcut = m_pressed->shortcut;
            m_pressed.reset();
            m_service.shortcutReleased(shortcut);
            break;
        }
        case XCB_MAPPING_NOTIFY: {
            auto* mapping = reinterpret_cast<xcb_mapping_notify_event_t*>(event.get());
            xcb_refresh_keyboard_mapping(m_symbols, mapping);
            if (mapping->request != XCB_MAPPING_POINTER) {
                readModifierMapping();
                ungrabAll();
                grabAll();
            }
            break;
        }
        default:
            break;
        }
        event.reset(xcb_poll_for_event(m_connection));
    }
    m_handlingEvents = false;
    // A lost connection keeps its socket readable forever; listening on would spin.
    if (xcb_connection_has_error(m_connection)) {
        m_notifier->setEnabled(false);
        debugLine(QStringLiteral("❌ Global keyboard shortcuts stopped: the connection to the X11 display was lost."));
        return;
    }
    xcb_flush(m_connection);
}

} // namespace quill
