#pragma once

// Whether the program may watch the user's input system-wide (hot corners, the pinch gesture). On X11 every
// client may, so the answer is always yes; tests put a switch of their own in its place to revoke and grant it.

#include <functional>

namespace quill::AccessibilityTrust {

// `prompt` asks the user for the permission where the system has such a request; X11 has none.
bool isProcessTrusted(bool prompt = false);

// Replaces the answer (null restores the platform's). For tests.
void setTrustSourceForTesting(std::function<bool()> source);

} // namespace quill::AccessibilityTrust
