#include "tracking/TrackingFiles.h"

#include "platform/PropertyList.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quill::TrackingFiles {

std::optional<QByteArray> readRegularFile(const QString& path, qint64 cap)
{
    if (path.isEmpty() || cap < 0)
        return std::nullopt;
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return std::nullopt;
    std::optional<QByteArray> result;
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size <= cap) {
        QByteArray bytes;
        bytes.resize(cap + 1);
        qint64 total = 0;
        bool failed = false;
        while (total <= cap) {
            const ssize_t got = ::read(fd, bytes.data() + total, size_t(cap + 1 - total));
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0) {
                failed = true;
                break;
            }
            if (got == 0)
                break;
            total += got;
        }
        if (!failed && total <= cap) {
            bytes.truncate(total);
            result = std::move(bytes);
        }
    }
    ::close(fd);
    return result;
}

std::optional<QVariantMap> readPropertyListDictionary(const QString& path, qint64 cap)
{
    const auto bytes = readRegularFile(path, cap);
    const auto root = bytes ? PropertyList::parse(*bytes) : std::nullopt;
    if (!root || root->typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    return root->toMap();
}

} // namespace quill::TrackingFiles
