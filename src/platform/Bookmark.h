#pragma once

// Minimal file bookmarks: an opaque, versioned blob that remembers a file's absolute path and identity (device
// and inode). Resolving gives the path when something exists there, marked stale when it is no longer the same
// file; a file that is gone resolves to nothing.

#include <QByteArray>
#include <QString>

#include <optional>

namespace quill::Bookmark {

struct Resolved {
    QString path;
    bool isStale = false;
};

std::optional<QByteArray> create(const QString& path);
// The bookmark of the file at `path` whose device and inode the caller has just read.
QByteArray create(const QString& path, quint64 device, quint64 inode);
std::optional<Resolved> resolve(const QByteArray& bookmark);

} // namespace quill::Bookmark
