#include "tracking/TrackingNetwork.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <map>
#include <thread>

#include <netdb.h>
#include <sys/socket.h>

namespace quill {

namespace {

// What Qt buffers of an answer before the client has read it; the client reads as the data comes, so this only
// keeps a fast sender from filling memory faster than the body limit is checked.
constexpr qint64 readBufferBytes = 64 * 1024;

int deadlineMs(double seconds)
{
    const double ms = std::isfinite(seconds) ? seconds * 1000.0 : 0.0;
    return int(std::clamp(ms, 1.0, 3600.0 * 1000.0));
}

// Where a lookup's result goes. The lookup may end on its own thread long after the client is gone: the worker
// is cleared when the client shuts down, and a result that comes later is dropped.
struct LookupMailbox {
    std::mutex mutex;
    QObject* worker = nullptr;
};

} // namespace

// Lives on the network thread; everything it does runs there.
class TrackingNetwork::Worker : public QObject {
public:
    explicit Worker(Resolver resolver) : m_resolver(std::move(resolver)) {}

    void start(Ticket ticket, const Request& request, const Completion& completion)
    {
        if (!m_manager) {
            m_manager = new QNetworkAccessManager(this);
            m_mailbox = std::make_shared<LookupMailbox>();
            m_mailbox->worker = this;
        }
        Pending& pending = m_pending[ticket];
        pending.request = request;
        pending.completion = completion;
        pending.deadline = new QTimer(this);
        pending.deadline->setSingleShot(true);
        pending.deadline->setTimerType(Qt::PreciseTimer);
        QObject::connect(pending.deadline, &QTimer::timeout, this, [this, ticket] { finish(ticket, Response()); });
        pending.deadline->start(deadlineMs(request.timeoutSeconds));

        const QString host = request.url.host();
        if (host.isEmpty() || !QHostAddress(host).isNull()) {
            issue(ticket, {});
            return;
        }
        m_resolver(host, [mailbox = m_mailbox, ticket](const QList<QHostAddress>& addresses) {
            std::lock_guard lock(mailbox->mutex);
            if (!mailbox->worker)
                return;
            auto* worker = static_cast<Worker*>(mailbox->worker);
            QMetaObject::invokeMethod(worker, [worker, ticket, addresses] { worker->resolved(ticket, addresses); },
                                      Qt::QueuedConnection);
        });
    }

    void cancel(Ticket ticket) { finish(ticket, Response()); }

    // Fails every request under way and drops the lookups still out.
    void abortAll()
    {
        if (m_mailbox) {
            std::lock_guard lock(m_mailbox->mutex);
            m_mailbox->worker = nullptr;
        }
        while (!m_pending.empty())
            finish(m_pending.begin()->first, Response());
        delete m_manager;
        m_manager = nullptr;
    }

private:
    struct Pending {
        Request request;
        Completion completion;
        QTimer* deadline = nullptr;
        QNetworkReply* reply = nullptr;
        QByteArray body;
        QList<QHostAddress> untriedAddresses; // of the name looked up, tried in turn while connecting fails
    };

    void resolved(Ticket ticket, const QList<QHostAddress>& addresses)
    {
        if (!m_pending.count(ticket))
            return; // ended while the name was looked up
        if (addresses.isEmpty()) {
            finish(ticket, Response());
            return;
        }
        Pending& pending = m_pending.at(ticket);
        pending.untriedAddresses = addresses;
        issue(ticket, pending.untriedAddresses.takeFirst());
    }

    // Nothing reached the server, so the request may go to another of its addresses.
    static bool connectingFailed(QNetworkReply::NetworkError error)
    {
        return error == QNetworkReply::ConnectionRefusedError || error == QNetworkReply::HostNotFoundError ||
               error == QNetworkReply::UnknownNetworkError || error == QNetworkReply::TemporaryNetworkFailureError;
    }

    // Starts the transfer, to `address` in place of the address's host name when one was looked up.
    void issue(Ticket ticket, const QHostAddress& address)
    {
        Pending& pending = m_pending.at(ticket);
        const Request& request = pending.request;
        QUrl url = request.url;
        if (!address.isNull())
            url.setHost(address.toString());
        QNetworkRequest networkRequest(url);
        if (!address.isNull()) {
            const QUrl& named = request.url;
            QByteArray hostHeader = named.host(QUrl::FullyEncoded).toLatin1();
            if (named.port() != -1)
                hostHeader += ':' + QByteArray::number(named.port());
            networkRequest.setRawHeader("Host", hostHeader);
            networkRequest.setPeerVerifyName(named.host());
        }
        networkRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        networkRequest.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
        if (request.ignoreCaches) {
            networkRequest.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
            networkRequest.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
        }
        if (!request.contentType.isEmpty())
            networkRequest.setHeader(QNetworkRequest::ContentTypeHeader, request.contentType);
        QNetworkReply* reply = request.method == Method::Post ? m_manager->post(networkRequest, request.body)
                                                              : m_manager->get(networkRequest);
        pending.reply = reply;
        reply->setReadBufferSize(readBufferBytes);
        QObject::connect(reply, &QNetworkReply::metaDataChanged, this, [this, ticket] { headersCame(ticket); });
        QObject::connect(reply, &QNetworkReply::readyRead, this, [this, ticket] { readBody(ticket); });
        QObject::connect(reply, &QNetworkReply::finished, this, [this, ticket] { transferEnded(ticket); });
    }

    static int statusOf(QNetworkReply* reply)
    {
        return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    }

    void headersCame(Ticket ticket)
    {
        const auto it = m_pending.find(ticket);
        if (it == m_pending.end())
            return;
        QNetworkReply* reply = it->second.reply;
        const int status = statusOf(reply);
        if (status <= 0)
            return;
        const qsizetype limit = it->second.request.maxBodyBytes;
        if (limit == 0) {
            finish(ticket, {status < 400, status, {}});
            return;
        }
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > limit)
            finish(ticket, Response());
    }

    // Takes what came of the body; false when it went over the limit (the request has then failed).
    bool takeBody(Pending& pending)
    {
        const qsizetype limit = pending.request.maxBodyBytes;
        pending.body += pending.reply->read(limit + 1 - pending.body.size());
        return pending.body.size() <= limit;
    }

    void readBody(Ticket ticket)
    {
        const auto it = m_pending.find(ticket);
        if (it != m_pending.end() && !takeBody(it->second))
            finish(ticket, Response());
    }

    void transferEnded(Ticket ticket)
    {
        const auto it = m_pending.find(ticket);
        if (it == m_pending.end())
            return;
        Pending& pending = it->second;
        QNetworkReply* reply = pending.reply;
        if (connectingFailed(reply->error()) && !pending.untriedAddresses.isEmpty()) {
            pending.reply = nullptr;
            reply->deleteLater();
            issue(ticket, pending.untriedAddresses.takeFirst());
            return;
        }
        if (reply->error() != QNetworkReply::NoError || !takeBody(pending)) {
            finish(ticket, {false, statusOf(reply), {}});
            return;
        }
        finish(ticket, {true, statusOf(reply), std::move(pending.body)});
    }

    // Ends the request with `response`: its reply is aborted unless it has ended, and its completion runs.
    void finish(Ticket ticket, const Response& response)
    {
        const auto it = m_pending.find(ticket);
        if (it == m_pending.end())
            return;
        Pending pending = std::move(it->second);
        m_pending.erase(it);
        pending.deadline->stop();
        pending.deadline->deleteLater(); // may be the timer whose time-out is running
        if (pending.reply) {
            QObject::disconnect(pending.reply, nullptr, this, nullptr);
            // A reply that has an error already (an HTTP error status) takes no second one; deleting it ends it.
            if (pending.reply->isRunning() && pending.reply->error() == QNetworkReply::NoError)
                pending.reply->abort();
            pending.reply->deleteLater();
        }
        pending.completion(response);
    }

    Resolver m_resolver;
    QNetworkAccessManager* m_manager = nullptr;
    std::shared_ptr<LookupMailbox> m_mailbox;
    std::map<Ticket, Pending> m_pending;
};

TrackingNetwork& TrackingNetwork::shared()
{
    // Never destroyed: requests may still be finishing while the process exits.
    static auto* network = new TrackingNetwork;
    return *network;
}

TrackingNetwork::Resolver TrackingNetwork::systemResolver()
{
    return [](const QString& host, std::function<void(const QList<QHostAddress>&)> found) {
        // Detached: a lookup that never ends holds only this thread and what it carries.
        std::thread([name = QUrl::toAce(host), found = std::move(found)] {
            addrinfo hints{};
            hints.ai_family = AF_UNSPEC;
            hints.ai_socktype = SOCK_STREAM;
            hints.ai_flags = AI_ADDRCONFIG;
            addrinfo* list = nullptr;
            QList<QHostAddress> addresses;
            if (!name.isEmpty() && ::getaddrinfo(name.constData(), nullptr, &hints, &list) == 0) {
                for (const addrinfo* entry = list; entry; entry = entry->ai_next)
                    addresses.append(QHostAddress(entry->ai_addr));
                ::freeaddrinfo(list);
            }
            found(addresses);
        }).detach();
    };
}

TrackingNetwork::TrackingNetwork(Resolver resolver) : m_resolver(std::move(resolver)) {}

TrackingNetwork::~TrackingNetwork()
{
    shutdown();
}

TrackingNetwork::Ticket TrackingNetwork::send(const Request& request, Completion completion)
{
    std::unique_lock lock(m_mutex);
    if (m_shutDown || request.url.isEmpty() || !request.url.isValid() || !QCoreApplication::instance()) {
        lock.unlock();
        completion(Response());
        return 0;
    }
    if (!m_thread) {
        m_thread = new QThread;
        m_thread->setObjectName(QStringLiteral("com.zentrova.Quillspan.network"));
        m_worker = new Worker(m_resolver);
        m_worker->moveToThread(m_thread);
        m_thread->start();
    }
    const Ticket ticket = ++m_lastTicket;
    // Posted under the lock, so a later shutdown's abort is queued after this start.
    QMetaObject::invokeMethod(
        m_worker,
        [worker = m_worker, ticket, request, completion = std::move(completion)] {
            worker->start(ticket, request, completion);
        },
        Qt::QueuedConnection);
    return ticket;
}

void TrackingNetwork::cancel(Ticket ticket)
{
    std::lock_guard lock(m_mutex);
    if (ticket == 0 || !m_worker)
        return;
    QMetaObject::invokeMethod(m_worker, [worker = m_worker, ticket] { worker->cancel(ticket); }, Qt::QueuedConnection);
}

std::optional<TrackingNetwork::Response> TrackingNetwork::sendAndWait(const Request& request, double waitSeconds)
{
    SharedWait<Response> wait;
    const Ticket ticket = send(request, wait.deliverer());
    const auto response = wait.wait(waitSeconds);
    if (!response)
        cancel(ticket);
    return response;
}

void TrackingNetwork::shutdown()
{
    QThread* thread = nullptr;
    Worker* worker = nullptr;
    {
        std::lock_guard lock(m_mutex);
        if (m_shutDown)
            return;
        m_shutDown = true;
        thread = std::exchange(m_thread, nullptr);
        worker = std::exchange(m_worker, nullptr);
        if (!thread)
            return;
        // Runs after every start queued before it; aborting calls each completion with a failed response.
        QMetaObject::invokeMethod(worker, [worker] {
            worker->abortAll();
            worker->deleteLater(); // deleted when the thread finishes
            QThread::currentThread()->quit();
        }, Qt::QueuedConnection);
    }
    if (QThread::currentThread() == thread) {
        // Asked from a completion: the queued abort ends the thread's loop; the thread object is left to the
        // process.
        return;
    }
    thread->wait();
    delete thread;
}

bool TrackingNetwork::isShutDown() const
{
    std::lock_guard lock(m_mutex);
    return m_shutDown;
}

} // namespace quill
