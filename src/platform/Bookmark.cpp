/*
 * Writes a file's cleaned absolute path and its device and inode into a blob, headed by kMagic and
 * kVersion, and reads them back. identityOf stats the path, and create stores what it found.
 * resolve rejects a blob that fails to read, has another magic or version, or holds a relative
 * path; it then stats the path again.
 */
#include "platform/Bookmark.h"

#include "platform/NativePath.h"

#include <QDataStream>
#include <QDir>
#include <QFileInfo>

#include <sys/stat.h>

namespace quill::Bookmark {

namespace {

constexpr quint32 kMagic = 0x5153424D; // "QSBM"
constexpr quint16 kVersion = 1;

struct Identity {
    quint64 device = 0;
    quint64 inode = 0;
};

std::optional<Identity> identityOf(const QString& path)
{
    const auto bytes = NativePath::systemPath(path);
    struct stat info {};
    if (!bytes || ::stat(bytes->constData(), &info) != 0)
        return std::nullopt;
    return Identity{quint64(info.st_dev), quint64(info.st_ino)};
}

} // namespace

std::optional<QByteArray> create(const QString& path)
{
    const QString absolute = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    const auto identity = identityOf(absolute);
    if (!identity)
        return std::nullopt;
    return create(absolute, identity->device, identity->inode);
}

QByteArray create(const QString& path, quint64 device, quint64 inode)
{
    QByteArray blob;
    QDataStream out(&blob, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_0);
    // The fields are written in the order resolve reads them, so changing this order or adding a
    // field needs a new kVersion.
    out << kMagic << kVersion << QDir::cleanPath(QFileInfo(path).absoluteFilePath()) << device << inode;
    return blob;
}

std::optional<Resolved> resolve(const QByteArray& bookmark)
{
    QDataStream in(bookmark);
    in.setVersion(QDataStream::Qt_6_0);
    quint32 magic = 0;
    quint16 version = 0;
    QString path;
    Identity stored;
    in >> magic >> version >> path >> stored.device >> stored.inode;
    if (in.status() != QDataStream::Ok || magic != kMagic || version != kVersion || !QDir::isAbsolutePath(path))
        return std::nullopt;
    const auto now = identityOf(path);
    if (!now)
        return std::nullopt;
    // A file replaced at the same path has a new inode, so it still resolves, with isStale true.
    return Resolved{path, now->device != stored.device || now->inode != stored.inode};
}

} // namespace quill::Bookmark
