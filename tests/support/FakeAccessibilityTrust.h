#pragma once

// Accessibility trust that a test grants and revokes; it answers for the platform while it lives.

#include "platform/AccessibilityTrust.h"
#include "platform/Dispatch.h"

#include <atomic>

namespace quill::test {

class FakeAccessibilityTrust {
public:
    FakeAccessibilityTrust()
    {
        AccessibilityTrust::setTrustSourceForTesting([this] { return trusted.load(); });
    }
    ~FakeAccessibilityTrust() { AccessibilityTrust::setTrustSourceForTesting(nullptr); }
    FakeAccessibilityTrust(const FakeAccessibilityTrust&) = delete;
    FakeAccessibilityTrust& operator=(const FakeAccessibilityTrust&) = delete;

    std::atomic<bool> trusted{true};
};

// Virtual time and a trust switch, installed while it lives: the world of the activation tests.
struct VirtualTimeAndTrust {
    VirtualTimeAndTrust() { installDispatchClock(&clock); }
    ~VirtualTimeAndTrust() { installDispatchClock(nullptr); }

    TestClock clock;
    FakeAccessibilityTrust trust;
};

} // namespace quill::test
