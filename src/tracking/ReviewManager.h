#pragma once

// Whether the application is still in its limited period, which ends at a fixed local moment of the build:
// 18 September 2025, 15:00:00 in the user's time zone (so the end moves with the local clock).

#include <QDateTime>
#include <QTimeZone>

namespace quill {

class ReviewManager {
public:
    static ReviewManager& shared();

    // Now, in the system's time zone.
    bool limited() const;
    // True while `now` is earlier than the end formed in `zone`; true as well when that end cannot be formed.
    static bool limitedAt(const QDateTime& now, const QTimeZone& zone);
    // The end in `zone`, or on the process's local clock when `zone` is not one Qt knows (TZ given as a path
    // or an unknown name).
    static QDateTime endOfLimitedPeriod(const QTimeZone& zone);
};

} // namespace quill
