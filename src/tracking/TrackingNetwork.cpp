#include "tracking/TrackingNetwork.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QThread>

#include <algorithm>
#include <cmath>

namespace quill {

// Lives on the network thread; everything it does runs there.
class TrackingNetwork::Worker : public QObject {
public:
    void start(const Request& request, const Completion& completion)
    {
        if (!m_manager)
            m_manager = new QNetworkAccessManager(this);
        QNetworkRequest networkRequest(request.url);
        networkRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        networkRequest.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
        const double ms = std::isfinite(request.timeoutSeconds) ? request.timeoutSeconds * 1000.0 : 0.0;
        networkRequest.setTransferTimeout(int(std::clamp(ms, 1.0, 3600.0 * 1000.0)));
        if (request.ignoreCaches) {
            networkRequest.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
            networkRequest.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
        }
        if (!request.contentType.isEmpty())
            networkRequest.setHeader(QNetworkRequest::ContentTypeHeader, request.contentType);
        QNetworkReply* reply = request.method == Method::Post ? m_manager->post(networkRequest, request.body)
                                                              : m_manager->get(networkRequest);
        QObject::connect(reply, &QNetworkReply::finished, this, [reply, completion] {
            Response response;
            response.completed = reply->error() == QNetworkReply::NoError;
            response.statusCode = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            if (response.completed)
                response.body = reply->readAll();
            reply->deleteLater();
            completion(response);
        });
    }

    void abortAll()
    {
        if (!m_manager)
            return;
        for (QNetworkReply* reply : m_manager->findChildren<QNetworkReply*>()) {
            if (reply->isRunning())
                reply->abort();
        }
        delete m_manager;
        m_manager = nullptr;
    }

private:
    QNetworkAccessManager* m_manager = nullptr;
};

TrackingNetwork& TrackingNetwork::shared()
{
    // Never destroyed: requests may still be finishing while the process exits.
    static auto* network = new TrackingNetwork;
    return *network;
}

TrackingNetwork::TrackingNetwork() = default;

TrackingNetwork::~TrackingNetwork()
{
    shutdown();
}

void TrackingNetwork::send(const Request& request, Completion completion)
{
    std::unique_lock lock(m_mutex);
    if (m_shutDown || request.url.isEmpty() || !request.url.isValid() || !QCoreApplication::instance()) {
        lock.unlock();
        completion(Response());
        return;
    }
    if (!m_thread) {
        m_thread = new QThread;
        m_thread->setObjectName(QStringLiteral("com.zentrova.Quillspan.network"));
        m_worker = new Worker;
        m_worker->moveToThread(m_thread);
        m_thread->start();
    }
    // Posted under the lock, so a later shutdown's abort is queued after this start.
    QMetaObject::invokeMethod(
        m_worker, [worker = m_worker, request, completion = std::move(completion)] { worker->start(request, completion); },
        Qt::QueuedConnection);
}

std::optional<TrackingNetwork::Response> TrackingNetwork::sendAndWait(const Request& request, double waitSeconds)
{
    SharedWait<Response> wait;
    send(request, wait.deliverer());
    return wait.wait(waitSeconds);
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
