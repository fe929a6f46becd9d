#include "TestMain.h"

#include "platform/NativePath.h"

#include <QDir>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace quill;

class tst_NativePath : public QObject {
    Q_OBJECT

private slots:
    // Every byte string comes back as the same bytes; valid UTF-8 reads as it does anywhere else, and each byte
    // of what is not is kept on its own.
    void bytesSurviveTheRoundTrip_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("plain") << QByteArray("/Applications/Notes.app") << QStringLiteral("/Applications/Notes.app");
        QTest::newRow("UTF-8") << QByteArray("Caf\xc3\xa9 \xe6\x97\xa5 \xf0\x9f\x8e\xb5") << QStringLiteral("Café 日 🎵");
        QTest::newRow("Latin-1 byte") << QByteArray("Caf\xe9.app") << QStringLiteral("Caf") + QChar(0xDCE9) + ".app";
        QTest::newRow("cut sequence") << QByteArray("a\xe2\x82") << QStringLiteral("a") + QChar(0xDCE2) + QChar(0xDC82);
        QTest::newRow("overlong slash") << QByteArray("\xc0\xaf") << QString(QChar(0xDCC0)) + QChar(0xDCAF);
        QTest::newRow("encoded surrogate") << QByteArray("\xed\xb2\x80")
                                           << QString(QChar(0xDCED)) + QChar(0xDCB2) + QChar(0xDC80);
        QTest::newRow("past U+10FFFF") << QByteArray("\xf4\x90\x80\x80")
                                       << QString(QChar(0xDCF4)) + QChar(0xDC90) + QChar(0xDC80) + QChar(0xDC80);
        QTest::newRow("lone continuation then text") << QByteArray("\x80\xc3\xa9") << QString(QChar(0xDC80)) + "é";
    }
    void bytesSurviveTheRoundTrip()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        QCOMPARE(NativePath::decode(bytes), text);
        QCOMPARE(NativePath::encode(text), bytes);
        QVERIFY(!NativePath::forDisplay(text).contains(QChar(0xDCE9)));
    }

    void lettersThatStandForNoByteAreReplaced()
    {
        // A lone high surrogate, or a low one outside the kept range, is not a byte: it cannot be told apart.
        QCOMPARE(NativePath::encode(QString(QChar(0xD800)) + "a"), QByteArray("?a"));
        QCOMPARE(NativePath::forDisplay(QStringLiteral("Caf") + QChar(0xDCE9)), QStringLiteral("Caf\uFFFD"));
    }

    // A file whose name is not valid UTF-8 is found, told apart from its neighbours and resolved by its own bytes.
    void theFileSystemIsReachedWithTheBytes()
    {
        QTemporaryDir dir(test::isolatedDirectory() + QStringLiteral("/native-XXXXXX"));
        const QByteArray folder = NativePath::encode(dir.path());
        const QByteArray odd = folder + "/Caf\xe9.app";
        QCOMPARE(::mkdir(odd.constData(), 0755), 0);
        // QTemporaryDir removes by Qt's idea of the names, which cannot reach this one.
        const auto removeOdd = qScopeGuard([&] { ::rmdir(odd.constData()); });
        const int fd = ::open((folder + "/Caf\xc3\xa9").constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        QVERIFY(fd >= 0);
        ::close(fd);
        QCOMPARE(::symlink("Caf\xe9.app", (folder + "/link").constData()), 0);

        QStringList names = NativePath::entries(dir.path());
        names.sort();
        const QString oddName = NativePath::decode("Caf\xe9.app");
        QCOMPARE(names, (QStringList{QStringLiteral("Café"), oddName, QStringLiteral("link")}));
        const QString oddPath = dir.path() + QLatin1Char('/') + oddName;
        QCOMPARE(NativePath::kindOf(oddPath), NativePath::Kind::directory);
        QCOMPARE(NativePath::kindOf(dir.path() + "/link"), NativePath::Kind::directory);
        QCOMPARE(NativePath::kindOf(dir.path() + "/link", NativePath::Links::notFollowed), NativePath::Kind::link);
        QCOMPARE(NativePath::kindOf(dir.path() + "/Café"), NativePath::Kind::file);
        QCOMPARE(NativePath::canonical(dir.path() + "/link"), NativePath::canonical(oddPath));
        QVERIFY(NativePath::canonical(oddPath)->endsWith(oddName));
        // What the system would cut at a NUL is no path at all.
        QCOMPARE(NativePath::kindOf(oddPath + QChar(0) + "x"), NativePath::Kind::missing);
        QCOMPARE(NativePath::systemPath(oddPath + QChar(0)), std::nullopt);
        QCOMPARE(NativePath::fileUrl(oddPath).toString(QUrl::FullyEncoded),
                 QStringLiteral("file://") + QString::fromUtf8(folder) + QStringLiteral("/Caf%E9.app"));
        QCOMPARE(NativePath::fileUrl(QStringLiteral("/a b/é#?.app")).toString(QUrl::FullyEncoded),
                 QUrl::fromLocalFile(QStringLiteral("/a b/é#?.app")).toString(QUrl::FullyEncoded));
    }
};

QUILLSPAN_TEST_MAIN(tst_NativePath)
#include "tst_NativePath.moc"
