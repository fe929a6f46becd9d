// The gear menu's commands and the page dots, in virtual time, with a recording application delegate.

#include "LauncherControllerFixture.h"

#include "model/ApplicationDelegate.h"
#include "model/LocalizedStrings.h"
#include "views/PageIndicatorView.h"

#include <QLineEdit>
#include <QMenu>
#include <QTest>

using namespace quill;
using test::LauncherControllerFixture;

namespace {

// Records the settings, update and terminate commands in calls and hands back help as the help
// site; the window and page commands do nothing.
class RecordingDelegate final : public ApplicationDelegate {
public:
    // Installs itself as the current delegate for as long as it lives, and the destructor clears
    // that again, so each test scopes the delegate to its own stack frame.
    RecordingDelegate() { ApplicationDelegate::setCurrent(this); }
    ~RecordingDelegate() { ApplicationDelegate::setCurrent(nullptr); }
    QStringList calls;
    QUrl help;
    void toggleMainWindow() override {}
    void goToNextPage() override {}
    void goToPreviousPage() override {}
    void showSettingsWindow() override { calls << "settings"; }
    void checkForUpdates() override { calls << "updates"; }
    QUrl helpURL() override { return help; }
    void terminate() override { calls << "terminate"; }
};

// Finds an action by its exact shown text; yields null when no action has that text.
QAction* action(QMenu& menu, const QString& text)
{
    for (QAction* item : menu.actions())
        if (item->text() == text)
            return item;
    return nullptr;
}

} // namespace

class tst_LauncherMenu : public QObject {
    Q_OBJECT

private slots:
    void theMenu()
    {
        LauncherControllerFixture world;
        std::unique_ptr<QMenu> menu(world.controller->menus().makeMainMenu());
        QStringList shown;
        // Each entry is flattened to its text and shortcut, and each separator to a dash, so one
        // comparison checks order, labels and shortcuts together. An action without a shortcut
        // leaves a trailing space, as Check for Updates does.
        for (QAction* item : menu->actions())
            shown << (item->isSeparator() ? QStringLiteral("-") : item->text() + u' ' + item->shortcut().toString());
        QCOMPARE(shown, (QStringList{LocalizedStrings::settings() + " Ctrl+,", "-", LocalizedStrings::help() + " Ctrl+H",
                                     LocalizedStrings::checkForUpdates() + " ", "-", LocalizedStrings::quit() + " Ctrl+Q"}));
        // The menu must delete itself once it is closed.
        QVERIFY(menu->testAttribute(Qt::WA_DeleteOnClose));
    }

    void commandsRunOnceAfterOneClose()
    {
        LauncherControllerFixture world;
        RecordingDelegate delegate;
        delegate.help = QUrl(QStringLiteral("https://help.example.invalid/"));
        std::unique_ptr<QMenu> menu(world.controller->menus().makeMainMenu());
        // Triggering a command first starts one close of the launcher window. The command itself
        // waits 0.7 s of virtual time: at 0.69 s nothing has run, and at 0.70 s settings has.
        action(*menu, LocalizedStrings::settings())->trigger();
        QCOMPARE(world.window.closeCount, 1);
        world.clock.advance(0.69);
        QVERIFY(delegate.calls.isEmpty());
        world.clock.advance(0.01);
        QCOMPARE(delegate.calls, QStringList{"settings"});

        // While the close runs, a second command starts no second close but still runs.
        action(*menu, LocalizedStrings::help())->trigger();
        // Help and updates both run after the same 0.7 s wait. Help shows up as a single opened
        // URL, the delegate's help site.
        action(*menu, LocalizedStrings::checkForUpdates())->trigger();
        QCOMPARE(world.window.closeCount, 1);
        world.clock.advance(0.7);
        QCOMPARE(world.workspace.openedUrls, QList<QUrl>{delegate.help});
        QCOMPARE(delegate.calls, (QStringList{"settings", "updates"}));

        // Without a help site nothing opens.
        delegate.help = QUrl();
        // An empty help URL opens nothing and records nothing, so the counts stay at one URL and
        // two calls.
        action(*menu, LocalizedStrings::help())->trigger();
        world.clock.advance(1);
        QCOMPARE(world.workspace.openedUrls.size(), 1);
        QCOMPARE(delegate.calls.size(), 2);
    }

    void quitIsImmediate()
    {
        LauncherControllerFixture world;
        RecordingDelegate delegate;
        std::unique_ptr<QMenu> menu(world.controller->menus().makeMainMenu());
        // Quit closes the window and terminates in the same call, with no wait.
        action(*menu, LocalizedStrings::quit())->trigger();
        QCOMPARE(world.window.closeCount, 1);
        QCOMPARE(delegate.calls, QStringList{"terminate"});
    }

    void dotsSlideOnceTowardsTheClickedPage()
    {
        LauncherControllerFixture world;
        LaunchpadViewController& controller = *world.controller;
        world.setLayout(test::sampleRootPages({1, 1, 1, 1, 1}));
        world.clock.advance(0.2);
        PageIndicatorView* dots = controller.pageControl();
        // Mimics a click on a dot: it sets the page the dots show, then emits the signal the
        // controller reacts to.
        const auto click = [&](int dot) {
            dots->currentPage = dot;
            emit dots->triggered();
        };
        // Counted from here, so only the transitions started by the clicks below are measured.
        const int transitions = controller.pageMotion().pageTransitionCount();
        click(3);
        QCOMPARE(controller.shownPageIndex(), 3);
        QCOMPARE(controller.pageMotion().pageTransitionCount(), transitions + 1);
        // While it settles a click is refused and the dots show the page again.
        click(0);
        QCOMPARE(controller.shownPageIndex(), 3);
        QCOMPARE(dots->currentPage, 3);
        // A second of frames lets the slide finish, so the next clicks are taken.
        test::runFrames(world.clock, world.links, 1);
        // The dot of the page shown changes nothing.
        click(3);
        QCOMPARE(controller.pageMotion().pageTransitionCount(), transitions + 1);
        click(0);
        QCOMPARE(controller.shownPageIndex(), 0);
        test::runFrames(world.clock, world.links, 1);

        // In a search the dots page through the results; the layout's page stays.
        std::vector<LauchpadItem> apps;
        // 80 apps whose names match "app" fill three result pages.
        for (int i = 0; i < 80; ++i)
            apps.push_back(test::sampleApp(QStringLiteral("app%1").arg(i)));
        world.setLayout({test::samplePage("p", apps)});
        world.clock.advance(0.2);
        controller.searchField()->setText("app");
        // Setting the text alone starts no search, so the search is applied directly.
        controller.applySearch("app");
        QCOMPARE(controller.search().pages().size(), std::size_t(3));
        click(2);
        QCOMPARE(controller.search().pageIndex(), 2);
        QCOMPARE(controller.shownPageIndex(), 0);
    }
};

QUILLSPAN_TEST_MAIN(tst_LauncherMenu)
#include "tst_LauncherMenu.moc"
