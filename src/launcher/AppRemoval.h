#pragma once

// Removing an application bundle from the disk: which bundles may not be deleted, the removal as the user, and
// the removal as the administrator (pkexec running rm with an argument vector, never a shell).

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <system_error>

class QObject;

namespace quill {

// Why a bundle was not removed: the removal as the administrator failed (its message), the user cancelled the
// password prompt, or the removal as the user failed (its message).
struct DeleteAppError {
    enum class Kind { appleScriptFailed, cancelled, removalFailed };
    Kind kind = Kind::appleScriptFailed;
    QString message;

    static DeleteAppError failed(const QString& message) { return {Kind::appleScriptFailed, message}; }
    // The message to show; none for a cancel.
    std::optional<QString> errorDescription() const;
    bool isCancelled() const { return kind == Kind::cancelled; }
};

// What stops a deletion before it is asked for: no location, a location that does not hold the application's
// bundle, or a bundle in a system location.
enum class DeleteRefusal { notFound, notVerified, systemApp };
std::optional<DeleteRefusal> deleteRefusal(const std::optional<QString>& bundlePath, const QString& bundleID);

// True when `path`, with every symbolic link resolved, lies in "/System/" or "/Library/Apple/System/" of the
// system root.
bool isSystemAppPath(const QString& path);

// A denied access: EACCES or EPERM.
bool isPermissionError(const std::error_code& error);

// Removes the tree at `path` as the user; a symbolic link is removed itself, never followed.
std::error_code removeTreeAsUser(const QString& path);
// Whether the user may change the bundle's parent and every folder inside the bundle (links not followed): when
// not, removing as the user would delete part of the tree before it fails.
bool userMayRemoveTree(const QString& path);

// How bundles are removed; tests replace parts.
struct AppRemovalTools {
    std::function<std::error_code(const QString& path)> removeTree = removeTreeAsUser;
    std::function<bool(const QString& path)> userMayRemoveTree = quill::userMayRemoveTree;
    // The programs of the removal as the administrator; empty `pkexec`: the first "pkexec" on the PATH.
    QString pkexec;
    QString rm = QStringLiteral("/bin/rm");
};

// What removing as the administrator runs: pkexec's arguments (without the program itself). Empty when `path` is
// not an absolute, clean path of a ".app" bundle other than the root: nothing runs then.
QStringList privilegedRemovalArguments(const QString& rm, const QString& path);

// The outcome of pkexec: 126 (the password prompt was dismissed) is a cancel; 127 (not authorized) and any other
// failure report pkexec's error output, else "The app could not be deleted."; success with the bundle still there
// is a failure too.
std::optional<DeleteAppError> privilegedRemovalOutcome(bool crashed, int exitCode, const QByteArray& standardError,
                                                       bool bundleStillExists);

// Whether something (a link included) is at `path`.
bool pathExists(const QString& path);

// Removes `path` as the administrator, asynchronously: `completion` gets the outcome on the main thread. The
// process belongs to `owner`.
void removeWithAdministratorPrivileges(const QString& path, const AppRemovalTools& tools, QObject* owner,
                                       std::function<void(std::optional<DeleteAppError>)> completion);

} // namespace quill
