/*
 * Formats the debug line printed for an app launch, and writes debug lines either to a caller's
 * sink or to standard output. quoted and dateText render the app's bundle id and modification date
 * for launchLine.
 */
#include "launcher/Launching.h"

#include <QCalendar>
#include <QDateTime>
#include <QTextStream>

#include <cmath>

namespace quill {

namespace {

QString quoted(QString text)
{
    // Backslashes are doubled first; done after the quotes, the backslash added before each quote
    // would itself be doubled.
    text.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    text.replace(QLatin1Char('"'), QLatin1String("\\\""));
    text.replace(QLatin1Char('\n'), QLatin1String("\\n"));
    return QLatin1Char('"') + text + QLatin1Char('"');
}

QString dateText(double secondsSinceReference)
{
    // floor drops the fraction toward the past: 10.7 gives 10 and -0.5 gives -1, so a time never
    // moves to a later second.
    const double seconds = std::floor(secondsSinceReference + LauchpadItem::AppInfo::referenceDateSince1970);
    // A non-finite sum yields a null QDateTime instead of being cast to an integer.
    const QDateTime date = std::isfinite(seconds)
        ? QDateTime::fromSecsSinceEpoch(qint64(seconds), Qt::UTC)
        : QDateTime();
    // The standard date form counts days before the Gregorian reform (15 October 1582) in the Julian calendar,
    // so the distant past, the date of every application without a known one, reads 0001-01-01.
    static const QDate gregorianReform(1582, 10, 15);
    const QCalendar calendar(date.date() < gregorianReform ? QCalendar::System::Julian
                                                           : QCalendar::System::Gregorian);
    return date.date().toString(QStringLiteral("yyyy-MM-dd"), calendar) + QLatin1Char(' ')
           + date.time().toString(QStringLiteral("HH:mm:ss")) + QStringLiteral(" +0000");
}

} // namespace

void printDebugLine(const std::function<void(const QString&)>& sink, const QString& line)
{
    // An empty std::function counts as no sink; Qt::endl also flushes, so the line appears at
    // once.
    if (sink)
        sink(line);
    else
        QTextStream(stdout) << line << Qt::endl;
}

QString launchLine(const LauchpadItem::AppInfo& app)
{
    // One multi-argument arg fills %1 to %3 in a single pass, so a percent sign inside the id is
    // not read as a placeholder.
    return QStringLiteral("Launch app: AppInfo(bundleID: %1, modificationDate: %2, bookmark: %3 bytes)")
        .arg(quoted(app.bundleID), dateText(app.modificationDate), QString::number(app.bookmark.size()));
}

} // namespace quill
