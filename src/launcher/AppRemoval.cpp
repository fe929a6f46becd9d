/*
 * Decides whether an application bundle may be deleted and removes it from the disk, either as the
 * user through std::filesystem or as the administrator through pkexec running rm. AppDeletion
 * checks deleteRefusal before asking for confirmation and again before removing. It then uses
 * userMayRemoveTree, through AppRemovalTools, to choose between removeTreeAsUser and
 * removeWithAdministratorPrivileges. The privileged path chains plain steps around one QProcess:
 * privilegedRemovalArguments builds the argument vector, and privilegedRemovalOutcome turns the
 * exit into the single result passed to the completion. Every filesystem call first turns the
 * QString into native bytes with NativePath::encode.
 */
#include "launcher/AppRemoval.h"

#include "launcher/Launching.h"
#include "model/LocalizedStrings.h"
#include "platform/NativePath.h"
#include "platform/Paths.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>

#include <filesystem>

#include <unistd.h>

namespace quill {

namespace {

namespace fs = std::filesystem;

// The byte form from NativePath::encode becomes the fs::path, so the filesystem sees the name as
// it is stored on disk.
fs::path nativePath(const QString& path)
{
    return fs::path(NativePath::encode(path).toStdString());
}

bool userMayChangeFolder(const fs::path& folder)
{
    // Write lets entries be added or removed; search (X) lets them be reached by name. Removing an
    // entry needs both on the folder that holds it.
    return ::access(folder.c_str(), W_OK | X_OK) == 0;
}

} // namespace

bool userMayRemoveTree(const QString& path)
{
    const fs::path bundle = nativePath(path);
    // Deleting the bundle itself means removing its entry from the parent, so the parent is
    // checked first, even for a plain file or a link.
    if (!userMayChangeFolder(bundle.parent_path()))
        return false;
    std::error_code error;
    // symlink_status does not follow a link, so a link to a folder counts here as a non-folder.
    // Like a file, it is removable once the parent allows it.
    if (!fs::is_directory(fs::symlink_status(bundle, error)))
        return true;
    if (!userMayChangeFolder(bundle))
        return false;
    // Links to folders are not followed: removing them changes only the folder that holds them.
    for (fs::recursive_directory_iterator it(bundle, error), end; it != end; it.increment(error)) {
        // An error while walking the tree, such as an unreadable subfolder, counts as not
        // removable.
        if (error)
            return false;
        // Only real folders need write and search rights. Their files and links go with the
        // folder's own entries.
        if (it->is_directory(error) && !it->is_symlink(error) && !userMayChangeFolder(it->path()))
            return false;
    }
    // The iterator can end because increment set an error; that also counts as not removable.
    return !error;
}

std::error_code removeTreeAsUser(const QString& path)
{
    std::error_code error;
    // The error_code overload does not throw. On failure, part of the tree may already be gone,
    // which is why userMayRemoveTree is asked first.
    fs::remove_all(nativePath(path), error);
    return error;
}

std::optional<QString> DeleteAppError::errorDescription() const
{
    // A cancelled password prompt has no message, so finishDeleteApp shows no alert for it.
    if (kind == Kind::cancelled)
        return std::nullopt;
    return message;
}

std::optional<DeleteRefusal> deleteRefusal(const std::optional<QString>& bundlePath, const QString& bundleID)
{
    // The checks run in order, and the first one that fails is the one reported. For example, a
    // bundle that fails verification is reported as notVerified even if it is in /System.
    if (!bundlePath)
        return DeleteRefusal::notFound;
    if (!verifyAppBundle(*bundlePath, bundleID))
        return DeleteRefusal::notVerified;
    if (isSystemAppPath(*bundlePath))
        return DeleteRefusal::systemApp;
    return std::nullopt;
}

bool isSystemAppPath(const QString& path)
{
    // A path that cannot be resolved, such as one that no longer exists, is not treated as a
    // system path.
    const auto resolved = NativePath::canonical(path);
    if (!resolved)
        return false;
    for (const char* prefix : {"/System/", "/Library/Apple/System/"}) {
        const auto folder = NativePath::canonical(Paths::systemPath(QString::fromLatin1(prefix)));
        // Adding '/' to the resolved folder means only paths inside it match, not a sibling whose
        // name merely starts with the same characters.
        if (folder && resolved->startsWith(*folder + QLatin1Char('/')))
            return true;
    }
    return false;
}

bool isPermissionError(const std::error_code& error)
{
    // These are the errors after which removeAppBundle retries as the administrator. Any other
    // error is reported as a failure.
    return error == std::errc::permission_denied || error == std::errc::operation_not_permitted;
}

QStringList privilegedRemovalArguments(const QString& rm, const QString& path)
{
    const QFileInfo bundle(path);
    // An argument travels to the helper as UTF-8: a name holding bytes that are not would name another file.
    const bool removable = bundle.isAbsolute() && QDir::cleanPath(path) == path && path != QLatin1String("/") &&
        bundle.suffix().compare(QLatin1String("app"), Qt::CaseInsensitive) == 0 && NativePath::forDisplay(path) == path;
    // An empty list makes removeWithAdministratorPrivileges report a failure without starting
    // pkexec. A relative rm is refused because pkexec would look it up instead of running that
    // exact program.
    if (!removable || !QFileInfo(rm).isAbsolute())
        return {};
    // Without a graphical agent, pkexec must fail rather than ask for the password on a terminal nobody sees.
    return {QStringLiteral("--disable-internal-agent"), rm, QStringLiteral("-rf"), QStringLiteral("--"), path};
}

std::optional<DeleteAppError> privilegedRemovalOutcome(bool crashed, int exitCode, const QByteArray& standardError,
                                                       bool bundleStillExists)
{
    // Per the header, pkexec exits with 126 when its password prompt is dismissed.
    constexpr int promptDismissed = 126;
    // A crash is checked first, so a crashed process that happens to report 126 is still a
    // failure, not a cancel.
    if (!crashed && exitCode == promptDismissed)
        return DeleteAppError{DeleteAppError::Kind::cancelled, {}};
    if (crashed || exitCode != 0) {
        // For example, exit 1 with standard error "  msg\n" becomes a failure with the message
        // "msg". Empty output falls back to the generic message.
        const QString output = QString::fromLocal8Bit(standardError).trimmed();
        return DeleteAppError::failed(output.isEmpty() ? LocalizedStrings::appCouldNotBeDeleted() : output);
    }
    // pkexec and rm reporting success is not trusted alone: if anything is still at the path, the
    // deletion failed.
    if (bundleStillExists)
        return DeleteAppError::failed(LocalizedStrings::appCouldNotBeDeleted());
    return std::nullopt;
}

bool pathExists(const QString& path)
{
    std::error_code error;
    // symlink_status is used, so a link left at the path counts as existing even when its target
    // is gone.
    return fs::exists(fs::symlink_status(nativePath(path), error));
}

void removeWithAdministratorPrivileges(const QString& path, const AppRemovalTools& tools, QObject* owner,
                                       std::function<void(std::optional<DeleteAppError>)> completion)
{
    // A tools.pkexec that is not empty is used as given, without a PATH lookup.
    const QString pkexec =
        tools.pkexec.isEmpty() ? QStandardPaths::findExecutable(QStringLiteral("pkexec")) : tools.pkexec;
    const QStringList arguments = privilegedRemovalArguments(tools.rm, path);
    if (pkexec.isEmpty() || arguments.isEmpty()) {
        completion(DeleteAppError::failed(LocalizedStrings::appCouldNotBeDeleted()));
        return;
    }
    // Parented to owner, the process is destroyed along with it. Each handler below also deletes
    // it once its outcome is known.
    auto* process = new QProcess(owner);
    process->setProgram(pkexec);
    process->setArguments(arguments);
    // pkexec gets no readable input and its output is discarded. Standard error stays captured for
    // the failure message.
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    // Qt emits no finished signal for a process that failed to start, so the completion runs here
    // for that case. Other errors, such as a crash, are followed by finished and handled there.
    QObject::connect(process, &QProcess::errorOccurred, process, [process, completion](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;
        process->deleteLater();
        completion(DeleteAppError::failed(LocalizedStrings::appCouldNotBeDeleted()));
    });
    // The process is used as the context object, so these handlers are disconnected when it is
    // deleted.
    QObject::connect(process, &QProcess::finished, process,
                     [process, path, completion](int exitCode, QProcess::ExitStatus status) {
                         // deleteLater waits for the event loop, so reading standard error on the
                         // next line is still valid.
                         process->deleteLater();
                         completion(privilegedRemovalOutcome(status == QProcess::CrashExit, exitCode,
                                                             process->readAllStandardError(), pathExists(path)));
                     });
    process->start();
}

} // namespace quill
