// A second start of the program reaches the first through its per-user socket.

#include "TestMain.h"

#include "app/ReopenChannel.h"

#include <QLocalSocket>
#include <QSignalSpy>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace quill;

namespace {

QString socketPathIn(const char* name) { return quill::test::isolatedDirectory() + QLatin1Char('/') + name; }

// What a crashed start leaves: a bound socket file nobody listens at.
void leaveStaleSocket(const QString& path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray bytes = path.toLocal8Bit();
    qstrncpy(address.sun_path, bytes.constData(), sizeof address.sun_path);
    QCOMPARE(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
}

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
        ReopenChannel channel;
        int reopens = 0;
        channel.setOnReopen([&] { ++reopens; });
        QVERIFY(channel.listen(path));
        QVERIFY(ReopenChannel::sendReopenToRunningInstance(path));
        QTRY_COMPARE(reopens, 1);

        // A third start while the first runs cannot take the socket over.
        ReopenChannel another;
        QVERIFY(!another.listen(path));
        QVERIFY(ReopenChannel::sendReopenToRunningInstance(path));
        QTRY_COMPARE(reopens, 2);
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
        ReopenChannel channel;
        int reopens = 0;
        channel.setOnReopen([&] { ++reopens; });
        QVERIFY(channel.listen(path));
        sendRaw(path, message);
        // The message in two pieces still counts; it proves the server has read what came before.
        sendRaw(path, "reo", "pen");
        QTRY_COMPARE(reopens, 1);
        QTest::qWait(50);
        QCOMPARE(reopens, 1);
    }

    void aSocketLeftByACrashIsTakenOver()
    {
        const QString path = socketPathIn("stale.socket");
        leaveStaleSocket(path);
        QVERIFY(QFile::exists(path));
        QVERIFY(!ReopenChannel::sendReopenToRunningInstance(path));
        ReopenChannel channel;
        int reopens = 0;
        channel.setOnReopen([&] { ++reopens; });
        QVERIFY(channel.listen(path));
        QVERIFY(ReopenChannel::sendReopenToRunningInstance(path));
        QTRY_COMPARE(reopens, 1);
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
