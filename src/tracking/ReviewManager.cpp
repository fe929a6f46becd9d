#include "tracking/ReviewManager.h"

namespace quill {

ReviewManager& ReviewManager::shared()
{
    static ReviewManager manager;
    return manager;
}

QDateTime ReviewManager::endOfLimitedPeriod(const QTimeZone& zone)
{
    return QDateTime(QDate(2025, 9, 18), QTime(15, 0, 0), zone);
}

bool ReviewManager::limitedAt(const QDateTime& now, const QTimeZone& zone)
{
    const QDateTime end = endOfLimitedPeriod(zone);
    if (!zone.isValid() || !end.isValid())
        return true;
    return now < end;
}

bool ReviewManager::limited() const
{
    return limitedAt(QDateTime::currentDateTimeUtc(), QTimeZone::systemTimeZone());
}

} // namespace quill
