#include "HostileFiles.h"
#include "TestMain.h"

#include "platform/OutsideFile.h"

#include <QDir>
#include <QFile>

using namespace quill;
using Kind = OutsideFile::Kind;

class TestOutsideFile : public QObject {
    Q_OBJECT

    QString path() const { return quill::test::isolatedDirectory() + "/outside/file"; }

private slots:
    void regularFilesAreReadWhole()
    {
        const QByteArray bytes("plain\0bytes", 11);
        {
            QDir().mkpath(quill::test::isolatedDirectory() + "/outside");
            QFile file(path());
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(bytes);
        }
        QCOMPARE(OutsideFile::read(path(), Kind::propertyList), bytes);
        QFile::link(path(), path() + ".link");
        QCOMPARE(OutsideFile::read(path() + ".link", Kind::layout), bytes);
        QVERIFY(!OutsideFile::read(path() + ".missing", Kind::layout));
    }

    // None of these blocks or grows memory: each is refused at once, for every kind of file.
    void anythingButASmallRegularFileIsRefused_data()
    {
        test::addHostileFileRows();
    }
    void anythingButASmallRegularFileIsRefused()
    {
        QFETCH(test::HostileFile, hostile);
        test::placeHostileFile(path(), hostile);
        for (const Kind kind : {Kind::layout, Kind::propertyList, Kind::icon, Kind::database})
            QVERIFY(!OutsideFile::read(path(), kind));
    }

    void theCapIsTheLargestFileRead()
    {
        const QString capped = quill::test::isolatedDirectory() + "/outside/capped";
        const qint64 cap = OutsideFile::sizeCap(Kind::propertyList);
        QVERIFY(cap < OutsideFile::sizeCap(Kind::layout));
        QFile file(capped);
        QFile::remove(capped);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.resize(cap));
        file.flush();
        QCOMPARE(OutsideFile::read(capped, Kind::propertyList).value_or(QByteArray()).size(), cap);
        QVERIFY(file.resize(cap + 1));
        file.flush();
        QVERIFY(!OutsideFile::read(capped, Kind::propertyList));
        QCOMPARE(OutsideFile::read(capped, Kind::layout).value_or(QByteArray()).size(), cap + 1);
    }
};

QUILLSPAN_TEST_MAIN(TestOutsideFile)
#include "tst_OutsideFile.moc"
