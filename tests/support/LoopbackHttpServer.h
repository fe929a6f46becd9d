#pragma once

// An HTTP/1.1 server on 127.0.0.1 for tests of network clients. It runs on a thread of its own, so the code
// under test may block any thread while it waits for an answer. Every request is recorded raw (request line,
// headers, body); the answer for each path (the target without its query) is set by the test: a status with a
// body, an answer that comes only after a delay, or none at all (the connection stays open until the server
// stops). Paths without an answer get 404. Each connection carries one request.

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QUrl>

#include <functional>
#include <memory>

namespace quill::test {

class LoopbackHttpServer {
public:
    struct Reply {
        int status = 200;
        QByteArray body;
        QByteArray extraHeaders; // complete header lines, each ending in "\r\n"
        double delaySeconds = 0;
        bool neverAnswer = false;

        static Reply answer(int code, QByteArray body = {}) { return {code, std::move(body), {}, 0, false}; }
        static Reply never() { return {0, {}, {}, 0, true}; }
        static Reply late(double seconds, int code, QByteArray body) { return {code, std::move(body), {}, seconds, false}; }
    };
    struct Request {
        QByteArray requestLine; // "POST /path?query HTTP/1.1"
        QByteArray method;
        QByteArray target;      // as sent, still percent-encoded
        QByteArray path;        // the target without its query
        QList<QPair<QByteArray, QByteArray>> headers;
        QByteArray body;
        // The value of the first header of that name (any case), or a null array.
        QByteArray header(const QByteArray& name) const;
    };

    LoopbackHttpServer();
    ~LoopbackHttpServer();
    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

    quint16 port() const;
    // "http://127.0.0.1:<port>" followed by `path`.
    QUrl url(const QString& path = {}) const;
    void setReply(const QByteArray& path, const Reply& reply);
    // Decides the answer to every request in place of the answers by path; runs on the server's thread.
    void setHandler(std::function<Reply(const Request&)> handler);
    QList<Request> requests() const;
    // Waits until at least `count` requests were recorded; false after `timeoutMs`.
    bool waitForRequests(int count, int timeoutMs = 5000) const;

    // A loopback port on which nothing listens, so connecting to it is refused.
    static quint16 refusedPort();

private:
    struct State;
    std::unique_ptr<State> d;
};

} // namespace quill::test
