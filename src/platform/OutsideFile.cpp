#include "platform/OutsideFile.h"

#include "platform/NativePath.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quill::OutsideFile {

qint64 sizeCap(Kind kind)
{
    constexpr qint64 megabyte = 1024 * 1024;
    switch (kind) {
    case Kind::propertyList: return 16 * megabyte;
    case Kind::layout:
    case Kind::icon:
    case Kind::database: break;
    }
    return 64 * megabyte;
}

namespace {

std::optional<QByteArray> readUpTo(const QByteArray& nativePath, qint64 cap)
{
    if (nativePath.isEmpty() || nativePath.contains('\0') || cap < 0)
        return std::nullopt;
    // Without blocking: opening a FIFO that has no writer would otherwise wait for one forever.
    const int fd = ::open(nativePath.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return std::nullopt;
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > cap)
        return std::nullopt;
    // The file may grow while it is read: never more than the cap, and one byte more tells it went past.
    QByteArray bytes;
    bytes.resize(qsizetype(std::min<qint64>(qint64(info.st_size), cap) + 1));
    qsizetype filled = 0;
    for (;;) {
        if (filled == bytes.size()) {
            if (filled > cap)
                return std::nullopt;
            bytes.resize(qsizetype(std::min<qint64>(cap + 1, qint64(bytes.size()) * 2)));
        }
        const ssize_t got = ::read(fd, bytes.data() + filled, size_t(bytes.size() - filled));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return std::nullopt;
        if (got == 0)
            break;
        filled += got;
    }
    if (filled > cap)
        return std::nullopt;
    bytes.truncate(filled);
    return bytes;
}

} // namespace

std::optional<QByteArray> read(const QString& path, Kind kind) { return readUpTo(NativePath::encode(path), sizeCap(kind)); }

void removeLinkToNonRegularFile(const QString& path)
{
    const QFileInfo existing(path);
    if (existing.isSymLink() && !existing.isFile())
        QFile::remove(path);
}

} // namespace quill::OutsideFile
