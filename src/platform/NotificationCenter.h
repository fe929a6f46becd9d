#pragma once

// Named notifications inside the process. Observers choose a name and, optionally, the one sender they listen
// to; a notification is delivered synchronously on the posting thread. An observer tied to an owner object is
// removed when the owner is destroyed.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace quill {

struct Notification {
    QString name;
    const void* sender = nullptr;
    QVariantMap userInfo;
};

class NotificationCenter {
public:
    using Handler = std::function<void(const Notification&)>;
    using Token = std::uint64_t;

    static NotificationCenter& defaultCenter();

    // `sender` null: every sender. `owner` non-null: the observer goes away with the owner. The handler runs
    // only while the owner is alive.
    Token addObserver(const QString& name, const void* sender, QObject* owner, Handler handler);
    void removeObserver(Token token);
    void post(const QString& name, const void* sender = nullptr, const QVariantMap& userInfo = {});

private:
    struct Observer {
        Token token;
        QString name;
        const void* sender;
        QPointer<QObject> owner;
        bool hasOwner;
        std::shared_ptr<Handler> handler;
    };
    std::mutex m_mutex;
    std::vector<Observer> m_observers;
    Token m_next = 1;
    // Lets an owner destroyed after this center notice that the center is gone.
    std::shared_ptr<int> m_lifetime = std::make_shared<int>(0);
};

} // namespace quill
