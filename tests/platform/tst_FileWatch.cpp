/*
 * Tests FileWatch against a real temporary folder, with a TestClock installed as the dispatch
 * clock so that the test decides when batches are delivered by advancing it. Each test makes a
 * watcher of the canonical root through watch(), changes the tree, calls readEvents() to take
 * pending changes in, then advances the clock by the latency. The shared handler records each
 * event into m_seen and m_ids. init() and cleanup() bracket every test: the clock is installed
 * before any watcher exists and removed after, and every test starts from a folder sub and a file
 * old.
 */
#include "TestMain.h"

#include "platform/Dispatch.h"
#include "platform/FileWatch.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace quill;

using Flag = FileWatch::EventFlag;
using Create = FileWatch::CreateFlag;

// QFETCH can only read a column whose type is registered as a metatype, so this lets a change
// function be a data column in oneCallPerChangedItemWithItsFlags_data.
Q_DECLARE_METATYPE(std::function<void(const QString&)>)

namespace {

// Appends bytes, creating the file when it is missing; the tests expect a new file written this
// way to report created|modified|file, and an existing one modified|file. The overflow test passes
// empty bytes to create files without content.
void write(const QString& path, const QByteArray& bytes = "x")
{
    QFile file(path);
    // A failed open fails the running test and returns from this helper before anything is
    // written.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Append));
    file.write(bytes);
}

// Joins the names of the known bits with '|' in the table's order, not the order they were set, so
// a new file always reads 'created|modified|file'; a set with none of these bits reads 'none', as
// folder-level events do.
QString describe(Flag flag)
{
    // Bits missing from this table, such as itemIsLastHardlink, never appear in the text, so no
    // test here can see them.
    static const std::pair<Flag, const char*> names[] = {
        {Flag::mustScanSubDirs, "mustScanSubDirs"}, {Flag::kernelDropped, "kernelDropped"},
        {Flag::rootChanged, "rootChanged"},         {Flag::itemCreated, "created"},
        {Flag::itemRemoved, "removed"},             {Flag::itemInodeMetaMod, "inodeMetaMod"},
        {Flag::itemRenamed, "renamed"},             {Flag::itemModified, "modified"},
        {Flag::itemIsFile, "file"},                 {Flag::itemIsDir, "dir"},
        {Flag::itemIsSymlink, "symlink"}};
    QStringList parts;
    for (const auto& [bit, name] : names) {
        if (flag.contains(bit))
            parts << QLatin1String(name);
    }
    return parts.isEmpty() ? QStringLiteral("none") : parts.join(QLatin1Char('|'));
}

} // namespace

// Holds the per-test state that init() rebuilds: the clock, the temporary folder, its canonical
// path, and what the handler recorded.
class TestFileWatch : public QObject {
    Q_OBJECT

    std::unique_ptr<TestClock> m_clock;
    std::unique_ptr<QTemporaryDir> m_dir;
    // Canonical because event paths are compared against it, directly in the overflow test and
    // through relativeFilePath in the handler.
    QString m_root;
    // One entry per handler call: the path relative to the root, a space, then describe() of the
    // flags; the root itself shows as '.'.
    QStringList m_seen;
    // Event IDs in delivery order, which oneCallPerChangedItemWithItsFlags requires to rise
    // strictly.
    QList<quint64> m_ids;

    // Watches only the root, with the given creation flags and a latency in seconds that defaults
    // to 0.5, the step most tests advance the clock by.
    std::unique_ptr<FileWatch> watch(Create flags, double latency = 0.5)
    {
        return std::make_unique<FileWatch>(QStringList{m_root}, flags, latency, [this](const FileWatch::Event& e) {
            m_seen << QDir(m_root).relativeFilePath(e.path) + QLatin1Char(' ') + describe(e.flag);
            m_ids << e.eventID;
        });
    }

private slots:
    // The canonical path is taken only after QTemporaryDir has made the folder, since
    // canonicalFilePath gives an empty string for a path that does not exist.
    void init()
    {
        m_clock = std::make_unique<TestClock>();
        installDispatchClock(m_clock.get());
        m_dir = std::make_unique<QTemporaryDir>();
        m_root = QFileInfo(m_dir->path()).canonicalFilePath();
        m_seen.clear();
        m_ids.clear();
        // sub and old exist before any watcher is made, so the expected lists contain only the
        // changes each test makes.
        QVERIFY(QDir(m_root).mkpath(QStringLiteral("sub")));
        write(m_root + QStringLiteral("/old"));
    }

    void cleanup()
    {
        // The clock is uninstalled before it is freed, so the dispatcher is not left pointing at a
        // freed clock; the folder is removed last.
        installDispatchClock(nullptr);
        m_clock.reset();
        m_dir.reset();
    }

    // Each row pairs one change with the events expected in order. A rename gives two events, the
    // old path first and then the new one. A link reports symlink instead of file. A folder tree
    // made after the watch starts is reported one level at a time down to its file.
    void oneCallPerChangedItemWithItsFlags_data()
    {
        using Change = std::function<void(const QString&)>;
        QTest::addColumn<Change>("change");
        QTest::addColumn<QStringList>("events");
        QTest::newRow("create") << Change([](const QString& r) { write(r + "/sub/new"); })
                                << QStringList{"sub/new created|modified|file"};
        QTest::newRow("modify") << Change([](const QString& r) { write(r + "/old"); })
                                << QStringList{"old modified|file"};
        QTest::newRow("rename") << Change([](const QString& r) { QFile::rename(r + "/old", r + "/sub/renamed"); })
                                << QStringList{"old renamed|file", "sub/renamed renamed|file"};
        QTest::newRow("delete") << Change([](const QString& r) { QFile::remove(r + "/old"); })
                                << QStringList{"old removed|file"};
        QTest::newRow("attributes")
            << Change([](const QString& r) { QFile::setPermissions(r + "/old", QFile::ReadOwner); })
            << QStringList{"old inodeMetaMod|file"};
        QTest::newRow("symlink") << Change([](const QString& r) { QFile::link(r + "/old", r + "/link"); })
                                 << QStringList{"link created|symlink"};
        QTest::newRow("a folder with a file made before its watch")
            << Change([](const QString& r) {
                   QDir(r).mkpath("made/deeper");
                   write(r + "/made/deeper/file");
               })
            << QStringList{"made created|dir", "made/deeper created|dir", "made/deeper/file created|file"};
        QTest::newRow("a folder removed") << Change([](const QString& r) { QDir(r + "/sub").removeRecursively(); })
                                          << QStringList{"sub removed|dir"};
    }

    // Per row: nothing reaches the handler after readEvents() alone, the whole batch arrives once
    // the clock moves by the 0.5 s latency, and IDs rise strictly.
    void oneCallPerChangedItemWithItsFlags()
    {
        QFETCH(std::function<void(const QString&)>, change);
        QFETCH(QStringList, events);
        auto watcher = watch(Create::useCFTypes | Create::fileEvents);
        change(m_root);
        watcher->readEvents();
        QVERIFY(m_seen.isEmpty());
        m_clock->advance(0.5);
        QCOMPARE(m_seen, events);
        // Starting at 1 compares each ID with the one before it; a batch of one event checks
        // nothing.
        for (int i = 1; i < m_ids.size(); ++i)
            QVERIFY(m_ids[i] > m_ids[i - 1]);
    }

    // A folder made while watching is watched as well: a file written in it after the first batch
    // arrives as a second batch.
    void aNewFolderIsWatchedToo()
    {
        auto watcher = watch(Create::useCFTypes | Create::fileEvents);
        QVERIFY(QDir(m_root).mkpath(QStringLiteral("later")));
        watcher->readEvents();
        m_clock->advance(0.5);
        write(m_root + QStringLiteral("/later/inside"));
        watcher->readEvents();
        m_clock->advance(0.5);
        QCOMPARE(m_seen, (QStringList{"later created|dir", "later/inside created|modified|file"}));
    }

    // moveTo values starting with '../' are placed in a separate temporary folder; events are
    // expected only when sub stays inside the tree.
    void aMovedFolderIsFollowed_data()
    {
        QTest::addColumn<QString>("moveTo"); // relative to the root; "../" leaves the tree
        QTest::addColumn<QString>("created"); // relative to the moved folder
        QTest::addColumn<QStringList>("events");
        QTest::newRow("renamed in place") << "moved" << "new" << QStringList{"moved/new created|modified|file"};
        QTest::newRow("a folder inside the renamed one")
            << "moved" << "deep/new" << QStringList{"moved/deep/new created|modified|file"};
        QTest::newRow("into another folder of the tree")
            << "other/moved" << "new" << QStringList{"other/moved/new created|modified|file"};
        QTest::newRow("out of the tree") << "../gone" << "new" << QStringList{};
        QTest::newRow("a folder inside one moved out") << "../gone" << "deep/new" << QStringList{};
    }

    // Moves sub, which holds deep, after the watcher starts, discards the events of the move, then
    // writes one file under its new place; a folder moved within the tree is still watched under
    // its new path.
    void aMovedFolderIsFollowed()
    {
        QFETCH(QString, moveTo);
        QFETCH(QString, created);
        QFETCH(QStringList, events);
        QVERIFY(QDir(m_root).mkpath(QStringLiteral("sub/deep")));
        QVERIFY(QDir(m_root).mkpath(QStringLiteral("other")));
        const QTemporaryDir outside;
        // For example '../gone' becomes <outside>/gone, and 'other/moved' becomes
        // <root>/other/moved.
        const QString target = moveTo.startsWith(QLatin1String("../"))
                                   ? outside.path() + QLatin1Char('/') + moveTo.mid(3)
                                   : m_root + QLatin1Char('/') + moveTo;
        auto watcher = watch(Create::useCFTypes | Create::fileEvents);
        QVERIFY(QDir().rename(m_root + QStringLiteral("/sub"), target));
        watcher->readEvents();
        m_clock->advance(0.5);
        m_seen.clear();
        write(target + QLatin1Char('/') + created);
        watcher->readEvents();
        m_clock->advance(0.5);
        QCOMPARE(m_seen, events);
    }

    // Without fileEvents a batch names folders, not files: two writes in sub give a single 'sub
    // none', and writing old gives '. none' for the root.
    void withoutFileEventsTheFolderIsNamed()
    {
        auto watcher = watch(Create::useCFTypes);
        write(m_root + QStringLiteral("/sub/a"));
        write(m_root + QStringLiteral("/sub/b"));
        write(m_root + QStringLiteral("/old"));
        watcher->readEvents();
        m_clock->advance(0.5);
        QCOMPARE(m_seen, (QStringList{"sub none", ". none"}));
    }

    // With noDefer and a latency of 1.0, the first change after a quiet spell is delivered by
    // readEvents() at once. second, written at 0, and third, written at 0.5, wait together until
    // the clock reaches 1.0, and third comes last.
    void batchesFollowTheLatency()
    {
        auto watcher = watch(Create::useCFTypes | Create::fileEvents | Create::noDefer, 1.0);
        write(m_root + QStringLiteral("/first"));
        watcher->readEvents();
        QCOMPARE(m_seen, QStringList{"first created|modified|file"}); // at once after a quiet spell
        write(m_root + QStringLiteral("/second"));
        watcher->readEvents();
        m_clock->advance(0.5);
        write(m_root + QStringLiteral("/third"));
        watcher->readEvents();
        QCOMPARE(m_seen.size(), 1);
        m_clock->advance(0.5);
        QCOMPARE(m_seen.size(), 3);
        QCOMPARE(m_seen.last(), QStringLiteral("third created|modified|file"));
    }

    void aRemovedRootIsReported()
    {
        // watchRoot also covers the root itself, so removing it ends with an event at '.' carrying
        // rootChanged alone.
        auto watcher = watch(Create::useCFTypes | Create::fileEvents | Create::watchRoot);
        QVERIFY(QDir(m_root).removeRecursively());
        watcher->readEvents();
        m_clock->advance(0.5);
        QCOMPARE(m_seen.last(), QStringLiteral(". rootChanged"));
    }

    // Overfills the kernel's inotify queue. The expected result is an event at the root that
    // carries both mustScanSubDirs and kernelDropped.
    void anOverflowAsksForAScan()
    {
        std::optional<FileWatch::Event> overflow;
        FileWatch watcher({m_root}, Create::useCFTypes | Create::fileEvents, 0.5, [&](const FileWatch::Event& e) {
            if (e.flag.contains(Flag::mustScanSubDirs))
                overflow = e;
        });
        QFile limitFile(QStringLiteral("/proc/sys/fs/inotify/max_queued_events"));
        QVERIFY(limitFile.open(QIODevice::ReadOnly));
        const int limit = limitFile.readAll().trimmed().toInt();
        // toInt() gives 0 for an unreadable value, so that case is skipped along with limits too
        // large to fill quickly.
        if (limit <= 0 || limit > 100000)
            QSKIP("the inotify queue is too long to fill quickly here");
        // Each new file queues a creation and a close; half the queue's length in files overflows it.
        for (int i = 0; i <= limit / 2 + 1; ++i)
            write(m_root + QStringLiteral("/sub/f%1").arg(i), {});
        // The loop wrote limit / 2 + 2 files: with a limit of 16384 that is f0 to f8193, 16388
        // queued events, four more than the queue holds.
        watcher.readEvents();
        m_clock->advance(0.5);
        QVERIFY(overflow);
        // The overflow names the root, not sub where the files were made.
        QCOMPARE(overflow->path, m_root);
        QVERIFY(overflow->flag.contains(Flag::kernelDropped));
    }

    // Creation throws FileWatch::Error: notContainUseCFTypes when useCFTypes is missing from the
    // flags, startFailed when no listed path exists.
    void creationErrors()
    {
        const auto handler = [](const FileWatch::Event&) {};
        const QString missing = m_root + QStringLiteral("/missing");
        // This checks only the exception type; the try below checks which Error value was thrown.
        QVERIFY_THROWS_EXCEPTION(FileWatch::Error, FileWatch({m_root}, Create::fileEvents, 0.5, handler));
        try {
            FileWatch({m_root}, Create::fileEvents, 0.5, handler);
        } catch (FileWatch::Error error) {
            QCOMPARE(error, FileWatch::Error::notContainUseCFTypes);
        }
        try {
            FileWatch({missing}, Create::useCFTypes, 0.5, handler);
            QFAIL("a watcher of nothing was made");
        } catch (FileWatch::Error error) {
            QCOMPARE(error, FileWatch::Error::startFailed);
        }
        // A missing path beside an existing one is skipped.
        FileWatch watcher({missing, m_root}, Create::useCFTypes, 0.5, handler);
    }

    // Destroying the watcher drops changes that readEvents() already took in but had not
    // delivered, and later writes never arrive, even after a full second.
    void releasingTheWatcherStopsItsEvents()
    {
        auto watcher = watch(Create::useCFTypes | Create::fileEvents);
        write(m_root + QStringLiteral("/pending"));
        watcher->readEvents();
        watcher.reset();
        write(m_root + QStringLiteral("/later"));
        m_clock->advance(1.0);
        QVERIFY(m_seen.isEmpty());
    }

    // Pins the raw values of a few flags, and checks that contains() looks for a bit in the set
    // rather than comparing whole sets.
    void theFlagValues()
    {
        QCOMPARE(Flag::itemCreated.rawValue, 0x100u);
        QCOMPARE(Flag::itemIsLastHardlink.rawValue, 0x200000u);
        QCOMPARE(Create::markSelf.rawValue, 0x20u);
        QVERIFY((Flag::itemIsDir | Flag::itemCreated).contains(Flag::itemCreated));
        QVERIFY(!Flag::itemIsDir.contains(Flag::itemCreated));
    }
};

QUILLSPAN_TEST_MAIN(TestFileWatch)
#include "tst_FileWatch.moc"
