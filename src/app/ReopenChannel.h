#pragma once

// One running launcher per user. The first start listens on a local socket of its own user; a later start finds
// it, sends "reopen" (which the running one takes as a click on its icon: it toggles the launcher) and ends with
// status 0. A socket file left by a crashed start answers nobody and is taken over. The server accepts only
// peers of its own user and only the exact message "reopen". Main thread, after the application object exists.

#include <QObject>
#include <QString>

#include <functional>

class QLocalServer;
class QLocalSocket;

namespace quill {

class ReopenChannel : public QObject {
    Q_OBJECT

public:
    inline static const QByteArray kMessage = QByteArrayLiteral("reopen");

    // The socket's path: in $XDG_RUNTIME_DIR when set, else in the temporary folder, named for the user.
    static QString socketPath();
    // True when another start of this user answered and took "reopen".
    static bool sendReopenToRunningInstance(const QString& path = socketPath());

    explicit ReopenChannel(QObject* parent = nullptr);
    ~ReopenChannel() override;

    // Listens at `path`, taking over a socket nobody answers at; false when it cannot listen.
    bool listen(const QString& path = socketPath());
    void setOnReopen(std::function<void()> handler) { m_onReopen = std::move(handler); }

    // What the bytes a client sent so far make: the start of the message (wait for more), the message, or
    // anything else (refused).
    enum class Received { partial, message, refused };
    static Received readMessage(const QByteArray& received);

private:
    void accept();
    void read(QLocalSocket* socket);

    QLocalServer* m_server = nullptr;
    std::function<void()> m_onReopen;
};

} // namespace quill
