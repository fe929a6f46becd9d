// Keys and selection.

#include "launcher/LaunchpadViewController.h"

namespace quill {

bool LaunchpadViewController::handleModifierFlags(QKeyEvent*)
{
    return false;
}

bool LaunchpadViewController::handleKeyDown(QObject*, QKeyEvent*)
{
    return false;
}

void LaunchpadViewController::escapeKeyPressed()
{
}

void LaunchpadViewController::selectItem(int index)
{
    if (index < 0 || std::size_t(index) >= filteredItems.size())
        return;
    currentCollectionView()->selectItem({0, index});
}

} // namespace quill
