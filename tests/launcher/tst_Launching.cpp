// The launch rules as plain functions over fixture bundles: the printed line, the bundle test and where an
// application of the layout is opened from.

#include "AppBundleFixture.h"
#include "FakeWorkspace.h"
#include "TestMain.h"

#include "launcher/Launching.h"
#include "model/ApplicationDiscovery.h"
#include "platform/Bookmark.h"

#include <QDir>
#include <QFile>

using namespace quill;

namespace {

// Every fixture bundle of these tests is written under the isolated directory's "bundles" folder,
// so data rows can name paths there directly.
QString bundlesDirectory()
{
    return test::isolatedDirectory() + QStringLiteral("/bundles");
}

// Writes a bundle whose executable is "run" and returns the path writeTo gives; the extension
// defaults to "app".
QString writeBundle(const QString& name, const QString& identifier, const QString& extension = QStringLiteral("app"))
{
    test::AppBundleFixture bundle;
    bundle.fileName = name;
    bundle.extension = extension;
    bundle.bundleIdentifier = identifier;
    bundle.executable = QStringLiteral("run");
    return bundle.writeTo(bundlesDirectory());
}

} // namespace

class tst_Launching : public QObject {
    Q_OBJECT

private slots:
    void launchLine_data()
    {
        QTest::addColumn<QString>("bundleID");
        // Dates are seconds from 2001-01-01 00:00:00 UTC, as the first row, with 0.0, prints.
        QTest::addColumn<double>("date");
        QTest::addColumn<int>("bookmarkSize");
        QTest::addColumn<QString>("line");
        QTest::newRow("reference date")
            << "com.example.mail" << 0.0 << 0
            << "Launch app: AppInfo(bundleID: \"com.example.mail\", modificationDate: 2001-01-01 00:00:00 +0000, bookmark: 0 bytes)";
        // The .75 fraction is truncated, so the seconds print as 40.
        QTest::newRow("fraction dropped")
            << "com.example.notes" << 700000000.75 << 412
            << "Launch app: AppInfo(bundleID: \"com.example.notes\", modificationDate: 2023-03-08 20:26:40 +0000, bookmark: 412 bytes)";
        QTest::newRow("distant past")
            << "com.example.imported" << quill::LauchpadItem::AppInfo::distantPast << 0
            << "Launch app: AppInfo(bundleID: \"com.example.imported\", modificationDate: 0001-01-01 00:00:00 +0000, bookmark: 0 bytes)";
        // The last Julian day is followed directly by the first Gregorian one.
        QTest::newRow("last day before the calendar reform")
            << "com.example.old" << -13197600000.0 - 86400.0 << 0
            << "Launch app: AppInfo(bundleID: \"com.example.old\", modificationDate: 1582-10-04 00:00:00 +0000, bookmark: 0 bytes)";
        QTest::newRow("first day of the calendar reform")
            << "com.example.old" << -13197600000.0 << 0
            << "Launch app: AppInfo(bundleID: \"com.example.old\", modificationDate: 1582-10-15 00:00:00 +0000, bookmark: 0 bytes)";
        // The quote and backslash are escaped with a backslash and "%1" is printed as it is; 1e9 s
        // after the reference prints 2032-09-09 01:46:40.
        QTest::newRow("quotes escaped, placeholders left alone")
            << "a\"b\\%1" << 1e9 << 3
            << "Launch app: AppInfo(bundleID: \"a\\\"b\\\\%1\", modificationDate: 2032-09-09 01:46:40 +0000, bookmark: 3 bytes)";
    }
    void launchLine()
    {
        QFETCH(QString, bundleID);
        QFETCH(double, date);
        QFETCH(int, bookmarkSize);
        // Only the bookmark's byte count reaches the line, so its contents are filler 'x' bytes.
        QTEST(quill::launchLine({bundleID, date, QByteArray(bookmarkSize, 'x')}), "line");
    }

    void verifyAppBundle_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("bundleID");
        QTest::addColumn<bool>("verified");
        const QString dir = bundlesDirectory();
        // Bundles are written while the table is built; the rows naming Mail.app rely on this row
        // having written it first.
        QTest::newRow("the bundle") << writeBundle("Mail", "com.example.mail") << "com.example.mail" << true;
        QTest::newRow("extension in other letter case")
            << writeBundle("Notes", "com.example.notes", "App") << "com.example.notes" << true;
        // The extension is compared without case (row "App") but the identifier with case.
        QTest::newRow("identifier differs in case") << dir + "/Mail.app" << "com.example.Mail" << false;
        QTest::newRow("other identifier") << dir + "/Mail.app" << "com.example.notes" << false;
        QTest::newRow("not an application folder")
            << writeBundle("Reader", "com.example.reader", "txt") << "com.example.reader" << false;
        QTest::newRow("missing") << dir + "/Gone.app" << "com.example.gone" << false;
        QTest::newRow("empty path") << QString() << "com.example.mail" << false;
        // Opening for writing creates an empty file with the bundle extension, which must not pass
        // as a bundle.
        QFile plain(dir + "/PLAIN.APP");
        plain.open(QIODevice::WriteOnly);
        QTest::newRow("plain file called APP") << dir + "/PLAIN.APP" << "com.example.plain" << false;
        // A folder that has the extension but holds no bundle contents.
        QDir().mkpath(dir + "/Bare.app");
        QTest::newRow("folder without bundle") << dir + "/Bare.app" << "com.example.bare" << false;
        // The "." and ".." parts are resolved, so this still names Mail.app.
        QTest::newRow("path with dots") << dir + "/../bundles/./Mail.app" << "com.example.mail" << true;
    }
    void verifyAppBundle()
    {
        QFETCH(QString, path);
        QFETCH(QString, bundleID);
        QTEST(quill::verifyAppBundle(path, bundleID), "verified");
    }

    void applicationLocation_data()
    {
        QTest::addColumn<QString>("bookmarkTarget"); // "": no bookmark, "damaged": bytes that are no bookmark
        QTest::addColumn<bool>("installed");         // the workspace knows the identifier
        QTest::addColumn<QString>("expected");       // "" none, "bookmark", "workspace"
        const QString mail = writeBundle("Mail", "com.example.mail");
        const QString other = writeBundle("Other", "com.example.other");
        QTest::newRow("bookmark to the bundle") << mail << true << "bookmark";
        // A bookmark to a bundle with another identifier is not used; the workspace's lookup by
        // identifier gives the path.
        QTest::newRow("bookmark to another bundle: the identifier wins") << other << true << "workspace";
        QTest::newRow("bookmark to another bundle, not installed") << other << false << "";
        QTest::newRow("damaged bookmark") << "damaged" << true << "workspace";
        QTest::newRow("no bookmark, not installed") << "" << false << "";
    }
    void applicationLocation()
    {
        QFETCH(QString, bookmarkTarget);
        QFETCH(bool, installed);
        QFETCH(QString, expected);
        test::FakeWorkspace workspace;
        const QString installedPath = test::systemRoot() + "/Applications/Mail.app";
        // The fake workspace knows only com.example.mail, and only when the row says installed.
        workspace.locate = [&](const QString& id) {
            return installed && id == "com.example.mail" ? installedPath : QString();
        };
        LauchpadItem::AppInfo app{"com.example.mail", 0, {}};
        if (bookmarkTarget == "damaged")
            app.bookmark = QByteArray("not a bookmark");
        else if (!bookmarkTarget.isEmpty())
            app.bookmark = Bookmark::create(bookmarkTarget).value();
        const auto location = quill::applicationLocation(app, workspace);
        if (expected.isEmpty())
            QCOMPARE(location, std::nullopt);
        else
            QCOMPARE(location, expected == "bookmark" ? std::optional(bookmarkTarget) : std::optional(installedPath));
    }

    // A bookmark's verification is remembered until a scan reports its bundle changed: a bundle that now reports
    // another identifier no longer counts as the application's.
    void verificationHoldsUntilAScanReportsTheBundle()
    {
        const QString folder = test::isolatedDirectory() + QStringLiteral("/scanned");
        test::AppBundleFixture bundle;
        bundle.fileName = QStringLiteral("Paint");
        bundle.bundleIdentifier = QStringLiteral("com.example.paint");
        const QString path = bundle.writeTo(folder);
        DiscoveryOptions options;
        options.roots = {folder};
        DiscoveryCache cache;
        // The first scan fills the cache, so the later scan can compare against it and report
        // changes.
        discoverInstalledApps(options, &cache);
        test::FakeWorkspace workspace;
        const LauchpadItem::AppInfo app{"com.example.paint", 0, Bookmark::create(path).value()};
        QCOMPARE(quill::applicationLocation(app, workspace), std::optional(path));

        bundle.bundleIdentifier = QStringLiteral("com.example.sketch");
        QCOMPARE(bundle.writeTo(folder), path);
        // Rewriting the same path with another identifier changes nothing yet: the earlier
        // verification is still remembered.
        QCOMPARE(quill::applicationLocation(app, workspace), std::optional(path));
        // The scan reports both the old and the new identifier as changed.
        QCOMPARE(discoverInstalledApps(options, &cache).changedBundleIDs,
                 QStringList({"com.example.paint", "com.example.sketch"}));
        // Once the scan has reported the bundle, its verification is dropped, and the bundle now
        // reports com.example.sketch, so no location is given.
        QCOMPARE(quill::applicationLocation(app, workspace), std::nullopt);
    }
};

QUILLSPAN_TEST_MAIN(tst_Launching)
#include "tst_Launching.moc"
