#pragma once

// An HTTP/1.1 server on 127.0.0.1 for tests of network clients. It runs on a thread of its own, so the code
// under test may block any thread while it waits for an answer. Every request is recorded raw (request line,
// headers, body); the answer for each path (the target without its query) is set by the test: a status with a
// body, an answer that comes only after a delay, a body made as it is sent (huge, endless, or trickling), or none
// at all (the connection stays open until the server stops). Paths without an answer get 404. Each connection
// carries one request. How much of each answer went out, and whether the client hung up before its end, is
// recorded too.

#include "TestMain.h"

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
        // Made as it is sent, after `body`: this many more bytes, or without end for -1 (then the answer has no
        // Content-Length and ends only when the client hangs up). They go in chunks of `chunkBytes`, each
        // `chunkIntervalSeconds` after the one before (at once for 0).
        qint64 madeBodyBytes = 0;
        int chunkBytes = 64 * 1024;
        double chunkIntervalSeconds = 0;

        static Reply answer(int code, QByteArray body = {}) { return {code, std::move(body), {}, 0, false}; }
        static Reply never() { return {0, {}, {}, 0, true}; }
        static Reply late(double seconds, int code, QByteArray body) { return {code, std::move(body), {}, seconds, false}; }
        // 200 with `bytes` of body (-1: endless) made in chunks as the client takes them.
        static Reply made(qint64 bytes, int chunkBytes = 64 * 1024, double chunkIntervalSeconds = 0)
        {
            return {200, {}, {}, 0, false, bytes, chunkBytes, chunkIntervalSeconds};
        }
    };
    // What became of the answer to one request.
    struct Answer {
        qint64 bytesSent = 0;      // of the whole answer, head included
        bool clientHungUp = false; // the client closed the connection before the answer's end (or before any)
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

    // How long the waits below wait unless told: a margin for a loaded machine, not a time the code under test
    // keeps, so it grows with the build's slowdown (the sanitizers').
    static constexpr int defaultWaitMs = int(5000 * quill::test::slowdown);

    quint16 port() const;
    // "http://127.0.0.1:<port>" followed by `path`.
    QUrl url(const QString& path = {}) const;
    void setReply(const QByteArray& path, const Reply& reply);
    // Decides the answer to every request in place of the answers by path; runs on the server's thread.
    void setHandler(std::function<Reply(const Request&)> handler);
    QList<Request> requests() const;
    // Waits until at least `count` requests were recorded; false after `timeoutMs`.
    bool waitForRequests(int count, int timeoutMs = defaultWaitMs) const;
    // The answer to the request at `index` (in the order of `requests`) as it stands.
    Answer answer(int index) const;
    // Waits until the client of the request at `index` hung up before its answer's end; false after `timeoutMs`.
    bool waitForHangUp(int index, int timeoutMs = defaultWaitMs) const;

    // A loopback port on which nothing listens, so connecting to it is refused.
    static quint16 refusedPort();

private:
    struct State;
    std::unique_ptr<State> d;
};

} // namespace quill::test
