#include "app/ReopenChannel.h"

#include "platform/Paths.h"
#include "platform/SystemError.h"

#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QSocketNotifier>
#include <QTimer>

#include <optional>

#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace quill {

namespace {

constexpr int kConnectTimeoutMs = 1000;
constexpr int kReadTimeoutMs = 2000;
// How long accepting pauses after an accept failed.
constexpr int kResumeAfterMs = 100;

bool peerIsThisUser(int fd)
{
    ucred credentials{};
    socklen_t length = sizeof credentials;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
        return false;
    return credentials.uid == ::geteuid();
}

std::optional<sockaddr_un> socketAddress(const QString& path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray bytes = QFile::encodeName(path);
    if (bytes.isEmpty() || bytes.size() >= qsizetype(sizeof address.sun_path))
        return std::nullopt;
    std::memcpy(address.sun_path, bytes.constData(), std::size_t(bytes.size()));
    return address;
}

// A connection to whoever listens at `address` when that is a process of this user, else -1. The connection
// blocks for at most a second when the server's backlog is full.
int connectToOwnServer(const sockaddr_un& address)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    const timeval timeout{kConnectTimeoutMs / 1000, (kConnectTimeoutMs % 1000) * 1000};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || !peerIsThisUser(fd)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// True when the session's runtime folder is a directory of this user that no one else may enter.
bool isPrivateRuntimeFolder(const QString& folder)
{
    struct stat info {};
    return !folder.isEmpty() && ::stat(QFile::encodeName(folder).constData(), &info) == 0 &&
        S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & 077) == 0;
}

} // namespace

QString ReopenChannel::socketPath()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (isPrivateRuntimeFolder(runtime))
        return QDir(runtime).filePath(QStringLiteral("com.zentrova.Quillspan.%1.socket").arg(::geteuid()));
    // Not in the temporary folder, where another user can take the name first: in the program's data folder.
    const QString folder = Paths::applicationSupport() + QStringLiteral("/Quillspan");
    QDir().mkpath(folder); // a failure shows when the socket is made
    return folder + QStringLiteral("/com.zentrova.Quillspan.socket");
}

bool ReopenChannel::sendReopenToRunningInstance(const QString& path)
{
    const auto address = socketAddress(path);
    if (!address)
        return false;
    const int fd = connectToOwnServer(*address);
    if (fd < 0)
        return false;
    ssize_t sent = 0;
    do {
        sent = ::send(fd, kMessage.constData(), std::size_t(kMessage.size()), MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    ::close(fd);
    return sent == kMessage.size();
}

ReopenChannel::ReopenChannel(QObject* parent) : QObject(parent) {}

ReopenChannel::~ReopenChannel()
{
    closeListener();
    qDeleteAll(std::exchange(m_connections, {}));
}

bool ReopenChannel::listen(const QString& path) { return listenAt(path) == Listening::listening; }

ReopenChannel::Listening ReopenChannel::listenAt(const QString& path)
{
    closeListener();
    m_error.clear();
    const auto fail = [this](const QString& why) {
        m_error = why;
        return Listening::failed;
    };
    const auto address = socketAddress(path);
    if (!address)
        return fail(QStringLiteral("the path \"%1\" cannot name a socket (empty or too long)").arg(path));
    // Listening replaces the socket file there, so first make sure nobody of this user answers at it: one nobody
    // answers at is what a crashed start leaves behind.
    if (const int other = connectToOwnServer(*address); other >= 0) {
        ::close(other);
        m_error = QStringLiteral("another start of this user listens at %1").arg(path);
        return Listening::anotherListens;
    }
    const QByteArray file = QFile::encodeName(path);
    struct stat existing {};
    if (::lstat(file.constData(), &existing) == 0 && S_ISSOCK(existing.st_mode))
        ::unlink(file.constData());

    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return fail(systemErrorText(errno));
    // Only this user may connect. Nobody can before the socket listens, so the mode is set in time.
    struct stat made {};
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0 ||
        ::chmod(file.constData(), 0600) != 0 || ::listen(fd, SOMAXCONN) != 0 ||
        ::lstat(file.constData(), &made) != 0) {
        const QString why = systemErrorText(errno);
        ::close(fd);
        return fail(why);
    }
    m_listener = fd;
    m_path = path;
    m_device = made.st_dev;
    m_inode = made.st_ino;
    m_notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &ReopenChannel::accept);
    return Listening::listening;
}

void ReopenChannel::closeListener()
{
    delete std::exchange(m_notifier, nullptr);
    if (m_listener < 0)
        return;
    ::close(std::exchange(m_listener, -1));
    // The socket file goes unless another server has replaced it since.
    const QByteArray file = QFile::encodeName(m_path);
    struct stat info {};
    if (::lstat(file.constData(), &info) == 0 && info.st_dev == m_device && info.st_ino == m_inode)
        ::unlink(file.constData());
}

void ReopenChannel::accept()
{
    for (;;) {
        const int fd = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd >= 0) {
            if (peerIsThisUser(fd))
                keep(fd);
            else
                ::close(fd);
            continue;
        }
        switch (errno) {
        case EAGAIN:
            return;
        case EINTR:
        case ECONNABORTED:
        case EPROTO:
            continue;
        case EMFILE:
        case ENFILE:
        case ENOBUFS:
        case ENOMEM:
            // Out of descriptors or memory: the connections wait in the backlog until some are free again.
            resumeLater(false);
            return;
        default:
            // The listening socket itself failed.
            resumeLater(true);
            return;
        }
    }
}

// Accepting pauses for a moment, then goes on, or starts over with a new listening socket at the same path (again
// and again while that fails, until another start of this user has taken the path).
void ReopenChannel::resumeLater(bool listenAgain)
{
    if (m_notifier)
        m_notifier->setEnabled(false);
    QTimer::singleShot(kResumeAfterMs, this, [this, listenAgain] {
        if (!listenAgain) {
            if (m_notifier)
                m_notifier->setEnabled(true);
        } else if (listenAt(m_path) == Listening::failed) {
            resumeLater(true);
        }
    });
}

void ReopenChannel::keep(int fd)
{
    auto* socket = new QLocalSocket(this);
    if (!socket->setSocketDescriptor(fd, QLocalSocket::ConnectedState, QIODevice::ReadWrite)) {
        ::close(fd);
        delete socket;
        return;
    }
    m_connections.append(socket);
    connect(socket, &QObject::destroyed, this, [this, socket] { m_connections.removeOne(socket); });
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] { read(socket); });
    // A peer that says nothing is dropped.
    QTimer::singleShot(kReadTimeoutMs, socket, [this, socket] { drop(socket); });
    // What the peer has sent already is read now, before newer connections can push this one out.
    socket->waitForReadyRead(0);
    if (m_connections.size() > kMaxConnections)
        drop(m_connections.front());
}

void ReopenChannel::drop(QLocalSocket* socket)
{
    m_connections.removeOne(socket);
    socket->abort();
    socket->deleteLater();
}

void ReopenChannel::read(QLocalSocket* socket)
{
    const QByteArray received = socket->property("received").toByteArray() + socket->readAll();
    const Received made = readMessage(received);
    if (made == Received::partial) {
        socket->setProperty("received", received);
        return;
    }
    socket->disconnectFromServer();
    if (made == Received::message && m_onReopen)
        m_onReopen();
}

ReopenChannel::Received ReopenChannel::readMessage(const QByteArray& received)
{
    if (received == kMessage)
        return Received::message;
    return received.size() < kMessage.size() && kMessage.startsWith(received) ? Received::partial : Received::refused;
}

} // namespace quill
