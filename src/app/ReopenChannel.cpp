#include "app/ReopenChannel.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>

#include <sys/socket.h>
#include <unistd.h>

namespace quill {

namespace {

constexpr int kConnectTimeoutMs = 1000;
constexpr int kReadTimeoutMs = 2000;

bool peerIsThisUser(const QLocalSocket* socket)
{
    ucred credentials{};
    socklen_t length = sizeof credentials;
    if (::getsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
        return false;
    return credentials.uid == ::getuid();
}

} // namespace

QString ReopenChannel::socketPath()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    const QString folder = !runtime.isEmpty() && QDir(runtime).exists() ? runtime : QDir::tempPath();
    return QDir(folder).filePath(QStringLiteral("com.zentrova.Quillspan.%1.socket").arg(::getuid()));
}

bool ReopenChannel::sendReopenToRunningInstance(const QString& path)
{
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(kConnectTimeoutMs))
        return false;
    socket.write(kMessage);
    if (!socket.waitForBytesWritten(kConnectTimeoutMs))
        return false;
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(kConnectTimeoutMs);
    return true;
}

ReopenChannel::ReopenChannel(QObject* parent) : QObject(parent) {}

ReopenChannel::~ReopenChannel() = default;

bool ReopenChannel::listen(const QString& path)
{
    // Listening replaces whatever socket file is there, so first make sure nobody answers at it: a socket file
    // nobody answers at is what a crashed start leaves behind.
    {
        QLocalSocket probe;
        probe.connectToServer(path);
        if (probe.waitForConnected(kConnectTimeoutMs))
            return false;
    }
    QLocalServer::removeServer(path);
    delete m_server;
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(path))
        return false;
    connect(m_server, &QLocalServer::newConnection, this, &ReopenChannel::accept);
    return true;
}

void ReopenChannel::accept()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!peerIsThisUser(socket)) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { read(socket); });
        // A peer that says nothing is dropped.
        QTimer::singleShot(kReadTimeoutMs, socket, [socket] { socket->abort(); });
        read(socket);
    }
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
