#pragma once

// The one way to read a file that comes from outside the program (the layout state, Info.plist and strings files,
// icons, user defaults, database copies): whatever sits at the path may be a FIFO, a device, a link to /dev/zero or
// a huge sparse file. Only a regular file is read (checked on the opened descriptor, which is opened without
// blocking), and only up to a size cap that fits its kind; anything else is refused, and a refused file counts as a
// missing or unreadable one.

#include <QByteArray>
#include <QString>

#include <optional>

namespace quill::OutsideFile {

enum class Kind {
    // The layout state file and the older layout files: a few megabytes for the largest layouts.
    layout,
    // Info.plist, InfoPlist.strings and the user defaults.
    propertyList,
    // Application icons (.icns, .png).
    icon,
    // A layout database and its write-ahead log.
    database,
};

// The largest file of `kind` that is read, in bytes.
qint64 sizeCap(Kind kind);

// The whole file, or nullopt when it is missing, unreadable, not a regular file or larger than the cap.
std::optional<QByteArray> read(const QString& path, Kind kind);

// To be called before a file is replaced with QSaveFile, which writes through links: a link at `path` that does not
// lead to a regular file (a device, a pipe, nothing) counts as no file, so it is removed and the new file takes its
// place instead of overwriting what it points at.
void removeLinkToNonRegularFile(const QString& path);

} // namespace quill::OutsideFile
