/*
 * Checks the bundle walk over root folders against real trees built in a temporary folder. Each
 * case makes its entries with Tree, walks roots A, B and C, and compares the found bundle paths,
 * made relative to the tree, with the expected list. Further cases cover symbolic links, roots
 * that are missing or are plain files, folders that cannot be listed, the per-folder observer
 * callback, and the standard roots built from the system root and the home folder.
 */
#include "TestMain.h"

#include "platform/ApplicationFolders.h"
#include "platform/Paths.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <unistd.h>

using namespace quill;

namespace {

// A folder tree under a temporary folder: "a/b/" makes folders, anything else a file (with its folders).
struct Tree {
    // Made under the test's isolated directory; the XXXXXX pattern gives each Tree its own folder,
    // and QTemporaryDir removes it when the Tree is destroyed.
    QTemporaryDir dir{test::isolatedDirectory() + QStringLiteral("/walk-XXXXXX")};

    QString path(const QString& relative) const { return dir.path() + QLatin1Char('/') + relative; }

    void make(const QStringList& entries) const
    {
        for (const QString& entry : entries) {
            if (entry.endsWith(QLatin1Char('/'))) {
                // mkpath also makes missing parents, so "A/B/z.app/" needs no separate "A/" entry;
                // a failure stops the whole test program.
                if (!QDir().mkpath(path(entry)))
                    qFatal("could not make %s", qPrintable(entry));
                continue;
            }
            // A file entry gets its parent folders first; the mkpath result goes unchecked because
            // the open below fails if they are missing.
            QDir().mkpath(QFileInfo(path(entry)).absolutePath());
            QFile file(path(entry));
            // Opening for writing leaves an empty file, which is enough for the walk to see the
            // name.
            if (!file.open(QIODevice::WriteOnly))
                qFatal("could not write %s", qPrintable(entry));
        }
    }

    // The walk's bundle paths relative to the tree.
    QStringList relative(const QStringList& paths) const
    {
        QStringList result;
        // The order of the walk's list is kept, so the comparisons also check order.
        for (const QString& found : paths)
            result << QDir(dir.path()).relativeFilePath(found);
        return result;
    }
};

} // namespace

class TestApplicationFolders : public QObject {
    Q_OBJECT

private slots:
    void findsBundlesByTheWalkRules_data()
    {
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<QStringList>("expected");
        // Only an exact .app extension counts, in any letter case, so Notes.apps is not reported;
        // the sorted output puts Mixed before Upper.
        QTest::newRow("any letter case of the extension")
            << QStringList{"A/Lower.app/", "A/Upper.APP/", "A/Mixed.aPp/", "A/Notes.apps/"}
            << QStringList{"A/Lower.app", "A/Mixed.aPp", "A/Upper.APP"};
        // Byte order puts upper case first, so within A the order is B, C.app, a, b.app; the walk
        // enters B before going on, which puts A/B/z.app ahead of A/C.app.
        QTest::newRow("byte order of names, depth first")
            << QStringList{"A/b.app/", "A/B/z.app/", "A/a/c.app/", "A/C.app/"}
            << QStringList{"A/B/z.app", "A/C.app", "A/a/c.app", "A/b.app"};
        QTest::newRow("sub-folders at any depth, beyond any small cap")
            << QStringList{"A/1/2/3/4/5/6/7/8/9/10/11/12/13/14/15/16/17/18/19/20/Deep.app/"}
            << QStringList{"A/1/2/3/4/5/6/7/8/9/10/11/12/13/14/15/16/17/18/19/20/Deep.app"};
        // Any name starting with a dot is skipped, folder or bundle, so nothing inside .cache is
        // reached.
        QTest::newRow("hidden entries skipped")
            << QStringList{"A/.Dotted.app/", "A/.cache/In.app/", "A/Seen.app/"} << QStringList{"A/Seen.app"};
        // Each of these extensions, in any case (P.PLUGIN), marks a package that is not entered;
        // only Host.app is itself a bundle and reported.
        QTest::newRow("packages not entered")
            << QStringList{"A/Host.app/Contents/Helpers/Helper.app/", "A/Kit.framework/Versions/K.app/",
                           "A/X.bundle/X.app/", "A/P.PLUGIN/P.app/", "A/E.appex/E.app/", "A/D.kext/D.app/",
                           "A/S.xpc/S.app/"}
            << QStringList{"A/Host.app"};
        // Tools holds Contents/Info.plist but has no package extension, so it is entered and
        // Editor.app inside it is found.
        QTest::newRow("a folder is a package by its name only")
            << QStringList{"A/Tools/Contents/Info.plist", "A/Tools/Editor.app/"} << QStringList{"A/Tools/Editor.app"};
        QTest::newRow("a file named like a bundle is reported")
            << QStringList{"A/Readme.app"} << QStringList{"A/Readme.app"};
        // The roots are walked in the order given to walk, A then B then C, whatever order the
        // entries were made in.
        QTest::newRow("roots in the order given")
            << QStringList{"C/First.app/", "A/Second.app/", "B/Third.app/"}
            << QStringList{"A/Second.app", "B/Third.app", "C/First.app"};
    }
    void findsBundlesByTheWalkRules()
    {
        QFETCH(QStringList, entries);
        QFETCH(QStringList, expected);
        Tree tree;
        tree.make(entries);
        // In most rows B and C do not exist; missing roots must not show up among the unread
        // folders checked below.
        const auto found = ApplicationFolders::walk({tree.path("A"), tree.path("B"), tree.path("C")});
        QCOMPARE(tree.relative(found.bundlePaths), expected);
        QVERIFY(found.unreadFolders.isEmpty());
    }

    void linksToFoldersAreNotFollowed()
    {
        Tree tree;
        tree.make({"Elsewhere/Outside.app/", "Elsewhere/Bundle.app/", "A/"});
        // A link to a folder must not be entered: neither Outside.app nor Bundle.app may be
        // reported through A/Link.
        QVERIFY(QFile::link(tree.path("Elsewhere"), tree.path("A/Link")));
        // A link named like a bundle is reported as the bundle it names, but not entered.
        QVERIFY(QFile::link(tree.path("Elsewhere/Bundle.app"), tree.path("A/Linked.app")));
        const auto found = ApplicationFolders::walk({tree.path("A")});
        QCOMPARE(tree.relative(found.bundlePaths), QStringList{"A/Linked.app"});
    }

    void missingRootsAreSkippedButUnlistableFoldersAreUnread()
    {
        Tree tree;
        tree.make({"File", "B/In.app/", "B/Locked/Hidden.app/"});
        // Permission bits do not stop root, so when running as root the locked folder stays
        // listable and its bundle is found.
        const bool canLock = ::geteuid() != 0;
        if (canLock)
            QVERIFY(QFile::setPermissions(tree.path("B/Locked"), QFileDevice::Permissions()));
        const auto found = ApplicationFolders::walk({tree.path("Missing"), tree.path("File"), tree.path("B")});
        // Permissions are restored before any check so the temporary folder can still be removed
        // if a check fails.
        QFile::setPermissions(tree.path("B/Locked"),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QCOMPARE(tree.relative(found.bundlePaths), canLock ? QStringList{"B/In.app"}
                                                           : QStringList({"B/In.app", "B/Locked/Hidden.app"}));
        // A root that is a plain file is reported as unread, while the missing root is passed over
        // silently.
        QStringList unread{tree.path("File")};
        if (canLock)
            unread << tree.path("B/Locked");
        QCOMPARE(found.unreadFolders, unread);
    }

    void theObserverSeesEveryFolderBeforeItIsListed()
    {
        Tree tree;
        tree.make({"A/Sub/Deeper/", "A/Sub/In.app/Contents/", "A/.hidden/", "A/Kit.framework/"});
        QStringList seen;
        // The trailing slash on A/ is cleaned away before the observer sees it; the missing root
        // is still offered to the observer, but hidden, bundle and package folders are not.
        const auto found = ApplicationFolders::walk({tree.path("A/"), tree.path("Missing")}, [&](const QString& folder) {
            seen << folder;
        });
        QCOMPARE(tree.relative(seen), QStringList({"A", "A/Sub", "A/Sub/Deeper", "Missing"}));
        QCOMPARE(seen.first(), tree.path("A")); // cleaned, like the bundle paths below it
        QCOMPARE(found.bundlePaths, QStringList{tree.path("A/Sub/In.app")});
    }

    void standardRootsUseTheSystemRootAndHome()
    {
        // The expected order is the system Applications folder, then the user's, then
        // System/Applications under the system root.
        QCOMPARE(ApplicationFolders::standardRoots(),
                 QStringList({test::systemRoot() + "/Applications", QDir::homePath() + "/Applications",
                              test::systemRoot() + "/System/Applications"}));
    }
};

QUILLSPAN_TEST_MAIN(TestApplicationFolders)
#include "tst_ApplicationFolders.moc"
