// The application icons of the cells.

#include "launcher/LaunchpadViewController.h"

#include "launcher/Launching.h"
#include "platform/ui/Workspace.h"
#include "views/FolderIconView.h"

#include <cmath>

namespace quill {

QImage LaunchpadViewController::iconForCell(const LauchpadItem& item, qreal iconSize)
{
    const auto* app = item.appInfo();
    if (!app)
        return {};
    Workspace& workspace = Workspace::shared();
    const int pixels = int(std::ceil(std::max<qreal>(1, FolderIconView::displayScale(m_view)) * iconSize));
    QImage icon;
    if (const auto location = applicationLocation(*app, workspace))
        icon = workspace.iconForFile(*location, pixels);
    return icon.isNull() ? workspace.genericApplicationIcon() : icon;
}

} // namespace quill
