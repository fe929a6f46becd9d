/*
 * Claims a lock file with an exclusive, non-blocking `flock` to tell whether another instance
 * holds it. A held lock keeps its descriptor until destruction, so the lock lasts as long as the
 * object.
 */
#include "app/InstanceLock.h"

#include "platform/Paths.h"
#include "platform/SystemError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace quill {

QString InstanceLock::standardPath()
{
    return Paths::applicationSupport() + QStringLiteral("/Quillspan/com.zentrova.Quillspan.lock");
}

InstanceLock::InstanceLock(const QString& path) : m_path(path)
{
    QDir().mkpath(QFileInfo(path).absolutePath()); // a failure shows in the open
    const QByteArray file = QFile::encodeName(path);
    int fd = -1;
    do {
        // `O_NOFOLLOW` refuses a symbolic link at the path. Both this call and `flock` are retried
        // only when a signal interrupted them.
        fd = ::open(file.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        m_error = QStringLiteral("cannot open the lock file %1: %2").arg(path, systemErrorText(errno));
        return;
    }
    int taken = -1;
    do {
        taken = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (taken != 0 && errno == EINTR);
    if (taken == 0) {
        m_fd = fd;
        m_state = State::held;
        return;
    }
    // errno is saved before `close` can overwrite it. Only `EWOULDBLOCK` means another holder; any
    // other failure goes to `m_error`.
    const int why = errno;
    ::close(fd);
    if (why == EWOULDBLOCK) {
        m_state = State::heldByAnother;
        return;
    }
    m_error = QStringLiteral("cannot lock %1: %2").arg(path, systemErrorText(why));
}

InstanceLock::~InstanceLock()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

} // namespace quill
