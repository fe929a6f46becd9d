// A second start of the program reaches the first through its per-user socket.

#include "TestMain.h"

#include "app/ReopenChannel.h"

#include <QDir>
#include <QLocalSocket>
#include <QScopeGuard>
#include <QSignalSpy>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace quill;

namespace {

QString socketPathIn(const char* name) { return quill::test::isolatedDirectory() + QLatin1Char('/') + name; }

sockaddr_un addressOf(const QString& path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray bytes = path.toLocal8Bit();
    qstrncpy(address.sun_path, bytes.constData(), sizeof address.sun_path);
    return address;
}

// What a crashed start leaves: a bound socket file nobody listens at.
void leaveStaleSocket(const QString& path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    const sockaddr_un address = addressOf(path);
    QCOMPARE(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
}

// A connection that says nothing.
int idleConnection(const QString& path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_un address = addressOf(path);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// True when the server has closed its end of the connection.
bool hungUp(int fd)
{
    char byte = 0;
    return ::recv(fd, &byte, 1, MSG_DONTWAIT | MSG_PEEK) == 0;
}

int highestOpenDescriptor()
{
    int highest = 0;
    for (const QString& name : QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System))
        highest = std::max(highest, name.toInt());
    return highest;
}

// The descriptor of this process's socket listening at `path`, found through the kernel's table of sockets.
int listeningDescriptor(const QString& path)
{
    QFile table(QStringLiteral("/proc/net/unix"));
    if (!table.open(QIODevice::ReadOnly))
        return -1;
    QByteArray inode;
    for (const QByteArray& line : table.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() == 8 && fields[7] == QFile::encodeName(path))
            inode = fields[6];
    }
    const QString target = QStringLiteral("socket:[%1]").arg(QString::fromLatin1(inode));
    for (const QString& name : QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System))
        if (!inode.isEmpty() && QFile::symLinkTarget(QStringLiteral("/proc/self/fd/") + name).endsWith(target))
            return name.toInt();
    return -1;
}

constexpr uid_t kNobody = 65534;

// A running start's channel that counts the reopens it takes.
class CountingChannel : public ReopenChannel {
public:
    CountingChannel()
    {
        setOnReopen([this] { ++reopens; });
    }
    int reopens = 0;
};

// Sends the pieces one after the other, then hangs up.
void sendRaw(const QString& path, const QByteArray& bytes, const QByteArray& more = {})
{
    QLocalSocket socket;
    socket.connectToServer(path);
    QVERIFY(socket.waitForConnected(1000));
    for (const QByteArray& piece : {bytes, more}) {
        if (piece.isEmpty())
            continue;
        socket.write(piece);
        QVERIFY(socket.waitForBytesWritten(1000));
        QTest::qWait(20);
    }
    socket.disconnectFromServer();
}

} // namespace

class ReopenChannelTest : public QObject {
    Q_OBJECT

private slots:
    void aSecondStartReachesTheFirst()
    {
        const QString path = socketPathIn("first.socket");
        CountingChannel channel;
        QVERIFY(channel.listen(path));
        QVERIFY(ReopenChannel::sendReopenToRunningInstance(path));
        QTRY_COMPARE(channel.reopens, 1);

        // A third start while the first runs cannot take the socket over.
        ReopenChannel another;
        QVERIFY(!another.listen(path));
        QVERIFY(ReopenChannel::sendReopenToRunningInstance(path));
        QTRY_COMPARE(channel.reopens, 2);
    }

    void onlyTheExactMessageCounts_data()
    {
        QTest::addColumn<QByteArray>("message");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("partial") << QByteArray("reop");
        QTest::newRow("longer") << QByteArray("reopen now");
        QTest::newRow("other") << QByteArray("quit!!");
    }
    void onlyTheExactMessageCounts()
    {
        QFETCH(QByteArray, message);
        const QString path = socketPathIn("exact.socket");
        CountingChannel channel;
        QVERIFY(channel.listen(path));
        sendRaw(path, message);
        // The message in two pieces still counts; it proves the server has read what came before.
        sendRaw(path, "reo", "pen");
        QTRY_COMPARE(channel.reopens, 1);
        QTest::qWait(50);
        QCOMPARE(channel.reopens, 1);
    }

    void aSocketLeftByACrashIsTakenOver()
    {
        const QString path = socketPathIn("stale.socket");
        leaveStaleSocket(path);
        QVERIFY(QFile::exists(path));
        QVERIFY(!ReopenChannel::sendReopenToRunningInstance(path));
        CountingChannel channel;
        QVERIFY(channel.listen(path));
        QVERIFY(ReopenChannel::sendReopenToRunningInstance(path));
        QTRY_COMPARE(channel.reopens, 1);
    }

    // Idle connections, queued around a second start's message while the program has no file descriptor to spare,
    // neither end the server nor remove its socket; once descriptors are free again the message is read, and the
    // server holds a few connections at most.
    void manyIdleConnectionsNeverStopTheChannel()
    {
        const QString path = socketPathIn("busy.socket");
        CountingChannel channel;
        QVERIFY(channel.listen(path));

        std::vector<int> idle;
        const auto connectIdle = [&](int count) {
            for (int i = 0; i < count; ++i)
                if (const int fd = idleConnection(path); fd >= 0)
                    idle.push_back(fd);
        };
        connectIdle(30);
        QVERIFY(ReopenChannel::sendReopenToRunningInstance(path));
        connectIdle(30);
        QCOMPARE(idle.size(), std::size_t(60));
        const auto closeIdle = qScopeGuard([&] {
            for (int fd : idle)
                ::close(fd);
        });

        rlimit saved{};
        QCOMPARE(::getrlimit(RLIMIT_NOFILE, &saved), 0);
        rlimit low = saved;
        low.rlim_cur = rlim_t(highestOpenDescriptor() + 8);
        QCOMPARE(::setrlimit(RLIMIT_NOFILE, &low), 0);
        std::vector<int> filler;
        for (int fd; (fd = ::dup(idle.front())) >= 0;)
            filler.push_back(fd);
        QCOMPARE(errno, EMFILE);
        QTest::qWait(300);
        const bool stillThere = QFile::exists(path);
        for (int fd : filler)
            ::close(fd);
        QCOMPARE(::setrlimit(RLIMIT_NOFILE, &saved), 0);
        QVERIFY(stillThere);
        QCOMPARE(channel.reopens, 0);

        QTRY_COMPARE(channel.reopens, 1);
        const auto dropped = std::count_if(idle.begin(), idle.end(), hungUp);
        QVERIFY2(dropped >= qsizetype(idle.size()) - ReopenChannel::kMaxConnections,
                 qPrintable(QStringLiteral("%1 dropped").arg(dropped)));
        QVERIFY(ReopenChannel::sendReopenToRunningInstance(path));
        QTRY_COMPARE(channel.reopens, 2);
    }

    // A listening socket that fails under the server (here: replaced by one that does not listen) is noticed,
    // and the server listens anew at the same path.
    void aListenerThatFailsIsReplaced()
    {
        const QString path = socketPathIn("failing.socket");
        CountingChannel channel;
        QVERIFY(channel.listen(path));
        const int listener = listeningDescriptor(path);
        QVERIFY(listener >= 0);
        const int broken = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        QCOMPARE(::dup2(broken, listener), listener);
        ::close(broken);
        QVERIFY(!ReopenChannel::sendReopenToRunningInstance(path));
        // Sent once: QTRY_VERIFY evaluates its condition again after it held.
        bool sent = false;
        QTRY_VERIFY((sent = sent || ReopenChannel::sendReopenToRunningInstance(path)));
        QTRY_COMPARE(channel.reopens, 1);
    }

    // Another user listening where the socket would be (root can put one anywhere) is never told "reopen"; the
    // start takes the place over.
    void aStrangerListeningThereIsNotTold()
    {
        if (::geteuid() != 0)
            QSKIP("only root can listen as another user");
        const QString path = socketPathIn("stranger.socket");
        const sockaddr_un address = addressOf(path);
        int ready[2];
        int told[2];
        QCOMPARE(::pipe(ready), 0);
        QCOMPARE(::pipe(told), 0);
        const pid_t stranger = ::fork();
        if (stranger == 0) {
            // Bound as root, listening as nobody: the peer credentials are taken when the socket listens.
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
                ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0 || ::listen(fd, 8) != 0)
                ::_exit(1);
            [[maybe_unused]] ssize_t n = ::write(ready[1], "x", 1);
            const int connection = ::accept(fd, nullptr, nullptr);
            char received[16];
            const ssize_t got = ::read(connection, received, sizeof received);
            n = ::write(told[1], received, size_t(std::max<ssize_t>(got, 0)));
            ::_exit(0);
        }
        QVERIFY(stranger > 0);
        ::close(ready[1]);
        ::close(told[1]);
        char byte = 0;
        QCOMPARE(::read(ready[0], &byte, 1), ssize_t(1));

        QVERIFY(!ReopenChannel::sendReopenToRunningInstance(path));
        QByteArray received(16, '\0');
        received.resize(std::max<ssize_t>(::read(told[0], received.data(), std::size_t(received.size())), 0));
        QCOMPARE(received, QByteArray());
        int status = 0;
        QCOMPARE(::waitpid(stranger, &status, 0), stranger);
        ::close(ready[0]);
        ::close(told[0]);

        CountingChannel channel;
        QVERIFY(channel.listen(path));
        QVERIFY(ReopenChannel::sendReopenToRunningInstance(path));
        QTRY_COMPARE(channel.reopens, 1);
    }

    // Without a private runtime folder the socket goes into the program's data folder in the user's home, whatever
    // another user has put at the temporary folder's name for it (a folder open to all, a link, a folder of theirs);
    // a second start reaches the first there, and what lies in the temporary folder is left as it was.
    void withoutARuntimeFolderTheSocketIsInTheDataFolder_data()
    {
        QTest::addColumn<QString>("before");
        QTest::newRow("no runtime folder") << "none";
        QTest::newRow("a runtime folder open to others") << "open runtime";
        QTest::newRow("a folder open to all at the temporary name") << "open";
        QTest::newRow("a link at the temporary name") << "link";
        QTest::newRow("another user's folder at the temporary name") << "stranger";
    }
    void withoutARuntimeFolderTheSocketIsInTheDataFolder()
    {
        QFETCH(QString, before);
        if (before == QLatin1String("stranger") && ::geteuid() != 0)
            QSKIP("only root can make another user's folder");
        const QString temp = QDir(quill::test::isolatedDirectory()).filePath(QString::number(qHash(before)));
        QVERIFY(QDir().mkpath(temp));
        const QByteArray savedTemp = qgetenv("TMPDIR");
        const QByteArray savedRuntime = qgetenv("XDG_RUNTIME_DIR");
        const auto restore = qScopeGuard([&] {
            savedTemp.isNull() ? qunsetenv("TMPDIR") : qputenv("TMPDIR", savedTemp);
            qputenv("XDG_RUNTIME_DIR", savedRuntime);
        });
        qputenv("TMPDIR", QFile::encodeName(temp));
        qunsetenv("XDG_RUNTIME_DIR");
        const QString folder = temp + QStringLiteral("/com.zentrova.Quillspan.") + QString::number(::geteuid());
        const QByteArray folderBytes = QFile::encodeName(folder);
        if (before == QLatin1String("open runtime")) {
            const QString runtime = temp + QStringLiteral("/runtime");
            QCOMPARE(::mkdir(QFile::encodeName(runtime).constData(), 0755), 0);
            QCOMPARE(::chmod(QFile::encodeName(runtime).constData(), 0755), 0);
            qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
        } else if (before == QLatin1String("open")) {
            QCOMPARE(::mkdir(folderBytes.constData(), 0700), 0);
            QCOMPARE(::chmod(folderBytes.constData(), 0777), 0);
        } else if (before == QLatin1String("link")) {
            const QByteArray elsewhere = QFile::encodeName(temp + QStringLiteral("/elsewhere"));
            QCOMPARE(::mkdir(elsewhere.constData(), 0777), 0);
            QCOMPARE(::symlink(elsewhere.constData(), folderBytes.constData()), 0);
        } else if (before == QLatin1String("stranger")) {
            QCOMPARE(::mkdir(folderBytes.constData(), 0700), 0);
            QCOMPARE(::chown(folderBytes.constData(), kNobody, kNobody), 0);
        }
        struct stat placed {};
        const bool anythingPlaced = ::lstat(folderBytes.constData(), &placed) == 0;

        const QString path = ReopenChannel::socketPath();
        QCOMPARE(QFileInfo(path).absolutePath(), qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Quillspan"));
        CountingChannel channel;
        QVERIFY2(channel.listen(path), qPrintable(channel.errorString()));
        QVERIFY(ReopenChannel::sendReopenToRunningInstance());
        QTRY_COMPARE(channel.reopens, 1);
        QCOMPARE(QFileInfo(path).permissions() & (QFile::ReadOther | QFile::WriteOther | QFile::ReadGroup |
                                                   QFile::WriteGroup),
                 QFile::Permissions());

        struct stat after {};
        QCOMPARE(::lstat(folderBytes.constData(), &after) == 0, anythingPlaced);
        if (anythingPlaced) {
            QCOMPARE(after.st_mode, placed.st_mode);
            QCOMPARE(after.st_uid, placed.st_uid);
            QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot), QStringList());
        }
    }

    void theSocketIsTheUsersOwn()
    {
        const QString path = ReopenChannel::socketPath();
        QVERIFY(path.startsWith(qEnvironmentVariable("XDG_RUNTIME_DIR") + QLatin1Char('/')));
        QVERIFY(path.contains(QString::number(::getuid())));
        ReopenChannel channel;
        QVERIFY(channel.listen(path));
        QCOMPARE(QFileInfo(path).permissions() & (QFile::ReadOther | QFile::WriteOther | QFile::ReadGroup |
                                                   QFile::WriteGroup),
                 QFile::Permissions());
    }
};

QUILLSPAN_TEST_MAIN(ReopenChannelTest)
#include "tst_ReopenChannel.moc"
