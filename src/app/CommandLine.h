#pragma once

// The command line. Two options end the program before any application object exists: "-install" (with the
// tracking code that follows it, unless that begins with "-") records install tracking, and ends with status 0 once
// that is in the settings file, else with 1 after saying why on standard error (a code that is not kept, empty or
// too long, records nothing); otherwise "-feedback" opens the
// install-feedback page and ends with status 0. The autostart entry starts the program with
// "--login-start", which keeps the launcher hidden after a start at login.

#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>

namespace quill {

class UsageTracking;

inline const QString kLoginStartArgument = QStringLiteral("--login-start");

// The exit status when an option ends the program, else none. `arguments` start with the program's path.
// `openUrl` opens an address without an application object.
std::optional<int> dispatchCommandLineOptions(const QStringList& arguments, UsageTracking& tracking,
                                              const std::function<bool(const QUrl&)>& openUrl);

bool isLoginStart(const QStringList& arguments);

// Opens a web address with the desktop's handler (xdg-open, started with an argument vector); false for anything
// but an http or https address, or when the handler cannot be started.
bool openWebAddressDetached(const QUrl& url);

} // namespace quill
