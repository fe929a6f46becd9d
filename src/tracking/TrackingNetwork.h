#pragma once

// The tracking layer's HTTP client: one QNetworkAccessManager on a thread of its own, so requests go on while the
// main thread or the install queue waits for them. Redirects are never followed (a redirect is an answer of its
// own), caches are bypassed on request, and every request has a deadline that covers it whole: the name lookup,
// the connection and the body. An answer's body is read only up to the request's limit.
//
// Host names are looked up by the client's own resolver, never by Qt's: Qt's lookups run in a pool that the
// application object waits for when it is destroyed, so a lookup that hangs would hold quitting. The request then
// goes to the address found, with the name in its Host header and as the name its certificate must carry.
// Shutting down aborts what is in flight, lookups included, so quitting never waits for an endpoint.

#include <QByteArray>
#include <QHostAddress>
#include <QList>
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
        // From the call to `send` until the whole answer is in; then the request is aborted and fails.
        double timeoutSeconds = 30;
        bool ignoreCaches = false;
        QByteArray body;
        QByteArray contentType;
        // The most of the answer's body that is read. 0: the status line and the headers settle the answer and
        // the body is not read at all. A body longer than the limit (announced or as it streams in) aborts the
        // request, which fails.
        qsizetype maxBodyBytes = 0;
    };
    struct Response {
        // The answer came without a network or protocol error (HTTP statuses of 400 and more are errors).
        bool completed = false;
        int statusCode = 0;
        QByteArray body;
    };
    using Completion = std::function<void(const Response&)>;
    // Identifies a request sent, for `cancel`; 0 for one that failed at once.
    using Ticket = quint64;
    // Looks a host name up and calls `found` once, on any thread, with its addresses (none when it failed).
    using Resolver = std::function<void(const QString& host, std::function<void(const QList<QHostAddress>&)> found)>;

    // The process's client, made on first use and never destroyed (its thread ends with `shutdown`).
    static TrackingNetwork& shared();
    // The C library's lookup, each on a thread of its own that nothing ever waits for.
    static Resolver systemResolver();

    explicit TrackingNetwork(Resolver resolver = systemResolver());
    // Shuts down first.
    ~TrackingNetwork();
    TrackingNetwork(const TrackingNetwork&) = delete;
    TrackingNetwork& operator=(const TrackingNetwork&) = delete;

    // Any thread (a QCoreApplication must exist). The completion runs once, on the network thread; after
    // `shutdown`, or for an empty address, it runs at once on the caller's thread with a failed response.
    Ticket send(const Request& request, Completion completion);
    // Aborts the request if it is still under way; its completion reports failure. Any thread.
    void cancel(Ticket ticket);
    // Sends and waits at most `waitSeconds` for the answer; nullopt when none came in time, and then the request
    // is cancelled.
    std::optional<Response> sendAndWait(const Request& request, double waitSeconds);

    // Aborts every request in flight (their completions report failure), then stops the network thread; later
    // requests fail at once. Does not wait for any endpoint.
    void shutdown();
    bool isShutDown() const;

private:
    class Worker;
    Resolver m_resolver;
    mutable std::mutex m_mutex;
    bool m_shutDown = false;
    Ticket m_lastTicket = 0;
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
    // Nullopt when no result came within `seconds`.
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
