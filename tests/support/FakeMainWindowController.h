#pragma once

// The launcher window's controller for tests of the launcher's view controller: it records the animated closes
// it was asked for; `finishClose` plays the end of the running close (the flag clears). The deactivation
// suppression counts as the real one does, its release 0.5 s later on the main queue.

#include "launcher/MainWindowControllerInterface.h"
#include "platform/Dispatch.h"

#include <QObject>
#include <QPointer>

#include <algorithm>

namespace quill::test {

class FakeMainWindowController final : public QObject, public MainWindowControllerInterface {
public:
    bool closing = false;
    int closeCount = 0;
    int suppressionCount = 0;

    bool isClosingWithAnimation() const override { return closing; }
    void setClosingWithAnimation(bool value) override { closing = value; }
    void animateWindowOutAndClose() override { ++closeCount; }
    void finishClose() { closing = false; }
    void raiseDeactivationSuppression() override { ++suppressionCount; }
    void releaseDeactivationSuppression() override
    {
        QPointer<FakeMainWindowController> self(this);
        DispatchQueue::main().asyncAfter(0.5, [self] {
            if (self)
                self->suppressionCount = std::max(0, self->suppressionCount - 1);
        });
    }
};

} // namespace quill::test
