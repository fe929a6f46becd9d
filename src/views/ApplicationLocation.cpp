#include "views/ApplicationLocation.h"

#include "platform/Bookmark.h"
#include "platform/Bundle.h"
#include "platform/NativePath.h"
#include "platform/ui/Workspace.h"

#include <QDir>
#include <QFileInfo>

namespace quill {

bool verifyAppBundle(const QString& path, const QString& bundleID)
{
    if (path.isEmpty())
        return false;
    const QFileInfo location(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
    if (location.suffix().compare(QLatin1String("app"), Qt::CaseInsensitive) != 0 ||
        NativePath::kindOf(location.filePath()) != NativePath::Kind::directory)
        return false;
    const auto bundle = Bundle::open(location.filePath());
    if (!bundle)
        return false;
    const QString identifier = bundle->bundleIdentifier();
    return !identifier.isEmpty() && identifier == bundleID;
}

std::optional<QString> applicationLocation(const LauchpadItem::AppInfo& app, Workspace& workspace,
                                           BookmarkCheck check)
{
    if (const auto resolved = Bookmark::resolve(app.bookmark);
        resolved && (check == BookmarkCheck::asResolved || verifyAppBundle(resolved->path, app.bundleID)))
        return resolved->path;
    const QString located = workspace.urlForApplication(app.bundleID);
    if (located.isEmpty())
        return std::nullopt;
    return located;
}

} // namespace quill
