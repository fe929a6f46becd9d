/*
 * Tests the X11 hot-key binder against a live display: a second X client fakes key presses through
 * XTest, and the service's key-up callback counts the releases it sees. One binder, keyboard and
 * service last for the whole run and are set up in initTestCase. Before each test, init binds
 * Ctrl+Alt+K to the toggle name and zeroes the count. After each test, cleanup lets go of every
 * key and syncs the binder, so no stray events reach the next test. Tests that need a rival grab
 * open their own XConnection. Without DISPLAY, init skips every test except the one about storage.
 */
#include "TestMain.h"
#include "VirtualDisplay.h"

#include "platform/ui/X11HotKeyBinder.h"
#include "platform/ui/XConnection.h"

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

#include <QElapsedTimer>

#include <cstdlib>
#include <memory>

using namespace quill;

namespace {

constexpr std::uint32_t keysymControl = 0xffe3;
constexpr std::uint32_t keysymAlt = 0xffe9;
constexpr std::uint32_t keysymShift = 0xffe1;
constexpr std::uint32_t keysymCapsLock = 0xffe5;
constexpr std::uint32_t keysymNumLock = 0xff7f;
constexpr std::uint32_t keysymF7 = 0xffc4;
constexpr std::uint32_t keysymK = 'k';

// A second client that types through XTest, as a user at the keyboard would.
class Keyboard {
public:
    Keyboard()
    {
        // Null arguments make xcb connect to the display named by DISPLAY, on its default screen.
        m_connection = xcb_connect(nullptr, nullptr);
        m_symbols = xcb_key_symbols_alloc(m_connection);
        // Fake input is aimed at the root window of the first screen in the setup.
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
    }
    ~Keyboard()
    {
        xcb_key_symbols_free(m_symbols);
        xcb_disconnect(m_connection);
    }
    void press(std::uint32_t keysym)
    {
        send(XCB_KEY_PRESS, keysym);
        // Every press is recorded, so reset can release it; a key pressed twice is listed twice.
        m_down << keysym;
    }
    void release(std::uint32_t keysym)
    {
        send(XCB_KEY_RELEASE, keysym);
        // removeOne drops one entry only, matching one press.
        m_down.removeOne(keysym);
    }
    void tap(std::uint32_t keysym)
    {
        press(keysym);
        release(keysym);
    }
    // Caps Lock and Num Lock stay on until tapped again.
    void toggleLock(std::uint32_t keysym)
    {
        tap(keysym);
        // removeOne returns false when the lock was not recorded as on, so the lock is added; a
        // second toggle removes it again.
        if (!m_locksOn.removeOne(keysym))
            m_locksOn << keysym;
    }
    // Lets go of every key and turns the locks off again, so a failed test leaves the keyboard as it found it.
    void reset()
    {
        // Takes the last entry each time, so keys are released in the reverse of their press
        // order; each release removes its entry, which ends the loop.
        while (!m_down.isEmpty())
            release(m_down.last());
        // toggleLock removes the entry it taps, so each lock is tapped once more and turned off.
        while (!m_locksOn.isEmpty())
            toggleLock(m_locksOn.last());
    }

private:
    void send(std::uint8_t type, std::uint32_t keysym)
    {
        // The keycode list is heap-allocated and ends with XCB_NO_SYMBOL; only its first keycode
        // is used, and unique_ptr frees the list on every path.
        std::unique_ptr<xcb_keycode_t, decltype(&std::free)> keycodes(
            xcb_key_symbols_get_keycode(m_symbols, keysym), &std::free);
        // On failure QVERIFY returns from send before any input is faked.
        QVERIFY(keycodes && *keycodes != XCB_NO_SYMBOL);
        xcb_test_fake_input(m_connection, type, *keycodes, XCB_CURRENT_TIME, m_root, 0, 0, 0);
        // Returns once the server has handled the fake input.
        std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    }

    xcb_connection_t* m_connection = nullptr;
    xcb_key_symbols_t* m_symbols = nullptr;
    xcb_window_t m_root = 0;
    QList<std::uint32_t> m_down;
    QList<std::uint32_t> m_locksOn;
};

const KeyboardShortcuts::Name toggle(QStringLiteral("toggleLaunchpad"));
const KeyboardShortcuts::Shortcut ctrlAltK(Qt::ControlModifier | Qt::AltModifier, Qt::Key_K);

// Grabs Ctrl+Alt and the key on the root window for another client (held until it disconnects); false when the
// server refused.
bool grabCtrlAlt(const XConnection& client, std::uint32_t keysym)
{
    return test::grabKeyOnRoot(client, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1, keysym);
}

} // namespace

class TestX11HotKeyBinder : public QObject {
    Q_OBJECT

    // One connection each for the whole run: an X server started without -noreset resets when its last client
    // leaves and refuses connections meanwhile.
    UserDefaults m_defaults;
    // Declared after m_defaults, so it is constructed after the defaults it is given.
    KeyboardShortcuts m_service{m_defaults};
    // Stays null when there is no display; init tests it to decide whether to skip.
    std::unique_ptr<X11HotKeyBinder> m_binder;
    std::unique_ptr<Keyboard> m_keyboardHolder;
    // Raised by the onKeyUp callback from initTestCase; tests compare it after each sync.
    int m_releases = 0;

    void typeCtrlAltK()
    {
        Keyboard& keyboard = *m_keyboardHolder;
        keyboard.press(keysymControl);
        keyboard.press(keysymAlt);
        keyboard.tap(keysymK);
        keyboard.reset();
        // sync makes the binder handle the events already queued before the caller checks the
        // count.
        m_binder->sync();
    }

private slots:
    void withoutADisplayShortcutsAreStillStored()
    {
        const QByteArray display = qgetenv("DISPLAY");
        // DISPLAY is unset only while the two binders are built, so neither finds a display. It is
        // restored afterwards so the shared binder in initTestCase can connect.
        qunsetenv("DISPLAY");
        UserDefaults defaults;
        KeyboardShortcuts service(defaults);
        X11HotKeyBinder first(service);
        X11HotKeyBinder second(service);
        if (!display.isEmpty())
            qputenv("DISPLAY", display);
        QVERIFY(!first.isAvailable() && !second.isAvailable());
        // Neither binder without a display registered itself with the service, yet setShortcut
        // still stores the shortcut.
        QCOMPARE(service.hotKeyBinder(), nullptr);
        service.setShortcut(toggle, ctrlAltK);
        QCOMPARE(service.shortcut(toggle), ctrlAltK);
    }

    void initTestCase()
    {
        // Leaving m_binder null makes init skip the display tests.
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            return;
        m_binder = std::make_unique<X11HotKeyBinder>(m_service);
        QVERIFY(m_binder->isAvailable());
        m_keyboardHolder = std::make_unique<Keyboard>();
        // Registered once for the whole run; init resets the count for each test.
        m_service.onKeyUp(toggle, [this] { ++m_releases; });
    }

    void init()
    {
        if (!m_binder && QByteArray(QTest::currentTestFunction()) != "withoutADisplayShortcutsAreStillStored")
            QSKIP("needs an X11 display (the test suite runs under xvfb-run)");
        // Rebinds Ctrl+Alt+K, since some tests change or clear the shortcut.
        m_service.setShortcut(toggle, ctrlAltK);
        m_releases = 0;
    }

    void cleanup()
    {
        if (m_keyboardHolder)
            m_keyboardHolder->reset();
        if (m_binder)
            m_binder->sync();
    }

    void cleanupTestCase()
    {
        // The keyboard client disconnects before the binder is destroyed.
        m_keyboardHolder.reset();
        m_binder.reset();
    }

    void aShortcutActsOnReleaseNotOnPress_data()
    {
        QTest::addColumn<QList<std::uint32_t>>("locks");
        QTest::addColumn<bool>("modifiersFirst");
        QTest::newRow("plain") << QList<std::uint32_t>{} << false;
        QTest::newRow("modifiers let go first") << QList<std::uint32_t>{} << true;
        // Lock rows check that Caps Lock and Num Lock do not stop the chord from matching.
        QTest::newRow("caps lock on") << QList<std::uint32_t>{keysymCapsLock} << false;
        QTest::newRow("num lock on") << QList<std::uint32_t>{keysymNumLock} << false;
        QTest::newRow("both locks on") << QList<std::uint32_t>{keysymCapsLock, keysymNumLock} << false;
    }

    void aShortcutActsOnReleaseNotOnPress()
    {
        QFETCH(QList<std::uint32_t>, locks);
        QFETCH(bool, modifiersFirst);
        Keyboard& keyboard = *m_keyboardHolder;
        for (const auto lock : locks)
            keyboard.toggleLock(lock);
        keyboard.press(keysymControl);
        keyboard.press(keysymAlt);
        keyboard.press(keysymK);
        m_binder->sync();
        // Holding the whole chord must not fire; only a release does.
        QCOMPARE(m_releases, 0);
        if (modifiersFirst) {
            keyboard.release(keysymAlt);
            keyboard.release(keysymControl);
            m_binder->sync();
            QCOMPARE(m_releases, 0);
        }
        keyboard.release(keysymK);
        m_binder->sync();
        // Releasing K fires once, even when Ctrl and Alt were let go before it.
        QCOMPARE(m_releases, 1);
        keyboard.reset();
        m_binder->sync();
        // Releasing the rest and turning the locks off adds nothing.
        QCOMPARE(m_releases, 1);
    }

    void otherChordsDoNothing_data()
    {
        QTest::addColumn<QList<std::uint32_t>>("chord");
        QTest::newRow("key alone") << QList<std::uint32_t>{keysymK};
        QTest::newRow("one modifier short") << QList<std::uint32_t>{keysymControl, keysymK};
        // An extra Shift makes a different chord, which must not fire.
        QTest::newRow("one modifier more") << QList<std::uint32_t>{keysymShift, keysymControl, keysymAlt, keysymK};
        QTest::newRow("other key") << QList<std::uint32_t>{keysymControl, keysymAlt, keysymF7};
    }

    void otherChordsDoNothing()
    {
        QFETCH(QList<std::uint32_t>, chord);
        Keyboard& keyboard = *m_keyboardHolder;
        for (const auto key : chord)
            keyboard.press(key);
        // Releases go in the reverse of the press order.
        for (auto it = chord.rbegin(); it != chord.rend(); ++it)
            keyboard.release(*it);
        m_binder->sync();
        QCOMPARE(m_releases, 0);
    }

    void aHeldShortcutActsOnceWhenReleased()
    {
        Keyboard& keyboard = *m_keyboardHolder;
        keyboard.press(keysymControl);
        keyboard.press(keysymAlt);
        keyboard.press(keysymK);
        // Longer than the server's delay before it starts repeating a held key.
        QElapsedTimer held;
        held.start();
        // Syncs every 50 ms for 1200 ms, so repeated key events are handled while K is held; none
        // of them may count.
        while (held.elapsed() < 1200) {
            QTest::qWait(50);
            m_binder->sync();
        }
        QCOMPARE(m_releases, 0);
        keyboard.release(keysymK);
        keyboard.release(keysymAlt);
        keyboard.release(keysymControl);
        m_binder->sync();
        QCOMPARE(m_releases, 1);
    }

    void aShortcutHeldByAnotherClientIsRefused()
    {
        // Another program holds Ctrl+Alt+J (without the lock variants: one is enough to refuse).
        XConnection other;
        // One grab on J is enough for the binder to see a conflict.
        QVERIFY(grabCtrlAlt(other, 'j'));

        const KeyboardShortcuts::Shortcut ctrlAltJ(Qt::ControlModifier | Qt::AltModifier, Qt::Key_J);
        QVERIFY(m_binder->isTakenElsewhere(ctrlAltJ));
        // A refused shortcut leaves the stored one in place.
        QCOMPARE(m_service.setShortcut(toggle, ctrlAltJ), KeyboardShortcuts::Outcome::takenElsewhere);
        QCOMPARE(m_service.shortcut(toggle), ctrlAltK);
        // The binder's own shortcut is no conflict, and the trial left it bound.
        QVERIFY(!m_binder->isTakenElsewhere(ctrlAltK));
        // Ctrl+F7 is held by no one.
        QVERIFY(!m_binder->isTakenElsewhere(KeyboardShortcuts::Shortcut(Qt::ControlModifier, Qt::Key_F7)));
        typeCtrlAltK();
        QCOMPARE(m_releases, 1);
    }

    void suspendedShortcutsAreLetGo()
    {
        m_service.suspendBindings();
        // Another client can take the combination now: the binder holds nothing.
        QVERIFY(!m_binder->isTakenElsewhere(ctrlAltK));
        {
            XConnection other;
            // The grab succeeds because the suspended binder holds nothing; it ends when other
            // disconnects at the closing brace.
            QVERIFY(grabCtrlAlt(other, keysymK));
        }
        typeCtrlAltK();
        // While suspended, the binder reports nothing.
        QCOMPARE(m_releases, 0);

        m_service.resumeBindings();
        typeCtrlAltK();
        QCOMPARE(m_releases, 1);
    }

    // A stored shortcut that another program took while this one had let it go cannot be bound again: the service
    // knows its name's shortcut does nothing, until a later binding takes it.
    void aShortcutAnotherClientTookIsReportedUntilBoundAgain()
    {
        QVERIFY(!m_service.isTakenElsewhere(toggle));
        m_service.suspendBindings();
        // Kept in a unique_ptr so the rival can disconnect partway through the test.
        auto other = std::make_unique<XConnection>();
        QVERIFY(grabCtrlAlt(*other, keysymK));
        m_service.resumeBindings();
        QVERIFY(m_service.isTakenElsewhere(toggle));
        typeCtrlAltK();
        QCOMPARE(m_releases, 0);

        // The other program ends; the next binding takes the shortcut.
        other.reset();
        // The rival's grab goes only once the server has handled its disconnect, so suspend and
        // resume are retried for up to 5000 ms until the binding takes hold.
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                m_service.suspendBindings();
                m_service.resumeBindings();
                return !m_service.isTakenElsewhere(toggle);
            }(),
            5000);
        typeCtrlAltK();
        QCOMPARE(m_releases, 1);
    }

    void aChangedShortcutTakesEffectAtOnce()
    {
        Keyboard& keyboard = *m_keyboardHolder;
        m_service.setShortcut(toggle, KeyboardShortcuts::Shortcut(Qt::ShiftModifier, Qt::Key_F7));
        keyboard.press(keysymControl);
        keyboard.press(keysymAlt);
        keyboard.tap(keysymK);
        keyboard.release(keysymAlt);
        keyboard.release(keysymControl);
        keyboard.press(keysymShift);
        keyboard.tap(keysymF7);
        keyboard.release(keysymShift);
        m_binder->sync();
        // The count is one: the old Ctrl+Alt+K adds nothing and Shift+F7 fires once.
        QCOMPARE(m_releases, 1);

        // std::nullopt clears the shortcut, so Shift+F7 must no longer count.
        m_service.setShortcut(toggle, std::nullopt);
        keyboard.press(keysymShift);
        keyboard.tap(keysymF7);
        keyboard.release(keysymShift);
        m_binder->sync();
        QCOMPARE(m_releases, 1);
    }
};

QUILLSPAN_TEST_MAIN(TestX11HotKeyBinder)
#include "tst_X11HotKeyBinder.moc"
