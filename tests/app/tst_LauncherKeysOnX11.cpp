// The launcher's keys through a real X server with a window manager, on a display of the test's own: keys typed
// through XTest reach the launcher's window as a person's do, and a global shortcut holds the whole keyboard from
// its key's press to its release, so that keys let go meanwhile never reach the window.

#include "MainWindowFixture.h"
#include "VirtualDisplay.h"

#include "app/MainWindowController.h"
#include "platform/KeyboardShortcuts.h"
#include "platform/ui/X11HotKeyBinder.h"
#include "platform/ui/XConnection.h"
#include "views/LaunchpadWindow.h"

#include <QScopeGuard>
#include <QWindow>

using namespace quill;

namespace {

constexpr std::uint32_t keysymControl = 0xffe3;
constexpr std::uint32_t keysymAlt = 0xffe9;
// Stands for the shortcut's own key in a row's order of releases.
constexpr std::uint32_t shortcutKey = 0;

// Lets Qt, the virtual clock and the animations run until `condition` holds or 5 s have passed.
bool waitUntil(test::MainWindowFixture& f, const std::function<bool()>& condition)
{
    for (int turn = 0; turn < 250 && !condition(); ++turn) {
        QTest::qWait(20);
        f.run(0.02);
    }
    return condition();
}

} // namespace

class LauncherKeysOnX11Test : public QObject {
    Q_OBJECT

private slots:
    void optionsEditModeEndsWhenAltIsLetGoUnderAPagingShortcut_data()
    {
        QTest::addColumn<int>("direction");
        QTest::addColumn<QList<std::uint32_t>>("releases");
        QTest::newRow("Previous Page, Alt and Control let go before the key")
            << -1 << QList<std::uint32_t>{keysymAlt, keysymControl, shortcutKey};
        // What xdotool's "key ctrl+alt+n" does.
        QTest::newRow("Next Page, let go in the order pressed")
            << +1 << QList<std::uint32_t>{keysymControl, keysymAlt, shortcutKey};
        QTest::newRow("Previous Page, the key let go first")
            << -1 << QList<std::uint32_t>{shortcutKey, keysymAlt, keysymControl};
    }

    void optionsEditModeEndsWhenAltIsLetGoUnderAPagingShortcut()
    {
        QFETCH(int, direction);
        QFETCH(QList<std::uint32_t>, releases);
        test::MainWindowFixture f;
        LaunchpadViewController& launcher = f.controller->viewController();
        UserDefaults defaults;
        KeyboardShortcuts shortcuts(defaults);
        X11HotKeyBinder binder(shortcuts);
        QVERIFY(binder.isAvailable());
        const KeyboardShortcuts::Name name(direction < 0 ? QStringLiteral("previousPage") : QStringLiteral("nextPage"));
        const Qt::Key key = direction < 0 ? Qt::Key_P : Qt::Key_N;
        shortcuts.onKeyUp(name, [&launcher, direction] {
            if (direction < 0)
                launcher.goToPreviousPage();
            else
                launcher.goToNextPage();
        });
        QCOMPARE(shortcuts.setShortcut(name, QKeyCombination(Qt::ControlModifier | Qt::AltModifier, key)),
                 KeyboardShortcuts::Outcome::stored);

        f.showFully();
        QVERIFY(launcher.currentPages().size() >= 2);
        if (direction < 0) {
            launcher.goToNextPage();
            f.run(1);
        }
        const int start = launcher.currentPageIndexForMode();
        QVERIFY(waitUntil(f, [&] { return QGuiApplication::focusWindow() == f.controller->window()->windowHandle(); }));

        const XConnection user;
        QList<std::uint32_t> down;
        const auto letGo = qScopeGuard([&] {
            for (const std::uint32_t keysym : down)
                test::fakeKey(user, keysym, false);
        });
        const auto press = [&](std::uint32_t keysym) {
            test::fakeKey(user, keysym, true);
            down << keysym;
        };
        press(keysymControl);
        press(keysymAlt);
        QVERIFY(waitUntil(f, [&] { return launcher.isWiggleActive(); }));
        const std::uint32_t keysym = key == Qt::Key_P ? 'p' : 'n';
        press(keysym);
        for (const std::uint32_t release : releases) {
            const std::uint32_t letGoOf = release == shortcutKey ? keysym : release;
            test::fakeKey(user, letGoOf, false);
            down.removeOne(letGoOf);
        }
        QVERIFY(waitUntil(f, [&] {
            binder.sync();
            return launcher.currentPageIndexForMode() == start + direction;
        }));
        QVERIFY(waitUntil(f, [&] { return !launcher.isWiggleActive(); }));
    }
};

int main(int argc, char** argv)
{
    test::ProgramDisplay display(true);
    if (!display.ready())
        return 1;
    QUILLSPAN_RUN_TESTS(LauncherKeysOnX11Test)
}

#include "tst_LauncherKeysOnX11.moc"
