/*
 * Each accessor builds its shortcut Name from a fixed identifier on its first call, then returns
 * that same object every time.
 */
#include "model/ShortcutNames.h"

namespace quill::ShortcutNames {

const KeyboardShortcuts::Name& toggleLaunchpad()
{
    static const KeyboardShortcuts::Name name(QStringLiteral("toggleLaunchpad"));
    return name;
}

const KeyboardShortcuts::Name& nextPage()
{
    static const KeyboardShortcuts::Name name(QStringLiteral("nextPage"));
    return name;
}

const KeyboardShortcuts::Name& previousPage()
{
    static const KeyboardShortcuts::Name name(QStringLiteral("previousPage"));
    return name;
}

} // namespace quill::ShortcutNames
