#pragma once

// The tracking layer's HTTP client: one QNetworkAccessManager on a thread of its own, so requests go on while the
// main thread or the install queue waits for them. Redirects are never followed (a redirect is an answer of its
// own), caches are bypassed on request, and every request has a time-out. Shutting down aborts what is in flight,
// so quitting never waits for an endpoint.

#include <QByteArray>
#include <QUrl>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class QThread;

namespace quill {

class TrackingNetwork {
public:
    enum class Method { Get, Post };
    struct Request {
        Method method = Method::Get;
        QUrl url;
        double timeoutSeconds = 30;
        bool ignoreCaches = false;
        QByteArray body;
        QByteArray contentType;
    };
    struct Response {
        // The transfer finished without a network or protocol error (HTTP statuses of 400 and more are errors).
        bool completed = false;
        int statusCode = 0;
        QByteArray body;
    };
    using Completion = std::function<void(const Response&)>;

    // The process's client, made on first use and never destroyed (its thread ends with `shutdown`).
    static TrackingNetwork& shared();

    TrackingNetwork();
    // Shuts down first.
    ~TrackingNetwork();
    TrackingNetwork(const TrackingNetwork&) = delete;
    TrackingNetwork& operator=(const TrackingNetwork&) = delete;

    // Any thread (a QCoreApplication must exist). The completion runs once, on the network thread; after
    // `shutdown`, or for an empty address, it runs at once on the caller's thread with a failed response.
    void send(const Request& request, Completion completion);
    // Sends and waits at most `waitSeconds` for the answer; nullopt when none came in time. An answer that comes
    // later touches only state it shares with the request.
    std::optional<Response> sendAndWait(const Request& request, double waitSeconds);

    // Aborts every request in flight (their completions report failure), then stops the network thread; later
    // requests fail at once. Does not wait for any endpoint.
    void shutdown();
    bool isShutDown() const;

private:
    class Worker;
    mutable std::mutex m_mutex;
    bool m_shutDown = false;
    QThread* m_thread = nullptr;
    Worker* m_worker = nullptr;
};

// A result that one thread hands to another, which waits for it for a limited time. Both ends hold the shared
// state, so a result that comes after the waiter gave up touches nothing freed.
template <typename T>
class SharedWait {
public:
    // The function that delivers the result; only its first call counts.
    std::function<void(const T&)> deliverer() const
    {
        return [state = m_state](const T& value) {
            {
                std::lock_guard lock(state->mutex);
                if (state->value)
                    return;
                state->value = value;
            }
            state->ready.notify_all();
        };
    }
    std::optional<T> wait(double seconds) const
    {
        std::unique_lock lock(m_state->mutex);
        m_state->ready.wait_for(lock, std::chrono::duration<double>(seconds > 0 ? seconds : 0),
                                [&] { return m_state->value.has_value(); });
        return m_state->value;
    }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable ready;
        std::optional<T> value;
    };
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

} // namespace quill
