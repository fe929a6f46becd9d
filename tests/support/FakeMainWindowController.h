#pragma once

// The launcher window's controller for tests of the launcher's view controller: it records the animated closes
// it was asked for; `finishClose` plays the end of the running close (the flag clears).

#include "launcher/MainWindowControllerInterface.h"

namespace quill::test {

class FakeMainWindowController final : public MainWindowControllerInterface {
public:
    bool closing = false;
    int closeCount = 0;

    bool isClosingWithAnimation() const override { return closing; }
    void setClosingWithAnimation(bool value) override { closing = value; }
    void animateWindowOutAndClose() override { ++closeCount; }
    void finishClose() { closing = false; }
};

} // namespace quill::test
