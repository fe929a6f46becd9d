/*
 * Serves HTTP on loopback from one poll loop that runs on its own thread. The loop accepts
 * connections and reads each one until a whole request has arrived. It records that request, then
 * writes the reply set by the test, possibly after a delay and possibly followed by body bytes
 * made while sending. The test's thread and the server's thread share the replies, the handler,
 * the recorded requests and the answers under one mutex. The condition variable wakes waiters when
 * a request is recorded or a client hangs up, while the connection list belongs to the server's
 * thread alone. The destructor wakes the loop through a pipe and joins the thread before it closes
 * any descriptor.
 */
#include "LoopbackHttpServer.h"

#include <QMap>

#include <arpa/inet.h>
#include <chrono>
#include <condition_variable>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace quill::test {

namespace {

using Clock = std::chrono::steady_clock;

// Binds port 0, because the address is zero-initialised, so the system picks a free port;
// getsockname then reads that port back. Any failure aborts the program.
int listenOnLoopback(quint16* port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        std::abort();
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(fd, 64) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        std::abort();
    *port = ntohs(address.sin_port);
    return fd;
}

// Any status not listed gets the generic phrase "Status".
QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 204: return "No Content";
    case 302: return "Found";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    default: return "Status";
    }
}

} // namespace

// Returns the first match in the order sent, or a null array when no header has that name.
QByteArray LoopbackHttpServer::Request::header(const QByteArray& name) const
{
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

struct LoopbackHttpServer::State {
    struct Connection {
        // -1 marks a closed connection, which `run` removes at the end of its pass.
        int fd = -1;
        QByteArray received;
        bool answered = false;  // a request was recorded; the connection waits for its answer or the end
        int request = -1;       // the index of its request
        // True once an answer was prepared; a never-answered request leaves it false.
        bool hasPending = false;
        Clock::time_point due;  // when the next part of the answer may go
        QByteArray pending;     // the part of the answer being written
        // How much of `pending` has been sent.
        qsizetype written = 0;
        qint64 madeLeft = 0;    // body bytes still to be made; -1 without end
        // At least 1, so an endless answer always makes progress.
        int chunkBytes = 0;
        double chunkInterval = 0;
    };

    int listenFd = -1;
    // Any byte that becomes readable on the read end makes the loop stop.
    int wakePipe[2] = {-1, -1};
    quint16 port = 0;
    std::thread thread;

    mutable std::mutex mutex;
    mutable std::condition_variable recorded;
    QMap<QByteArray, Reply> replies;
    std::function<Reply(const Request&)> handler;
    QList<Request> requests;
    QList<Answer> answers;
    bool stopping = false;

    // Touched only by the server's thread, so it needs no lock.
    std::vector<Connection> connections;

    void run();
    bool parse(Connection& connection);
    // Writes what the socket takes; false when the connection is done with (answered whole, or the client gone).
    bool write(Connection& connection);
    void close(Connection& connection, bool hungUp);
};

// Returns false until the blank line and Content-Length bytes of body have arrived, then records
// the request and prepares its answer. Header lines are split on '\n', and trimming drops the
// '\r'. Lines without a name before a colon are skipped, and a repeated Content-Length keeps the
// last value.
bool LoopbackHttpServer::State::parse(Connection& connection)
{
    const int headerEnd = connection.received.indexOf("\r\n\r\n");
    if (headerEnd < 0)
        return false;
    const QList<QByteArray> lines = connection.received.left(headerEnd).split('\n');
    Request request;
    request.requestLine = lines.value(0).trimmed();
    const QList<QByteArray> parts = request.requestLine.split(' ');
    request.method = parts.value(0);
    request.target = parts.value(1);
    // The path ends at the first '?': "/a?b=1" gives "/a".
    request.path = request.target.left(request.target.indexOf('?') < 0 ? request.target.size()
                                                                         : request.target.indexOf('?'));
    qsizetype contentLength = 0;
    for (int i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const int colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        request.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
        if (line.left(colon).trimmed().compare("content-length", Qt::CaseInsensitive) == 0)
            contentLength = line.mid(colon + 1).trimmed().toLongLong();
    }
    const qsizetype bodyStart = headerEnd + 4;
    if (connection.received.size() - bodyStart < contentLength)
        return false;
    request.body = connection.received.mid(bodyStart, contentLength);

    Reply reply = Reply::answer(404);
    {
        std::lock_guard lock(mutex);
        // The handler, when set, replaces the lookup by path. It runs while the mutex is held, so
        // it must not call the server's locking methods.
        reply = handler ? handler(request) : replies.value(request.path, Reply::answer(404));
        // The request and its Answer entry are appended together, so one index fits both lists.
        connection.request = int(requests.size());
        requests.append(request);
        answers.append(Answer());
    }
    recorded.notify_all();
    // Set even when the reply is never sent, so later bytes from the client are no longer parsed.
    connection.answered = true;
    if (!reply.neverAnswer) {
        // Counts the fixed body plus the bytes still to be made: a body of 2 bytes with 10 made
        // bytes gives "Content-Length: 12". An endless answer has no length.
        const QByteArray length = reply.madeBodyBytes < 0
                                      ? QByteArray()
                                      : "Content-Length: " + QByteArray::number(reply.body.size() + reply.madeBodyBytes) +
                                            "\r\n";
        // The head and the fixed body go out as one buffer; extra header lines are placed before
        // the blank line.
        connection.pending = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonPhrase(reply.status) +
                             "\r\n" + length + "Connection: close\r\n" + reply.extraHeaders + "\r\n" + reply.body;
        connection.due = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                            std::chrono::duration<double>(reply.delaySeconds));
        connection.hasPending = true;
        connection.madeLeft = reply.madeBodyBytes;
        connection.chunkBytes = std::max(1, reply.chunkBytes);
        connection.chunkInterval = reply.chunkIntervalSeconds;
    }
    return true;
}

// Sends until the socket would block, which returns true so the answer resumes later. When the
// buffer is done, the next chunk of 'x' bytes follows. For 100 made bytes in chunks of 64, it
// sends 64, then 36, and closes once none are left. With an interval it sets `due` and returns;
// without one it keeps looping.
bool LoopbackHttpServer::State::write(Connection& connection)
{
    for (;;) {
        while (connection.written < connection.pending.size()) {
            const ssize_t put = ::send(connection.fd, connection.pending.constData() + connection.written,
                                       size_t(connection.pending.size() - connection.written), MSG_NOSIGNAL);
            if (put < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                return true;
            if (put <= 0) {
                close(connection, true);
                return false;
            }
            connection.written += put;
            // Counted after each send, so `answer` shows progress while the answer is still going
            // out.
            std::lock_guard lock(mutex);
            answers[connection.request].bytesSent += put;
        }
        if (connection.madeLeft == 0) {
            close(connection, false);
            return false;
        }
        const qint64 chunk = connection.madeLeft < 0 ? connection.chunkBytes
                                                     : std::min<qint64>(connection.chunkBytes, connection.madeLeft);
        // An endless answer keeps -1.
        if (connection.madeLeft > 0)
            connection.madeLeft -= chunk;
        connection.pending = QByteArray(chunk, 'x');
        connection.written = 0;
        if (connection.chunkInterval > 0) {
            connection.due = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                std::chrono::duration<double>(connection.chunkInterval));
            return true;
        }
    }
}

// Marks a hang-up only when a request was recorded, and wakes anyone in waitForHangUp. The -1
// descriptor makes `run` drop the connection.
void LoopbackHttpServer::State::close(Connection& connection, bool hungUp)
{
    ::close(connection.fd);
    connection.fd = -1;
    if (hungUp && connection.request >= 0) {
        {
            std::lock_guard lock(mutex);
            answers[connection.request].clientHungUp = true;
        }
        recorded.notify_all();
    }
}

void LoopbackHttpServer::State::run()
{
    for (;;) {
        std::vector<pollfd> fds;
        // The pipe is at index 0, the listener at 1, and connection i at i + 2.
        fds.push_back({wakePipe[0], POLLIN, 0});
        fds.push_back({listenFd, POLLIN, 0});
        // Sleeps without limit unless some answer is due later, then until the nearest due time.
        // The wait is rounded up and is at least 1 ms, so poll does not wake early and spin: 2.4
        // ms left gives 2 + 1 = 3.
        int timeoutMs = -1;
        const auto now = Clock::now();
        for (const Connection& connection : connections) {
            // Answered connections are still read, to see the client hang up.
            short events = POLLIN;
            // POLLOUT is asked for only once the answer is due; before that, only the timeout
            // wakes the loop.
            if (connection.hasPending) {
                if (connection.due <= now) {
                    events |= POLLOUT;
                } else {
                    const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(connection.due - now);
                    const int ms = int(std::max<long long>(1, wait.count() + 1));
                    timeoutMs = timeoutMs < 0 ? ms : std::min(timeoutMs, ms);
                }
            }
            fds.push_back({connection.fd, events, 0});
        }
        ::poll(fds.data(), fds.size(), timeoutMs);
        // Stopping closes every connection without recording hang-ups.
        if (fds[0].revents) {
            for (Connection& connection : connections)
                ::close(connection.fd);
            connections.clear();
            return;
        }
        // Connections accepted in this pass come after this loop, so the indices still line up
        // with `fds`.
        for (std::size_t i = 0; i + 2 < fds.size() && i < connections.size(); ++i) {
            Connection& connection = connections[i];
            const short revents = fds[i + 2].revents;
            if (revents & (POLLIN | POLLHUP | POLLERR)) {
                char buffer[8192];
                const ssize_t got = ::read(connection.fd, buffer, sizeof buffer);
                // End of stream or a real error closes the connection. It counts as a hang-up only
                // if a request was recorded.
                if (got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) {
                    close(connection, connection.answered);
                    continue;
                }
                // Bytes that arrive after the request was recorded are discarded.
                if (got > 0 && !connection.answered) {
                    connection.received.append(buffer, got);
                    parse(connection);
                }
            }
            // Sockets are non-blocking, so writing without a POLLOUT result only risks EAGAIN,
            // which `write` waits out.
            if (connection.hasPending && connection.due <= Clock::now())
                write(connection);
        }
        if (fds[1].revents & POLLIN) {
            const int client = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (client >= 0) {
                Connection connection;
                connection.fd = client;
                connections.push_back(std::move(connection));
            }
        }
        // Removes the connections closed in this pass; `fds` is rebuilt on the next turn.
        std::erase_if(connections, [](const Connection& connection) { return connection.fd < 0; });
    }
}

// Listens before the thread starts, so `port` is valid at once; a failed pipe aborts the program.
LoopbackHttpServer::LoopbackHttpServer() : d(std::make_unique<State>())
{
    d->listenFd = listenOnLoopback(&d->port);
    if (::pipe2(d->wakePipe, O_CLOEXEC) != 0)
        std::abort();
    // The raw pointer stays valid because the destructor joins the thread before `d` is destroyed.
    d->thread = std::thread([state = d.get()] { state->run(); });
}

LoopbackHttpServer::~LoopbackHttpServer()
{
    const char stop = 's';
    // One byte wakes poll and ends `run`, which also closes every open connection.
    [[maybe_unused]] const auto ignored = ::write(d->wakePipe[1], &stop, 1);
    d->thread.join();
    ::close(d->listenFd);
    ::close(d->wakePipe[0]);
    ::close(d->wakePipe[1]);
}

quint16 LoopbackHttpServer::port() const
{
    return d->port;
}

QUrl LoopbackHttpServer::url(const QString& path) const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(d->port).arg(path));
}

void LoopbackHttpServer::setReply(const QByteArray& path, const Reply& reply)
{
    std::lock_guard lock(d->mutex);
    // Replaces any reply for the same path; requests match only the exact same bytes.
    d->replies.insert(path, reply);
}

void LoopbackHttpServer::setHandler(std::function<Reply(const Request&)> handler)
{
    std::lock_guard lock(d->mutex);
    // An empty function falls back to the replies by path.
    d->handler = std::move(handler);
}

QList<LoopbackHttpServer::Request> LoopbackHttpServer::requests() const
{
    std::lock_guard lock(d->mutex);
    return d->requests;
}

bool LoopbackHttpServer::waitForRequests(int count, int timeoutMs) const
{
    std::unique_lock lock(d->mutex);
    // Returns the predicate's result, so it is false only if fewer than `count` requests were
    // recorded by the timeout.
    return d->recorded.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return d->requests.size() >= count; });
}

LoopbackHttpServer::Answer LoopbackHttpServer::answer(int index) const
{
    std::lock_guard lock(d->mutex);
    // An index not yet recorded gives a default Answer: 0 bytes and no hang-up.
    return d->answers.value(index);
}

bool LoopbackHttpServer::waitForHangUp(int index, int timeoutMs) const
{
    std::unique_lock lock(d->mutex);
    return d->recorded.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
        // The index may not exist yet, so its size is checked before the entry is read.
        return index < d->answers.size() && d->answers[index].clientHungUp;
    });
}

// Lets the system choose a free port, then closes the socket, so nothing listens there afterwards.
quint16 LoopbackHttpServer::refusedPort()
{
    quint16 port = 0;
    const int fd = listenOnLoopback(&port);
    ::close(fd);
    return port;
}

} // namespace quill::test
