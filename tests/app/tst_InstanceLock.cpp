// The lock that lets one start of the program run per user.

#include "TestMain.h"

#include "app/InstanceLock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace quill;

// Each slot makes and drops its own locks, so no lock outlives the slot that took it.
class InstanceLockTest : public QObject {
    Q_OBJECT

private slots:
    // The data folder is made when missing; while one holds the lock no other can take it, and once it lets go
    // the next one can.
    void oneHolderAtATime()
    {
        const QString path = InstanceLock::standardPath();
        QVERIFY(path.startsWith(qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Quillspan/")));
        // The data folder must be absent before the first lock so that its creation can be
        // checked.
        QVERIFY(!QFileInfo::exists(QFileInfo(path).absolutePath()));
        {
            const InstanceLock first;
            QCOMPARE(first.state(), InstanceLock::State::held);
            // Two lock objects in the same process still exclude each other, so the lock is not
            // only between processes.
            const InstanceLock second;
            QCOMPARE(second.state(), InstanceLock::State::heldByAnother);
            QVERIFY(QFileInfo(path).permissions() & QFile::WriteOwner);
            // Only the owner's bits may be set; any read or write bit for group or others fails
            // this comparison.
            QCOMPARE(QFileInfo(path).permissions() & (QFile::ReadOther | QFile::WriteOther | QFile::ReadGroup |
                                                       QFile::WriteGroup),
                     QFile::Permissions());
        }
        // By here both locks above have been destroyed, so nothing holds the file any more.
        const InstanceLock later;
        QCOMPARE(later.state(), InstanceLock::State::held);
    }

    // A holder killed outright leaves nothing behind that keeps the next start out.
    void aHolderThatDiesLetsGo()
    {
        const QByteArray path = QFile::encodeName(QDir(test::isolatedDirectory()).filePath("killed.lock"));
        // The child writes a byte only after its flock succeeds, so the parent never tests before
        // the lock is taken.
        int ready[2];
        QCOMPARE(::pipe(ready), 0);
        const pid_t holder = ::fork();
        if (holder == 0) {
            const int fd = ::open(path.constData(), O_RDWR | O_CREAT, 0600);
            // A child that cannot lock exits without writing, and the parent's read then fails
            // instead of waiting.
            if (fd < 0 || ::flock(fd, LOCK_EX) != 0)
                ::_exit(1);
            [[maybe_unused]] const ssize_t n = ::write(ready[1], "x", 1);
            // The child sleeps holding the lock until the SIGKILL below ends it.
            for (;;)
                ::pause();
        }
        QVERIFY(holder > 0);
        // Kills and reaps the child if a check below returns early, so no locked child is left
        // running.
        auto reap = qScopeGuard([holder] {
            ::kill(holder, SIGKILL);
            ::waitpid(holder, nullptr, 0);
        });
        ::close(ready[1]);
        char byte = 0;
        // The parent's write end is closed first, so a child that exited makes this read return 0
        // rather than block.
        QCOMPARE(::read(ready[0], &byte, 1), ssize_t(1));
        ::close(ready[0]);
        QCOMPARE(InstanceLock(QFile::decodeName(path)).state(), InstanceLock::State::heldByAnother);
        // Dismissed because the kill and wait are done by hand next, and the guard must not repeat
        // them.
        reap.dismiss();
        ::kill(holder, SIGKILL);
        // Waiting until the child is reaped means the kernel has dropped its descriptor and its
        // flock before the next try.
        QCOMPARE(::waitpid(holder, nullptr, 0), holder);
        // The lock file is still on disk, yet a new lock is held.
        QCOMPARE(InstanceLock(QFile::decodeName(path)).state(), InstanceLock::State::held);
    }

    // A lock that cannot be had says why; a link at its name is not followed.
    void aLockThatCannotBeHadSaysWhy_data()
    {
        QTest::addColumn<QString>("shape");
        QTest::newRow("its folder is a file") << "file";
        QTest::newRow("a link at its name") << "link";
    }
    void aLockThatCannotBeHadSaysWhy()
    {
        QFETCH(QString, shape);
        const QString folder = QDir(test::isolatedDirectory()).filePath(shape);
        // In the "file" row the folder is a regular file, so nothing can be created under it.
        QString path = folder + QStringLiteral("/instance.lock");
        const QString target = QDir(test::isolatedDirectory()).filePath(shape + QStringLiteral("-target"));
        if (shape == QLatin1String("file")) {
            QFile file(folder);
            QVERIFY(file.open(QIODevice::WriteOnly));
        } else {
            QVERIFY(QDir().mkpath(folder));
            // The link points at a target that is never made, so it dangles.
            QVERIFY(QFile::link(target, path));
        }
        const InstanceLock lock(path);
        QCOMPARE(lock.state(), InstanceLock::State::failed);
        QVERIFY(lock.errorString().contains(path));
        // The target still missing shows the lock neither followed the link nor created its
        // target.
        QVERIFY(!QFileInfo::exists(target));
    }
};

QUILLSPAN_TEST_MAIN(InstanceLockTest)
#include "tst_InstanceLock.moc"
