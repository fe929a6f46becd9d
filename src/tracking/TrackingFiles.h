#pragma once

// Reading small files that come from outside the program (machine identity, system version, mount tables, disk
// images, installer files): only regular files, opened without blocking, and never more than a cap.

#include <QByteArray>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace quill::TrackingFiles {

// The bytes of the regular file at `path` when it holds at most `cap` bytes; nullopt for anything else (missing,
// a folder, a device or pipe, too large, unreadable). Files of the kernel's pseudo file systems, which report a
// size of 0, are read up to the cap as well.
std::optional<QByteArray> readRegularFile(const QString& path, qint64 cap);
// The dictionary at the root of the property list (XML or binary) in such a file.
std::optional<QVariantMap> readPropertyListDictionary(const QString& path, qint64 cap);

} // namespace quill::TrackingFiles
