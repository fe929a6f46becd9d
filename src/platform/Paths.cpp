/*
 * Gives the home and data folders, and places absolute system paths under a root taken from
 * QUILLSPAN_SYSTEM_ROOT, or "/" when it is unset or empty.
 */
#include "platform/Paths.h"

#include <QDir>
#include <QStandardPaths>

namespace quill::Paths {

QString home() { return QDir::homePath(); }

QString applicationSupport() { return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation); }

QString systemRoot()
{
    const QString root = qEnvironmentVariable("QUILLSPAN_SYSTEM_ROOT");
    return root.isEmpty() ? QStringLiteral("/") : QDir::cleanPath(root);
}

QString systemPath(const QString& absolutePath)
{
    const QString root = systemRoot();
    if (root == QLatin1String("/"))
        return QDir::cleanPath(absolutePath);
    // A root of "/tmp/r" turns "/usr/lib" into "/tmp/r//usr/lib", which cleanPath makes
    // "/tmp/r/usr/lib".
    return QDir::cleanPath(root + QLatin1Char('/') + absolutePath);
}

} // namespace quill::Paths
