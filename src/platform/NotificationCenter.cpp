/*
 * Keeps registered observers in a vector under a mutex, each with its token, name, optional sender
 * filter, optional owner and a shared handler. post copies the matching observers while holding
 * the lock and calls their handlers after releasing it. An owned observer is removed through its
 * owner's destroyed signal.
 */
#include "platform/NotificationCenter.h"

#include <algorithm>

namespace quill {

NotificationCenter& NotificationCenter::defaultCenter()
{
    static NotificationCenter center;
    return center;
}

NotificationCenter::Token NotificationCenter::addObserver(const QString& name, const void* sender, QObject* owner,
                                                          Handler handler)
{
    Token token;
    {
        std::lock_guard lock(m_mutex);
        token = m_next++;
        m_observers.push_back(
            {token, name, sender, owner, owner != nullptr, std::make_shared<Handler>(std::move(handler))});
    }
    if (owner)
        QObject::connect(owner, &QObject::destroyed, [this, token, alive = std::weak_ptr<int>(m_lifetime)] {
            // The center may be destroyed before the owner; the expired weak pointer then keeps
            // removeObserver off the destroyed center.
            if (alive.lock())
                removeObserver(token);
        });
    return token;
}

void NotificationCenter::removeObserver(Token token)
{
    std::lock_guard lock(m_mutex);
    std::erase_if(m_observers, [token](const Observer& o) { return o.token == token; });
}

void NotificationCenter::post(const QString& name, const void* sender, const QVariantMap& userInfo)
{
    // Handlers run outside the lock, so they may add or remove observers or post again.
    std::vector<Observer> matching;
    {
        std::lock_guard lock(m_mutex);
        for (const Observer& o : m_observers) {
            // An observer with a null sender matches every sender.
            if (o.name == name && (!o.sender || o.sender == sender))
                matching.push_back(o);
        }
    }
    const Notification note{name, sender, userInfo};
    for (const Observer& o : matching) {
        // The owner can die after the copy, for instance in an earlier handler; the QPointer is
        // then null, so the handler is skipped.
        if (o.hasOwner && !o.owner)
            continue;
        (*o.handler)(note);
    }
}

} // namespace quill
