/*
 * Builds the environment the application's tracking objects run with, taken from process-wide
 * singletons, the main bundle and the system clock.
 */
#include "tracking/TrackingEnvironment.h"

#include "platform/Bundle.h"
#include "platform/Locale.h"
#include "platform/Log.h"
#include "platform/UserDefaults.h"
#include "tracking/TrackingNetwork.h"

namespace quill {

TrackingEnvironment TrackingEnvironment::standard()
{
    TrackingEnvironment environment;
    environment.defaults = &UserDefaults::standard();
    environment.network = &TrackingNetwork::shared();
    environment.endpoints = TrackingEndpoints::main();
    environment.bundleInfo = Bundle::main().infoDictionary();
    // These lambdas are called at each use, so languages and the date are read fresh each time
    // rather than fixed here.
    environment.preferredLanguages = [] { return quill::preferredLanguages(); };
    environment.today = [] { return QDate::currentDate(); };
    environment.errorLog = [](const QString& line) { systemLog(SystemLogPriority::Error, line); };
    return environment;
}

} // namespace quill
