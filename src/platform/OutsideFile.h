#pragma once

// The one way to read a file that comes from outside the program (the layout state, Info.plist and strings files,
// icons, user defaults, database copies): whatever sits at the path may be a FIFO, a device, a link to /dev/zero or
// a huge sparse file. Only a regular file is read (checked on the opened descriptor, which is opened without
// blocking), and only up to a size cap that fits its kind; anything else is refused, and a refused file counts as a
// missing or unreadable one. The files of the program's own among them are replaced here too, whole, and files that
// cannot be used are kept aside here.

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

// What tells one state of a file from another without reading it: which file it is (device and inode), its size,
// and when its content and its entry last changed (to the nanosecond). A file written over, replaced, copied over
// or touched has another identity, even with the same size and a modification time put back.
struct Identity {
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = 0;
    qint64 modified = 0; // nanoseconds since the epoch
    qint64 changed = 0;  // of the entry: its permissions, links, or content
    bool operator==(const Identity&) const = default;
};

// The identity of what `path` leads to (links followed); none when there is nothing, or it cannot be looked at.
std::optional<Identity> identityOf(const QString& path);

// What reading a file gave: its bytes, or why there are none. Only a refused file is one that was there and is not
// fit to be read; a file that could not be opened or read may well be read later (another owner's permissions, an
// I/O error, too many open files), so nothing is to be written over it or put in its place meanwhile.
struct ReadOutcome {
    enum class Failure {
        none,       // read whole: `bytes` holds it
        missing,    // nothing at the path (a link that leads nowhere included)
        unreadable, // there, but it could not be opened or read
        refused,    // not a regular file, or larger than the cap
    };
    std::optional<QByteArray> bytes;
    Failure failure = Failure::none;
    // Why it could not be read, as the system says it (unreadable) or what it is (refused); empty otherwise.
    QString reason;
    // The identity of the file read, taken before its first byte was: a file that changes while it is read has
    // another one afterwards. None when it was not read.
    std::optional<Identity> identity;
};

// Reads the whole file, saying why when it cannot.
ReadOutcome readTelling(const QString& path, Kind kind);

// The whole file, or nullopt when it is missing, unreadable, not a regular file or larger than the cap.
std::optional<QByteArray> read(const QString& path, Kind kind);

// To be called before a file is replaced, which writes through links: a link at `path` that does not lead to a
// regular file (a device, a pipe, nothing) counts as no file, so it is removed and the new file takes its place
// instead of overwriting what it points at.
void removeLinkToNonRegularFile(const QString& path);

// The one way the program replaces a file of its own (the layout state, the user defaults): the bytes go to a
// temporary file beside it, are flushed to the disk and renamed over it, and then the folder is flushed too, so the
// file is always whole, the old one or the new one, and a power cut after the return does not take the new one
// back. A link to a regular file is written through; a link to anything else counts as no file (see
// removeLinkToNonRegularFile). The temporary file has a hidden name that only this function gives, and the writer
// holds a lock on it until it is renamed. Returns the system's reason when the file could not be replaced (the old
// file then stays as it was). A file that has its new name is saved: a folder that cannot be flushed after that (one
// the user may write in but not list, an I/O error) is said once in the log, and a power cut may still undo it.
std::optional<QString> replaceWhole(const QString& path, const QByteArray& bytes);

// Keeps a copy of the file at `path`, whose content is `bytes`, beside it under the first free one of the names
// `name`, `name`-1, `name`-2, ...: the bytes go to a temporary file of path's replacements (with the file's
// permissions), are flushed to the disk and read back, and only then does the copy take its name, which was nothing's
// (no file, link or folder is ever replaced), and the folder is flushed. A copy of the same bytes kept earlier under
// one of those names (before the first free one) is that copy: none is made again. Returns the system's reason when
// no whole copy could be made (then nothing is left behind); a copy that has its name is kept, whether or not the
// folder could be flushed after (see replaceWhole). `keptAs`, when given, gets the path of the copy.
std::optional<QString> copyAside(const QString& path, const QByteArray& bytes, const QString& name,
                                 QString* keptAs = nullptr);

// Moves whatever is at `path` (a file, a link, a folder), as it is, to the first free one of the names `name`,
// `name`-1, `name`-2, ... in its folder, never in the place of anything, and flushes the folder. Returns the system's
// reason when it could not be moved (it then stays where it was); once it has its new name it is moved, whether or
// not the folder could be flushed after (see replaceWhole). `keptAs`, when given, gets its new path.
std::optional<QString> moveAside(const QString& path, const QString& name, QString* keptAs = nullptr);

// The path of the last of the names `name`, `name`-1, `name`-2, ... beside `path` that something has (anything, a
// link to nothing included), before the first free one: what copyAside or moveAside kept last under `name`; none
// when nothing has `name`.
std::optional<QString> lastKeptAside(const QString& path, const QString& name);

// Removes what replaceWhole(path) left beside the file when it was interrupted (a crash, a kill, a power cut), and
// nothing else: every other file stays, whatever its name, and so does the temporary file of a replacement under
// way (in this process or in another one; its lock says so). An earlier version's temporary file, which carries no
// lock, goes only when it has not changed since the system started. Safe to call at any time.
void removeInterruptedReplacements(const QString& path);

} // namespace quill::OutsideFile
