#pragma once

// What a file's stat says that a change of the file changes: its identity, times and size. Readers keep a file's
// stamp, taken before they read it, to tell later whether what they read still stands.

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <sys/stat.h>
#include <time.h>

namespace quill {

struct FileStamp {
    quint64 device = 0;
    quint64 inode = 0;
    struct timespec modified {};
    struct timespec changed {};
    qint64 size = -1;
    quint32 mode = 0;

    bool exists() const { return mode != 0; }
    bool isFile() const { return S_ISREG(mode); }

    // Of the file at the native path `path`, links followed; all zero when there is no file.
    static FileStamp of(const QByteArray& path);
    // The same for a path as the program names it.
    static FileStamp ofPath(const QString& path);
    // The wall-clock time stamps are compared with: taken before the stamp, so that a file is settled only when it
    // was settled as it was stamped.
    static struct timespec currentTime();
    // Whether the file was last modified or changed more than the coarsest file system's time granularity (2 s)
    // before `now`: a change made after the stamp then gives other times. A file changed shortly before its stamp
    // was taken may change again with the same times, size and identity.
    bool isSettled(const struct timespec& now) const;
    bool operator==(const FileStamp& other) const;
};

} // namespace quill
