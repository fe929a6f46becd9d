#include "HostileFiles.h"
#include "TestMain.h"

#include "platform/OutsideFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryFile>

#include <atomic>
#include <cstdio>
#include <functional>
#include <mutex>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

using namespace quill;
using Kind = OutsideFile::Kind;

namespace {

// What the program asks of the system that decides what a power cut leaves: the syncs (of which file or folder)
// and the renames, in order, while a test records them.
std::atomic<bool> g_recording{false};
// While set, a folder's sync fails as a failing disk's does.
std::atomic<bool> g_folderSyncsFail{false};
std::mutex g_callsMutex;
QStringList g_calls;

void record(const QString& call)
{
    const std::lock_guard lock(g_callsMutex);
    g_calls << call;
}

} // namespace

// The system's calls, seen on their way (this program's definitions come before the C library's).
extern "C" int fsync(int fd)
{
    if (g_recording) {
        char path[4096] = {};
        const QByteArray link = "/proc/self/fd/" + QByteArray::number(fd);
        const ssize_t length = ::readlink(link.constData(), path, sizeof path - 1);
        record(QStringLiteral("sync ") + QString::fromLocal8Bit(path, length > 0 ? int(length) : 0));
    }
    struct stat info {};
    if (g_folderSyncsFail && ::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
        errno = EIO;
        return -1;
    }
    return int(::syscall(SYS_fsync, fd));
}

extern "C" int rename(const char* from, const char* to) noexcept
{
    if (g_recording)
        record(QStringLiteral("rename to ") + QString::fromLocal8Bit(to));
    return ::renameat(AT_FDCWD, from, AT_FDCWD, to);
}

namespace {

// What the program writes on its standard output (its log) while `run` runs.
QString standardOutputOf(const std::function<void()>& run)
{
    QTemporaryFile capture;
    if (!capture.open())
        return QStringLiteral("(standard output not captured)");
    std::fflush(stdout);
    const int saved = ::dup(STDOUT_FILENO);
    ::dup2(capture.handle(), STDOUT_FILENO);
    run();
    std::fflush(stdout);
    ::dup2(saved, STDOUT_FILENO);
    ::close(saved);
    capture.seek(0);
    return QString::fromUtf8(capture.readAll());
}

QByteArray contentOf(const QString& path) { return OutsideFile::read(path, Kind::layout).value_or("(none)"); }

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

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

    // Only what is there and not fit to be read is refused; a file that cannot be opened now is unreadable, with the
    // system's reason, and nothing at all is missing.
    void whyAFileWasNotReadIsTold()
    {
        using Failure = OutsideFile::ReadOutcome::Failure;
        const QString folder = quill::test::isolatedDirectory() + "/telling";
        QDir().mkpath(folder);
        const auto write = [](const QString& file, const QByteArray& bytes) {
            QFile out(file);
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(bytes);
        };
        write(folder + "/plain", "bytes");
        write(folder + "/closed", "secret");
        QVERIFY(QFile::setPermissions(folder + "/closed", QFileDevice::Permissions()));
        QFile::link(folder + "/nothing", folder + "/dangling");
        test::placeHostileFile(folder + "/fifo", test::HostileFile::fifo);
        test::placeHostileFile(folder + "/huge", test::HostileFile::hugeSparse);

        const test::PermissionBitsHold hold;
        QVERIFY(hold.isSet() || ::geteuid() != 0);
        const struct {
            const char* name;
            Failure failure;
            const char* reason;
        } rows[] = {
            {"plain", Failure::none, ""},
            {"missing", Failure::missing, ""},
            {"dangling", Failure::missing, ""},
            {"missing-folder/file", Failure::missing, ""},
            {"plain/below-a-file", Failure::missing, ""},
            {"closed", Failure::unreadable, "Permission denied"},
            {"fifo", Failure::refused, "it is not a regular file"},
            {"huge", Failure::refused, "it is larger than the 67108864 bytes such a file may have"},
        };
        for (const auto& row : rows) {
            const OutsideFile::ReadOutcome outcome = OutsideFile::readTelling(folder + "/" + row.name, Kind::layout);
            QVERIFY2(outcome.failure == row.failure, row.name);
            QCOMPARE(outcome.reason, QString::fromUtf8(row.reason));
            QCOMPARE(outcome.bytes.has_value(), row.failure == Failure::none);
        }
        QCOMPARE(OutsideFile::readTelling(folder + "/plain", Kind::layout).bytes, QByteArray("bytes"));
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

    // A replacement leaves either the new file or, with the system's reason, the old one as it was; a link to a
    // file is written through, a link to nothing is replaced; no temporary file stays either way.
    void filesAreReplacedWhole_data()
    {
        QTest::addColumn<QString>("before"); // "file", "link to a file", "link to nothing", "folder", "no folder"
        QTest::addColumn<QString>("reason"); // empty when replaced
        QTest::newRow("no file") << "" << "";
        QTest::newRow("file") << "file" << "";
        QTest::newRow("link to a file") << "link to a file" << "";
        QTest::newRow("link to nothing") << "link to nothing" << "";
        QTest::newRow("folder") << "folder" << "Is a directory";
        QTest::newRow("folder that is a file") << "no folder" << "Not a directory";
    }
    void filesAreReplacedWhole()
    {
        QFETCH(QString, before);
        QFETCH(QString, reason);
        const QString folder = quill::test::isolatedDirectory() + "/replaced";
        const auto removeFolder = qScopeGuard([&] { QDir(folder).removeRecursively(); });
        QVERIFY(QDir().mkpath(folder + "/elsewhere"));
        const QString target = folder + "/elsewhere/target";
        QString path = folder + "/file";
        const auto write = [](const QString& at, const QByteArray& bytes) {
            QFile file(at);
            return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
        };
        if (before == "file") {
            QVERIFY(write(path, "old"));
            QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
        } else if (before == "link to a file") {
            QVERIFY(write(target, "old"));
            QVERIFY(QFile::link(target, path));
        } else if (before == "link to nothing") {
            QVERIFY(QFile::link(folder + "/nothing", path));
        } else if (before == "folder") {
            QVERIFY(QDir().mkpath(path));
        } else if (before == "no folder") {
            QVERIFY(write(folder + "/plain", "old"));
            path = folder + "/plain/file";
        }
        const QStringList entries = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);

        const auto failure = OutsideFile::replaceWhole(path, "new");
        QCOMPARE(failure.value_or(QString()), reason);
        if (!reason.isEmpty()) {
            QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), entries);
            return;
        }
        QCOMPARE(OutsideFile::read(path, Kind::layout).value_or(QByteArray()), QByteArray("new"));
        QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList({"elsewhere", "file"}));
        QCOMPARE(QFileInfo(path).isSymLink(), before == "link to a file");
        if (before == "link to a file")
            QCOMPARE(QDir(folder + "/elsewhere").entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                     QStringList({"target"}));
        if (before == "file")
            QCOMPARE(QFile::permissions(path), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser
                                                   | QFile::WriteUser | QFile::ReadGroup);
    }

    // A file that has its new name is saved, and one copied or moved aside is kept, though the folder cannot be
    // flushed after (one the user may write in and enter but not list; a disk that fails the folder's sync): that
    // is no failure of theirs, and said once in the log, whatever the number of saves.
    void aNamedFileIsSavedThoughItsFolderCannotBeFlushed_data()
    {
        QTest::addColumn<QString>("folderName");
        QTest::addColumn<QString>("reason");
        QTest::newRow("folder not listed") << "unlisted" << "Permission denied";
        QTest::newRow("folder sync fails") << "failing" << "Input/output error";
    }
    void aNamedFileIsSavedThoughItsFolderCannotBeFlushed()
    {
        QFETCH(QString, folderName);
        QFETCH(QString, reason);
        const QString folder = quill::test::isolatedDirectory() + "/" + folderName;
        QVERIFY(QDir().mkpath(folder + "/refused"));
        QVERIFY(writeFile(folder + "/file", "old") && writeFile(folder + "/damaged", "damaged"));
        const auto restore = qScopeGuard([&] {
            g_folderSyncsFail = false;
            QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            QDir(folder).removeRecursively();
        });
        std::optional<test::PermissionBitsHold> hold;
        if (reason == "Permission denied") {
            QVERIFY(QFile::setPermissions(folder, QFile::WriteOwner | QFile::ExeOwner));
            hold.emplace();
            QVERIFY(hold->isSet() || ::geteuid() != 0);
        } else {
            g_folderSyncsFail = true;
        }
        std::optional<QString> replaced, replacedAgain, copied, moved;
        const QString said = standardOutputOf([&] {
            replaced = OutsideFile::replaceWhole(folder + "/file", "new");
            replacedAgain = OutsideFile::replaceWhole(folder + "/file", "newer");
            copied = OutsideFile::copyAside(folder + "/damaged", "damaged", "damaged.kept");
            moved = OutsideFile::moveAside(folder + "/refused", "refused.kept");
        });
        hold.reset();
        g_folderSyncsFail = false;

        for (const auto& failure : {replaced, replacedAgain, copied, moved})
            QCOMPARE(failure, std::nullopt);
        QCOMPARE(contentOf(folder + "/file"), QByteArray("newer"));
        QCOMPARE(contentOf(folder + "/damaged.kept"), QByteArray("damaged"));
        QVERIFY(QFileInfo(folder + "/refused.kept").isDir());
        QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList({"damaged", "damaged.kept", "file", "refused.kept"}));
        QCOMPARE(said.count(QStringLiteral("Could not flush")), 1);
        QVERIFY2(said.contains("Could not flush the folder \"" + folder + "\" to the disk: " + reason), qPrintable(said));
    }

    // One file is kept aside once: a copy of the same bytes under one of the names (up to the first free one) is that
    // file's copy, however often it is asked for. A link there, or a file of other bytes, is no copy of it.
    void theSameBytesAreCopiedAsideOnce()
    {
        const QString folder = quill::test::isolatedDirectory() + "/copied";
        const auto removeFolder = qScopeGuard([&] { QDir(folder).removeRecursively(); });
        QVERIFY(QDir().mkpath(folder));
        const QString file = folder + "/state";
        const auto keep = [&](const QByteArray& bytes) {
            QVERIFY(writeFile(file, bytes));
            QCOMPARE(OutsideFile::copyAside(file, bytes, "state.kept"), std::nullopt);
        };
        const auto entries = [&] { return QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot); };
        QVERIFY(writeFile(folder + "/elsewhere", "first"));
        QVERIFY(QFile::link(folder + "/elsewhere", folder + "/state.kept"));
        QVERIFY(writeFile(folder + "/state.kept-1", "other"));
        for (int time = 0; time < 3; ++time)
            keep("first");
        keep("second");
        keep("first");
        keep("second");
        QCOMPARE(entries(), QStringList({"elsewhere", "state", "state.kept", "state.kept-1", "state.kept-2", "state.kept-3"}));
        QCOMPARE(contentOf(folder + "/state.kept-2"), QByteArray("first"));
        QCOMPARE(contentOf(folder + "/state.kept-3"), QByteArray("second"));
        QCOMPARE(contentOf(folder + "/state.kept-1"), QByteArray("other"));
    }

    // A replacement is on the disk when it returns: the new file's bytes, then (after the rename) the folder that
    // holds its name, so a power cut right after a save does not bring the old file back. A link is written
    // through, so the folder synced is the one of the file it leads to.
    void aReplacementIsSyncedWithItsFolder_data()
    {
        QTest::addColumn<bool>("throughALink");
        QTest::newRow("file") << false;
        QTest::newRow("link to a file") << true;
    }
    void aReplacementIsSyncedWithItsFolder()
    {
        QFETCH(bool, throughALink);
        const QString folder = QDir(quill::test::isolatedDirectory()).canonicalPath() + "/synced";
        const auto removeFolder = qScopeGuard([&] { QDir(folder).removeRecursively(); });
        QVERIFY(QDir().mkpath(folder + "/elsewhere"));
        const QString file = throughALink ? folder + "/elsewhere/target" : folder + "/file";
        {
            QFile old(file);
            QVERIFY(old.open(QIODevice::WriteOnly) && old.write("old") == 3);
        }
        if (throughALink)
            QVERIFY(QFile::link(file, folder + "/file"));

        g_calls.clear();
        g_recording = true;
        const auto failure = OutsideFile::replaceWhole(folder + "/file", "new");
        g_recording = false;
        QCOMPARE(failure.value_or(QString()), QString());
        QCOMPARE(g_calls.size(), 3);
        QVERIFY2(g_calls[0].startsWith("sync " + QFileInfo(file).absolutePath() + "/."), qPrintable(g_calls.join('|')));
        QCOMPARE(g_calls.mid(1), QStringList({"rename to " + file, "sync " + QFileInfo(file).absolutePath()}));
        QCOMPARE(OutsideFile::read(folder + "/file", Kind::layout).value_or(QByteArray()), QByteArray("new"));
    }
};

QUILLSPAN_TEST_MAIN(TestOutsideFile)
#include "tst_OutsideFile.moc"
