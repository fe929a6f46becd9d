#include "tracking/ReviewManager.h"

namespace quill {

ReviewManager& ReviewManager::shared()
{
    static ReviewManager manager;
    return manager;
}

QDateTime ReviewManager::endOfLimitedPeriod(const QTimeZone& zone)
{
    const QDate day(2025, 9, 18);
    const QTime time(15, 0, 0);
    // Qt knows a zone only by its name; the C library also takes TZ as a file path (":/usr/share/zoneinfo/...",
    // "/etc/localtime") or an unknown name (read as UTC), so the local clock is what those forms mean.
    return zone.isValid() ? QDateTime(day, time, zone) : QDateTime(day, time, Qt::LocalTime);
}

bool ReviewManager::limitedAt(const QDateTime& now, const QTimeZone& zone)
{
    const QDateTime end = endOfLimitedPeriod(zone);
    if (!end.isValid())
        return true;
    return now < end;
}

bool ReviewManager::limited() const
{
    return limitedAt(QDateTime::currentDateTimeUtc(), QTimeZone::systemTimeZone());
}

} // namespace quill
