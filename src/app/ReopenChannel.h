#pragma once

// One running launcher per user. The first start listens on a local socket of its own user; a later start finds
// it, sends "reopen" (which the running one takes as a click on its icon: it toggles the launcher) and ends with
// status 0. A socket file left by a crashed start answers nobody and is taken over. Each end checks that the other
// is a process of the same user, and the server takes only the exact message "reopen".
//
// The socket lives in $XDG_RUNTIME_DIR when that is a folder of the user's own closed to others, else in the
// program's data folder in the user's home, never in a folder that others may write to (where another user could
// take its name first). Sending is plain POSIX, so a second start reaches the first before it makes any
// application object. That a start is the one running launcher of its user is the InstanceLock's to say; the
// socket only carries the message. The server holds a few connections at most (a new one drops the
// oldest), and it never stops listening on its own: a failing accept (out of file descriptors, say) only pauses
// accepting for a moment, so the socket stays where the next start looks for it. The server lives on the main
// thread, after the application object exists.

#include <QObject>
#include <QString>

#include <functional>

class QLocalSocket;
class QSocketNotifier;

namespace quill {

class ReopenChannel : public QObject {
    Q_OBJECT

public:
    inline static const QByteArray kMessage = QByteArrayLiteral("reopen");
    // The most connections the server holds at once.
    static constexpr int kMaxConnections = 8;

    // The socket's path (its folder made when missing).
    static QString socketPath();
    // True when another start of this user answered and took "reopen". Needs no application object.
    static bool sendReopenToRunningInstance(const QString& path = socketPath());

    explicit ReopenChannel(QObject* parent = nullptr);
    ~ReopenChannel() override;

    // Listens at `path`, taking over a socket nobody of this user answers at; false when it cannot listen, with
    // the reason in errorString().
    bool listen(const QString& path = socketPath());
    QString errorString() const { return m_error; }
    void setOnReopen(std::function<void()> handler) { m_onReopen = std::move(handler); }

    // What the bytes a client sent so far make: the start of the message (wait for more), the message, or
    // anything else (refused).
    enum class Received { partial, message, refused };
    static Received readMessage(const QByteArray& received);

private:
    enum class Listening { listening, anotherListens, failed };
    Listening listenAt(const QString& path);
    void accept();
    void keep(int fd);
    void drop(QLocalSocket* socket);
    void read(QLocalSocket* socket);
    void closeListener();
    void resumeLater(bool listenAgain);

    int m_listener = -1;
    QString m_path;
    // The socket file this server made, to remove it when it stops and only then.
    quint64 m_device = 0;
    quint64 m_inode = 0;
    QSocketNotifier* m_notifier = nullptr;
    // Oldest first.
    QList<QLocalSocket*> m_connections;
    QString m_error;
    std::function<void()> m_onReopen;
};

} // namespace quill
