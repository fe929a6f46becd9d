#include "launcher/Launching.h"

#include <QDateTime>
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

} // namespace quill
