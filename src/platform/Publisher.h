#pragma once

// An observable value. A subscriber gets the current value when it subscribes, then every assigned value,
// synchronously on the assigning thread and before the value is stored (so during delivery `value()` still
// holds the old one). Subscriptions end when their handle is destroyed or cancelled.

#include <functional>
#include <map>
#include <memory>
#include <utility>

namespace quill {

class Subscription {
public:
    Subscription() = default;
    explicit Subscription(std::function<void()> cancel) : m_cancel(std::move(cancel)) {}
    Subscription(Subscription&& other) noexcept : m_cancel(std::exchange(other.m_cancel, nullptr)) {}
    Subscription& operator=(Subscription&& other) noexcept
    {
        if (this != &other) {
            cancel();
            m_cancel = std::exchange(other.m_cancel, nullptr);
        }
        return *this;
    }
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;
    ~Subscription() { cancel(); }
    void cancel()
    {
        if (auto c = std::exchange(m_cancel, nullptr))
            c();
    }

private:
    std::function<void()> m_cancel;
};

template <typename T>
class Published {
public:
    explicit Published(T initial = T{}) : m_value(std::move(initial)), m_subscribers(std::make_shared<Subscribers>()) {}
    Published(const Published&) = delete;
    Published& operator=(const Published&) = delete;

    const T& value() const { return m_value; }

    [[nodiscard]] Subscription subscribe(std::function<void(const T&)> handler)
    {
        const auto id = m_subscribers->next++;
        handler(m_value);
        m_subscribers->handlers.emplace(id, std::move(handler));
        std::weak_ptr<Subscribers> weak = m_subscribers;
        return Subscription([weak, id] {
            if (auto subscribers = weak.lock())
                subscribers->handlers.erase(id);
        });
    }

    // Publishes, then stores. Handlers added or removed during delivery take effect from the next assignment.
    void assign(const T& newValue)
    {
        const auto handlers = m_subscribers->handlers;
        for (const auto& [id, handler] : handlers)
            handler(newValue);
        m_value = newValue;
    }

private:
    struct Subscribers {
        std::map<std::uint64_t, std::function<void(const T&)>> handlers;
        std::uint64_t next = 0;
    };
    T m_value;
    std::shared_ptr<Subscribers> m_subscribers;
};

} // namespace quill
