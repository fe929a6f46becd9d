#pragma once

// The launcher window's controller over a quiet layout store (the shipped default layout) and a settings store of
// its own, in virtual time with hand-ticked display links. Header-only, for programs that link the application
// library.

#include "FakeWorkspace.h"
#include "LauncherControllerFixture.h"

#include "app/MainWindowController.h"

namespace quill::test {

struct MainWindowFixture {
    MainWindowFixture()
    {
        installDispatchClock(&clock);
        store = makeQuietStore(storage.path());
        controller = std::make_unique<MainWindowController>(*store, config);
    }
    ~MainWindowFixture()
    {
        controller.reset();
        waitForGlobalQueues();
        clock.runPending();
        installDispatchClock(nullptr);
    }
    MainWindowFixture(const MainWindowFixture&) = delete;
    MainWindowFixture& operator=(const MainWindowFixture&) = delete;

    // Runs the frames of whatever animation runs, `seconds` long.
    void run(double seconds) { runFrames(clock, links, seconds); }

    void showFully()
    {
        controller->showWindow();
        run(0.4);
    }

    QTemporaryDir storage{isolatedDirectory() + QStringLiteral("/window-XXXXXX")};
    TestClock clock;
    ManualDisplayLinks links;
    FakeWorkspace workspace;
    UserDefaults defaults;
    ConfigurationManager config{defaults};
    std::unique_ptr<LauchpadItemManager> store;
    std::unique_ptr<MainWindowController> controller;
};

} // namespace quill::test
