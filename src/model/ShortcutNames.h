#pragma once

// The application's global keyboard shortcuts. None has a default: nothing is bound until the user records keys
// in the settings window.

#include "platform/KeyboardShortcuts.h"

namespace quill::ShortcutNames {

// Shows or hides the launcher.
const KeyboardShortcuts::Name& toggleLaunchpad();
const KeyboardShortcuts::Name& nextPage();
const KeyboardShortcuts::Name& previousPage();

} // namespace quill::ShortcutNames
