// The settings window on an X display of the test's own with a window manager (openbox), handled the way the user
// does, through the X server (XTest): on the window and on the frame that the window manager draws around it.

#include "SettingsWorld.h"
#include "TestMain.h"
#include "VirtualDisplay.h"

#include "model/ShortcutNames.h"
#include "platform/ui/KeyboardShortcutRecorder.h"
#include "settings/SettingsWindowController.h"

using namespace quill;
using namespace quill::test;

namespace {

constexpr std::uint32_t keysymControl = 0xffe3;
constexpr std::uint32_t keysymAlt = 0xffe9;

QPoint globalCentre(const QWidget* widget) { return widget->mapToGlobal(widget->rect().center()); }

} // namespace

class SettingsWindowOnX11Test : public QObject {
    Q_OBJECT

private slots:
    // A press on the title bar reaches no widget and leaves the window active, yet it is a click outside the
    // box: the recording ends, and the chord typed after it changes no shortcut.
    void aClickOnTheTitleBarEndsARecording()
    {
        SettingsWorld world;
        SettingsWindowController window(world.configuration, world.services());
        window.showWindow();
        window.showSection(SettingsSection::keyboardShortcuts);
        QVERIFY(QTest::qWaitForWindowActive(&window));
        // Framed: the title bar stands above the window's own area.
        QTRY_VERIFY(window.frameGeometry().top() < window.geometry().top());
        auto* next = window.findChild<KeyboardShortcutRecorder*>(ShortcutNames::nextPage().rawValue());
        QVERIFY(next);

        XConnection user;
        fakeClick(user, globalCentre(next));
        QTRY_VERIFY(next->isRecording());
        const QPoint titleBar(window.frameGeometry().center().x(),
                              (window.frameGeometry().top() + window.geometry().top()) / 2);
        fakeClick(user, titleBar);
        QTRY_VERIFY(!next->isRecording());
        QVERIFY(window.isActiveWindow());

        fakeKeyTap(user, 'y', {keysymControl, keysymAlt});
        waitForQtRequests();
        QVERIFY(!world.shortcuts.shortcut(ShortcutNames::nextPage()));
    }
};

int main(int argc, char** argv)
{
    test::ProgramDisplay display(true);
    if (!display.ready())
        return 1;
    QUILLSPAN_RUN_TESTS(SettingsWindowOnX11Test)
}

#include "tst_SettingsWindowOnX11.moc"
