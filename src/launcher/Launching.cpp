#include "launcher/Launching.h"

#include "platform/Bookmark.h"
#include "platform/Bundle.h"
#include "platform/ui/Workspace.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QTextStream>

#include <cmath>

namespace quill {

namespace {

QString quoted(QString text)
{
    text.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    text.replace(QLatin1Char('"'), QLatin1String("\\\""));
    text.replace(QLatin1Char('\n'), QLatin1String("\\n"));
    return QLatin1Char('"') + text + QLatin1Char('"');
}

QString dateText(double secondsSinceReference)
{
    const double seconds = std::floor(secondsSinceReference + LauchpadItem::AppInfo::referenceDateSince1970);
    const QDateTime date = std::isfinite(seconds)
        ? QDateTime::fromSecsSinceEpoch(qint64(seconds), Qt::UTC)
        : QDateTime();
    return date.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + QStringLiteral(" +0000");
}

} // namespace

void printDebugLine(const std::function<void(const QString&)>& sink, const QString& line)
{
    if (sink)
        sink(line);
    else
        QTextStream(stdout) << line << Qt::endl;
}

QString launchLine(const LauchpadItem::AppInfo& app)
{
    return QStringLiteral("Launch app: AppInfo(bundleID: %1, modificationDate: %2, bookmark: %3 bytes)")
        .arg(quoted(app.bundleID), dateText(app.modificationDate), QString::number(app.bookmark.size()));
}

bool verifyAppBundle(const QString& path, const QString& bundleID)
{
    if (path.isEmpty())
        return false;
    const QFileInfo location(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
    if (location.suffix().compare(QLatin1String("app"), Qt::CaseInsensitive) != 0 || !location.isDir())
        return false;
    const auto bundle = Bundle::open(location.filePath());
    if (!bundle)
        return false;
    const QString identifier = bundle->bundleIdentifier();
    return !identifier.isEmpty() && identifier == bundleID;
}

std::optional<QString> applicationLocation(const LauchpadItem::AppInfo& app, Workspace& workspace)
{
    if (const auto resolved = Bookmark::resolve(app.bookmark); resolved && verifyAppBundle(resolved->path, app.bundleID))
        return resolved->path;
    const QString located = workspace.urlForApplication(app.bundleID);
    if (located.isEmpty())
        return std::nullopt;
    return located;
}

} // namespace quill
