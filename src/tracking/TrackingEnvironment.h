#pragma once

// Everything the tracking objects take from the world around them, in one place, so tests can give them a world
// of their own: the defaults store, the network client and the endpoints, the time-outs, where mounted disk
// images are found, the bundle's info values, the user's languages, today's date and the system log.

#include "tracking/TrackingEndpoints.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>

namespace quill {

class TrackingNetwork;
class UserDefaults;

struct TrackingTimeouts {
    double launchEvent = 60;        // the start event, fire and forget
    double trackingEvent = 30;      // an install event's request
    double installEventWait = 12;   // how long the install series waits for one install event
    double lookupRequest = 5;       // the tracking-code lookup's request
    double lookupWait = 5.5;        // how long the lookup is waited for
};

struct TrackingEnvironment {
    UserDefaults* defaults = nullptr;
    TrackingNetwork* network = nullptr;
    TrackingEndpoints endpoints;
    TrackingTimeouts timeouts;
    // The mount table and the kernel's device tree, where disk images mounted from a file are found.
    QString mountInfoPath = QStringLiteral("/proc/self/mountinfo");
    QString sysfsRoot = QStringLiteral("/sys");
    // The application's info values ("CFBundleShortVersionString", "CFBundleVersion", "CFBundleIdentifier").
    QVariantMap bundleInfo;
    std::function<QStringList()> preferredLanguages;
    std::function<QDate()> today;
    // Where the help and install-feedback addresses are logged (the system log at error priority).
    std::function<void(const QString&)> errorLog;

    // The application's own: the standard user defaults, the shared network client, the main bundle's endpoints
    // and info values, the user's languages, the system clock and the system log.
    static TrackingEnvironment standard();
};

} // namespace quill
