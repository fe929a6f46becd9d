/*
 * Tests the scan of installed application bundles. Each case writes bundles with AppBundleFixture
 * into a private tree of three Applications roots, runs discoverInstalledApps over them and checks
 * the DiscoveredApps it returns: which copy wins for an identifier, which entries count as
 * applications, how names fall back and are localized, and which folders or bundles are reported
 * unread. Cases that pass a DiscoveryCache check how many bundles a later scan reads again through
 * bundlesRead, which identifiers it reports as changed, and that its result matches a scan made
 * without a cache. The helpers turn a scan into sorted lists so results compare independently of
 * scan order.
 */
#include "AppBundleFixture.h"
#include "TestMain.h"

#include "model/ApplicationDiscovery.h"
#include "platform/Bookmark.h"
#include "platform/Bundle.h"
#include "platform/FileStamp.h"
#include "platform/NativePath.h"
#include "platform/NotificationCenter.h"
#include "platform/PropertyList.h"

#include <QDir>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <filesystem>

#include <unistd.h>

using namespace quill;
using quill::test::AppBundleFixture;

namespace {

// Every fixture gets kOlder unless a test passes another date; kNewer lies 3600 seconds later, so
// the date cases differ by exactly one hour.
const QDateTime kOlder = QDateTime(QDate(2024, 3, 1), QTime(12, 0), Qt::UTC);
const QDateTime kNewer = kOlder.addSecs(3600);

// Three Applications folders in a temporary folder of their own.
struct Roots {
    // The XXXXXX template gives each Roots a unique folder under the isolated directory, and
    // QTemporaryDir removes it when the Roots goes out of scope, so one case never sees another's
    // bundles.
    QTemporaryDir dir{test::isolatedDirectory() + QStringLiteral("/scan-XXXXXX")};
    // These three accessors only build paths and nothing in Roots creates the folders, so a root
    // no test writes into stays missing, which missingRootsAreEmptyButUnlistableOnesAreUnread
    // relies on.
    QString applications() const { return dir.path() + QStringLiteral("/root/Applications"); }
    QString user() const { return dir.path() + QStringLiteral("/home/Applications"); }
    QString system() const { return dir.path() + QStringLiteral("/root/System/Applications"); }

    // The roots are given in the order applications, user, system; newestCopyPerIdentifierWins
    // expects a tie on dates to go to the earliest root in this order. English is the only
    // preferred language unless a caller passes its own list.
    DiscoveryOptions options(const QStringList& languages = {QStringLiteral("en")}) const
    {
        DiscoveryOptions options;
        options.roots = {applications(), user(), system()};
        options.preferredLanguages = languages;
        // whichEntriesCountAsApplications writes a bundle under each of these two identifiers and
        // expects neither in the scan.
        options.excludedBundleIDs = {QStringLiteral("com.zentrova.Quillspan"), QStringLiteral("com.apple.apps.launcher")};
        return options;
    }
};

// Ends the whole run with qFatal instead of returning an empty path, so every caller can use the
// returned path without checking it.
QString write(const AppBundleFixture& fixture, const QString& folder)
{
    const QString path = fixture.writeTo(folder);
    if (path.isEmpty())
        qFatal("could not write the bundle %s", qPrintable(fixture.fileName));
    return path;
}

// The bundle name is set to the file name, so a fixture's name equals its file name unless a test
// clears or overrides bundleName; the date defaults to kOlder.
AppBundleFixture app(const QString& fileName, const QString& bundleID, const QDateTime& date = kOlder)
{
    AppBundleFixture fixture;
    fixture.fileName = fileName;
    fixture.bundleIdentifier = bundleID;
    fixture.bundleName = fileName;
    fixture.modificationDate = date;
    return fixture;
}

// Returns the first app with that identifier, or null when there is none; the pointer points into
// scan.apps, so it is valid only while that scan lives unchanged.
const DiscoveredApp* find(const DiscoveredApps& scan, const QString& bundleID)
{
    for (const DiscoveredApp& app : scan.apps) {
        if (app.bundleID == bundleID)
            return &app;
    }
    return nullptr;
}

// Sorting makes the comparison independent of the order in which the roots and folders were
// walked.
QStringList sortedIDs(const DiscoveredApps& scan)
{
    QStringList ids;
    for (const DiscoveredApp& app : scan.apps)
        ids << app.bundleID;
    ids.sort();
    return ids;
}

// Every field of every application found, in the order of the identifiers.
QStringList described(const DiscoveredApps& scan)
{
    // Each app becomes one line of its identifier, name, url, date to six decimals and bookmark in
    // hex, joined by '|'; since every line starts with the identifier, sorting the lines lets a
    // cached scan and a full scan compare equal field by field whatever their listing order.
    QStringList lines;
    for (const DiscoveredApp& app : scan.apps)
        lines << QStringList{app.bundleID, app.name, app.url, QString::number(app.modificationDate, 'f', 6),
                             QString::fromLatin1(app.bookmark.toHex())}
                     .join(QLatin1Char('|'));
    lines.sort();
    return lines;
}

} // namespace

// Each private slot is one Qt Test case; a slot ending in _data supplies the rows of the slot with
// the same name, which reads them with QFETCH.
class TestApplicationDiscovery : public QObject {
    Q_OBJECT

private slots:
    void newestCopyPerIdentifierWins_data()
    {
        QTest::addColumn<QDateTime>("applicationsDate");
        QTest::addColumn<QDateTime>("systemDate");
        QTest::addColumn<bool>("userCopy");
        QTest::addColumn<QString>("expectedFolder");
        // With equal dates the copy in the applications root, first in the options' order, is
        // kept.
        QTest::newRow("equal dates: the first root") << kOlder << kOlder << false << "applications";
        QTest::newRow("later date in the system folder") << kOlder << kNewer << false << "system";
        QTest::newRow("earlier date in the system folder") << kNewer << kOlder << false << "applications";
        // A third copy in the user root, with the same date, sits between the two in root order
        // and must not displace the first.
        QTest::newRow("equal dates, user copy between") << kOlder << kOlder << true << "applications";
    }
    void newestCopyPerIdentifierWins()
    {
        QFETCH(QDateTime, applicationsDate);
        QFETCH(QDateTime, systemDate);
        QFETCH(bool, userCopy);
        QFETCH(QString, expectedFolder);
        // The same identifier is written into the applications and system roots with the row's
        // dates, and optionally into the user root with kOlder.
        Roots roots;
        const QString inApplications = write(app("Notes", "com.example.notes", applicationsDate), roots.applications());
        const QString inSystem = write(app("Notes", "com.example.notes", systemDate), roots.system());
        if (userCopy)
            write(app("Notes", "com.example.notes", kOlder), roots.user());

        const DiscoveredApps scan = discoverInstalledApps(roots.options());
        // However many copies exist, the scan lists one app per identifier.
        QCOMPARE(scan.apps.size(), std::size_t(1));
        QCOMPARE(scan.apps.front().url, expectedFolder == "system" ? inSystem : inApplications);
        // The date is stored as seconds since the epoch minus referenceDateSince1970, so it counts
        // from AppInfo's reference date rather than from the epoch.
        QCOMPARE(scan.apps.front().modificationDate,
                 double((expectedFolder == "system" ? systemDate : applicationsDate).toSecsSinceEpoch()) -
                     LauchpadItem::AppInfo::referenceDateSince1970);
        QVERIFY(scan.unreadFolders.isEmpty());
    }

    void whichEntriesCountAsApplications()
    {
        Roots roots;
        // The test expects the upper-case extension to still count, so matching the .app extension
        // ignores case.
        write(app("Upper", "com.example.upper"), roots.applications()); // extension changed below
        QVERIFY(QDir().rename(roots.applications() + "/Upper.app", roots.applications() + "/Upper.APP"));
        // A bundle three folders below the root is expected in the scan, so plain subfolders are
        // walked to any depth.
        write(app("Deep", "com.example.deep"), roots.applications() + "/Utilities/More/Even More");
        write(app("User", "com.example.user"), roots.user());
        const QString outer = write(app("Outer", "com.example.outer"), roots.system());
        // Inner sits inside Outer's Contents and is not expected: the scan does not look into a
        // bundle it has found.
        write(app("Inner", "com.example.inner"), outer + "/Contents/Applications");
        // The dotted bundle, the bundle inside a dot folder and the one under a .framework folder
        // are all absent from the expected list.
        write(app(".Dotted", "com.example.dotted"), roots.applications());
        write(app("InHidden", "com.example.inhidden"), roots.applications() + "/.hidden");
        write(app("InFramework", "com.example.inframework"), roots.applications() + "/Kit.framework/Versions");
        // A readable Info.plist without an identifier is neither listed nor reported as an unread
        // bundle.
        AppBundleFixture noIdentifier = app("NoID", QString());
        write(noIdentifier, roots.applications());
        // An .app folder with nothing in it is the one entry expected in unreadBundles.
        QDir().mkpath(roots.applications() + "/Empty.app");
        // A plain file named like a bundle is expected nowhere: not listed, not unread.
        QFile plainFile(roots.applications() + "/Readme.app");
        QVERIFY(plainFile.open(QIODevice::WriteOnly));
        plainFile.close();
        write(app("Self", "com.zentrova.Quillspan"), roots.applications());
        write(app("Launcher", "com.apple.apps.launcher"), roots.system());

        const DiscoveredApps scan = discoverInstalledApps(roots.options());
        QCOMPARE(sortedIDs(scan), QStringList({"com.example.deep", "com.example.outer", "com.example.upper",
                                               "com.example.user"}));
        QCOMPARE(find(scan, "com.example.upper")->name, QString("Upper"));
        QVERIFY(scan.unreadFolders.isEmpty());
        // A bundle folder without a readable Info.plist is unread; a readable one without an identifier is read.
        QCOMPARE(scan.unreadBundles, QStringList({roots.applications() + "/Empty.app"}));
    }

    void displayNameFallsBackToBundleNameThenFileName_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("displayName");
        QTest::addColumn<QString>("bundleName");
        QTest::addColumn<QString>("localized");
        QTest::addColumn<bool>("binary");
        QTest::addColumn<QString>("expected");
        // The display name wins over the bundle name when both are text.
        QTest::newRow("display name") << "Cal" << "Calendar" << "Cal" << "" << false << "Calendar";
        // The binary Info.plist rows check that the same lookup works whichever plist format the
        // fixture writes.
        QTest::newRow("display name, binary plist") << "Cal" << "Calendar" << "Cal" << "" << true << "Calendar";
        QTest::newRow("bundle name only") << "Cal" << "" << "Calendar Pro" << "" << false << "Calendar Pro";
        // With both names empty the file name is used, and the dot inside My.Tool survives; only
        // the .app extension is dropped.
        QTest::newRow("neither: file name") << "My.Tool" << "" << "" << "" << false << "My.Tool";
        // The localized row is written under zh-Hans while the scan prefers zh-Hans-CN, so a
        // preferred language with a region is expected to match a localization without one.
        QTest::newRow("localized display name") << "Maps" << "Maps" << "Maps" << "地图" << false << "地图";
        QTest::newRow("localized display name, binary") << "Maps" << "" << "Maps" << "地图" << true << "地图";
    }
    void displayNameFallsBackToBundleNameThenFileName()
    {
        QFETCH(QString, fileName);
        QFETCH(QString, displayName);
        QFETCH(QString, bundleName);
        QFETCH(QString, localized);
        QFETCH(bool, binary);
        QFETCH(QString, expected);
        Roots roots;
        AppBundleFixture fixture = app(fileName, "com.example.named");
        fixture.displayName = displayName;
        fixture.bundleName = bundleName;
        fixture.binaryInfoPlist = binary;
        if (!localized.isEmpty())
            fixture.localizedDisplayNames.insert("zh-Hans", localized);
        write(fixture, roots.applications());

        // Rows without a localized name have only the zh-Hans-CN preference unmatched, so they
        // fall back to the Info.plist names.
        const DiscoveredApps scan = discoverInstalledApps(roots.options({"zh-Hans-CN", "en"}));
        QCOMPARE(scan.apps.size(), std::size_t(1));
        QCOMPARE(scan.apps.front().name, expected);
    }

    // Each localization may lack a strings file or a key: the next preferred one, then the development region's,
    // then Info.plist's own value is taken.
    void localizedNamesFallThroughThePreferredLocalizations_data()
    {
        QTest::addColumn<QVariantMap>("strings"); // localization folder -> InfoPlist.strings text; null: no file
        QTest::addColumn<QVariant>("developmentRegion");
        QTest::addColumn<QString>("expected");
        // An empty byte array means a .lproj folder with no strings file: the loop below creates
        // the folder but skips the file when the value is empty.
        const QVariant noFile = QVariant(QByteArray());
        const QByteArray maps = "CFBundleDisplayName = \"Maps\";";
        // Preferred are fr-FR then de; fr has only an empty folder, so the search moves on to de
        // and takes Karten.
        QTest::newRow("first preferred has no strings file")
            << QVariantMap{{"fr", noFile}, {"de", QByteArray("CFBundleDisplayName = \"Karten\";")}, {"en", maps}}
            << QVariant() << "Karten";
        // fr has a strings file but no CFBundleDisplayName in it, and its CFBundleName is not
        // taken as the display name; de does not exist, so the en file's Maps is expected.
        QTest::newRow("first preferred lacks the key")
            << QVariantMap{{"fr", QByteArray("CFBundleName = \"Cartes\";")}, {"en", maps}} << QVariant() << "Maps";
        // With neither fr nor de giving a name, the development region ja is used before en.
        QTest::newRow("development region")
            << QVariantMap{{"fr", noFile}, {"ja", QByteArray("CFBundleDisplayName = \"地図\";")}, {"en", maps}}
            << QVariant("ja") << "地図";
        // A development region of 42 is ignored because it is not text, and the en strings file
        // still gives Maps.
        QTest::newRow("development region that is not text")
            << QVariantMap{{"fr", noFile}, {"en", maps}} << QVariant(42) << "Maps";
        // The fr strings file is written as an XML property list whose display name is the integer
        // 5; that value is skipped and en gives Maps.
        QTest::newRow("value that is not text")
            << QVariantMap{{"fr", PropertyList::toXml(QVariantMap{{"CFBundleDisplayName", 5}})}, {"en", maps}}
            << QVariant() << "Maps";
        // With no strings file anywhere, the Info.plist display name Own is used.
        QTest::newRow("nothing localized: Info.plist's own") << QVariantMap{{"fr", noFile}} << QVariant() << "Own";
    }
    void localizedNamesFallThroughThePreferredLocalizations()
    {
        QFETCH(QVariantMap, strings);
        QFETCH(QVariant, developmentRegion);
        QFETCH(QString, expected);
        Roots roots;
        AppBundleFixture fixture = app("Plain", "com.example.localized");
        fixture.displayName = "Own";
        if (developmentRegion.isValid())
            fixture.extraInfo.insert("CFBundleDevelopmentRegion", developmentRegion);
        const QString path = write(fixture, roots.applications());
        // Each row key becomes Contents/Resources/<key>.lproj inside the written bundle.
        for (auto it = strings.begin(); it != strings.end(); ++it) {
            const QString folder = path + "/Contents/Resources/" + it.key() + ".lproj";
            QVERIFY(QDir().mkpath(folder));
            if (!it.value().toByteArray().isEmpty()) {
                QFile file(folder + "/InfoPlist.strings");
                QVERIFY(file.open(QIODevice::WriteOnly));
                file.write(it.value().toByteArray());
            }
        }
        // No row writes an fr-FR folder, so the first preferred language can only match through
        // fr.
        const DiscoveredApps scan = discoverInstalledApps(roots.options({"fr-FR", "de"}));
        QCOMPARE(scan.apps.size(), std::size_t(1));
        QCOMPARE(scan.apps.front().name, expected);
    }

    // Only text counts as a value: a number or a boolean is no identifier and no name.
    void infoValuesCountOnlyAsText_data()
    {
        QTest::addColumn<QVariantMap>("info");
        QTest::addColumn<QString>("name"); // empty: not listed
        // Each row's map goes into extraInfo; an empty expected name means the bundle must not be
        // listed at all.
        QTest::newRow("integer identifier") << QVariantMap{{"CFBundleIdentifier", 42}} << "";
        QTest::newRow("boolean identifier") << QVariantMap{{"CFBundleIdentifier", true}} << "";
        QTest::newRow("array identifier") << QVariantMap{{"CFBundleIdentifier", QVariantList{"com.a"}}} << "";
        // A non-text display name falls back to the text bundle name.
        QTest::newRow("integer display name")
            << QVariantMap{{"CFBundleDisplayName", 7}, {"CFBundleName", "Seven"}} << "Seven";
        // When both names are booleans, the name falls back to the file name Plain.
        QTest::newRow("boolean names") << QVariantMap{{"CFBundleDisplayName", true}, {"CFBundleName", false}}
                                       << "Plain";
    }
    void infoValuesCountOnlyAsText()
    {
        QFETCH(QVariantMap, info);
        QFETCH(QString, name);
        Roots roots;
        AppBundleFixture fixture = app("Plain", "com.example.plain");
        // Clearing bundleName keeps the fixture from supplying a text name, so only extraInfo's
        // values or the file name can name the app.
        fixture.bundleName.clear();
        // The rows whose identifier is not text expect no app, so extraInfo's CFBundleIdentifier
        // must take the place of the fixture's own text identifier.
        fixture.extraInfo = info;
        write(fixture, roots.applications());
        const DiscoveredApps scan = discoverInstalledApps(roots.options());
        if (name.isEmpty()) {
            QCOMPARE(scan.apps.size(), std::size_t(0));
        } else {
            QCOMPARE(scan.apps.size(), std::size_t(1));
            QCOMPARE(scan.apps.front().name, name);
        }
    }

    void emptyNamesCountAsMissing()
    {
        Roots roots;
        AppBundleFixture fixture = app("Plain", "com.example.plain");
        fixture.bundleName.clear();
        // Empty strings are treated as missing, so the scan ends at the file name.
        fixture.extraInfo = {{"CFBundleDisplayName", ""}, {"CFBundleName", ""}};
        write(fixture, roots.applications());
        const DiscoveredApps scan = discoverInstalledApps(roots.options());
        QCOMPARE(scan.apps.size(), std::size_t(1));
        QCOMPARE(scan.apps.front().name, QString("Plain"));
    }

    void recordsDateBookmarkAndItem()
    {
        Roots roots;
        // The date is 250 milliseconds past kOlder, to check that fractions of a second survive.
        const QDateTime fractional = QDateTime::fromMSecsSinceEpoch(kOlder.toMSecsSinceEpoch() + 250, Qt::UTC);
        const QString path = write(app("Notes", "com.example.notes", fractional), roots.user());
        const DiscoveredApps scan = discoverInstalledApps(roots.options());
        QCOMPARE(scan.apps.size(), std::size_t(1));
        const DiscoveredApp& found = scan.apps.front();
        // The expected value divides milliseconds by 1000, so the .25 second stays in the stored
        // date rather than being truncated to whole seconds.
        QCOMPARE(found.modificationDate,
                 double(fractional.toMSecsSinceEpoch()) / 1000.0 - LauchpadItem::AppInfo::referenceDateSince1970);
        // The bookmark recorded by the scan must resolve back to the same bundle path and not be
        // stale.
        const auto resolved = Bookmark::resolve(found.bookmark);
        QVERIFY(resolved);
        QCOMPARE(resolved->path, path);
        QVERIFY(!resolved->isStale);

        // toItem takes the identifier as the item id, the name as its title, and copies the
        // identifier, date and bookmark into its AppInfo.
        const LauchpadItem item = found.toItem();
        QCOMPARE(item.id(), QString("com.example.notes"));
        QCOMPARE(item.title(), std::optional<QString>("Notes"));
        QVERIFY(item.appInfo());
        QCOMPARE(*item.appInfo(), (LauchpadItem::AppInfo{"com.example.notes", found.modificationDate, found.bookmark}));
    }

    // A bundle whose file name is not valid UTF-8 (unpacked from another system's archive) is found under its own
    // bytes: its bookmark leads back to it, its localized name is read, and its file name is shown with U+FFFD.
    void aFileNameThatIsNotUtf8IsKept()
    {
        Roots roots;
        AppBundleFixture fixture = app("Cafe", "com.example.cafe");
        fixture.bundleName.clear();
        fixture.localizedDisplayNames.insert(QStringLiteral("de"), QStringLiteral("Kaffee"));
        // renameToBytes gives the new path as an optional, empty when the rename fails.
        const auto path = test::renameToBytes(write(fixture, roots.applications()), "Caf\xe9.app");
        QVERIFY(path);
        // QTemporaryDir removes by Qt's idea of the names, which cannot reach this one.
        const auto removeBundle =
            qScopeGuard([&] { std::filesystem::remove_all(NativePath::encode(*path).toStdString()); });

        const DiscoveredApps english = discoverInstalledApps(roots.options());
        const DiscoveredApp* found = find(english, QStringLiteral("com.example.cafe"));
        QVERIFY(found);
        // The url must equal the path renameToBytes returned, not a path re-encoded from the
        // replacement character.
        QCOMPARE(found->url, *path);
        QCOMPARE(found->name, QStringLiteral("Caf\uFFFD"));
        const auto resolved = Bookmark::resolve(found->bookmark);
        QVERIFY(resolved);
        // Comparing the encoded bytes checks that the bookmark leads to the very same name on
        // disk, not just one that displays alike.
        QCOMPARE(NativePath::encode(resolved->path), NativePath::encode(*path));
        // A second scan preferring German reads the de strings file inside the renamed bundle.
        const DiscoveredApps german = discoverInstalledApps(roots.options({QStringLiteral("de")}));
        QCOMPARE(find(german, QStringLiteral("com.example.cafe"))->name, QStringLiteral("Kaffee"));
    }

    void missingRootsAreEmptyButUnlistableOnesAreUnread()
    {
        Roots roots;
        // Only the system root holds a bundle; the user root is never created.
        write(app("Notes", "com.example.notes"), roots.system());
        // The user's folder is missing altogether; in its place under the system root lies a plain file, which
        // exists but cannot be listed.
        QDir().mkpath(roots.dir.path() + "/root");
        QFile blocker(roots.applications());
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();

        const DiscoveredApps scan = discoverInstalledApps(roots.options());
        QCOMPARE(sortedIDs(scan), QStringList({"com.example.notes"}));
        // A missing root is not reported; the root that exists but cannot be listed is the only
        // unread folder.
        QCOMPARE(scan.unreadFolders, QStringList({roots.applications()}));
    }

    void unreadableSubfolderIsReported()
    {
        // Root can list a folder with no permissions, so the case could not show an unread folder
        // there.
        if (::geteuid() == 0)
            QSKIP("permissions do not stop the superuser from listing a folder");
        Roots roots;
        write(app("Notes", "com.example.notes"), roots.applications());
        write(app("Locked", "com.example.locked"), roots.applications() + "/Locked");
        // Removing every permission makes the Locked folder unlistable.
        QVERIFY(QFile::setPermissions(roots.applications() + "/Locked", QFileDevice::Permissions()));
        const DiscoveredApps scan = discoverInstalledApps(roots.options());
        // Permissions are restored before any check, so QTemporaryDir can still delete the tree
        // when a QCOMPARE fails and returns early.
        QFile::setPermissions(roots.applications() + "/Locked",
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QCOMPARE(sortedIDs(scan), QStringList({"com.example.notes"}));
        // Only the locked subfolder is reported; the root around it is read, and Notes beside it
        // is found.
        QCOMPARE(scan.unreadFolders, QStringList({roots.applications() + "/Locked"}));
    }

    // A scan over a cache reads again only the bundles where a file it read changed, reports their identifiers,
    // and gives what a full scan gives.
    void cachedScanReadsOnlyChangedBundles_data()
    {
        // read is the number of bundles the second scan reads beyond the first scan's two; changed
        // is the expected changedBundleIDs.
        QTest::addColumn<QString>("change");
        QTest::addColumn<int>("read");
        QTest::addColumn<QStringList>("changed");
        const QString notes = QStringLiteral("com.example.notes");
        QTest::newRow("nothing") << "nothing" << 0 << QStringList();
        QTest::newRow("Info.plist rewritten") << "info" << 1 << QStringList{notes};
        QTest::newRow("strings file edited in place") << "strings" << 1 << QStringList{notes};
        // The scan prefers fr then en, so editing the de strings file touches nothing the scan
        // read and triggers no read.
        QTest::newRow("strings file of a language not looked up edited") << "other strings" << 0 << QStringList();
        // Adding an fr.lproj creates a file the first scan did not find, and fr is preferred, so
        // Notes is read again.
        QTest::newRow("a localization added") << "localization" << 1 << QStringList{notes};
        QTest::newRow("bundle folder's time") << "time" << 1 << QStringList{notes};
        // The bundle's content is the same, but it now lies in a fresh copy of its folder, so it
        // is read again.
        QTest::newRow("the folder holding it replaced by a copy") << "folder" << 1 << QStringList{notes};
        QTest::newRow("a bundle in the next folder rewritten") << "next folder" << 1 << QStringList{"com.example.mail"};
        // A changed identifier reports both the old and the new one.
        QTest::newRow("identifier changed") << "identifier" << 1 << QStringList{notes, "com.example.notes2"};
        // A removed bundle is not read, but its identifier is still reported as changed.
        QTest::newRow("bundle removed") << "removed" << 0 << QStringList{notes};
        QTest::newRow("bundle added") << "added" << 1 << QStringList{"com.example.maps"};
        // A different language list makes every cached name unusable, so both bundles are read
        // again.
        QTest::newRow("other languages read everything anew")
            << "languages" << 2 << QStringList{notes, "com.example.mail"};
    }
    void cachedScanReadsOnlyChangedBundles()
    {
        QFETCH(QString, change);
        QFETCH(int, read);
        QFETCH(QStringList, changed);
        Roots roots;
        AppBundleFixture notes = app("Notes", "com.example.notes");
        // Notes carries en and de localizations, so the strings cases have files to edit.
        notes.localizedDisplayNames = {{"en", "Notes"}, {"de", "Notizen"}};
        const QString path = write(notes, roots.applications());
        AppBundleFixture mail = app("Mail", "com.example.mail");
        write(mail, roots.system());
        DiscoveryOptions options = roots.options({"fr", "en"});
        DiscoveryCache cache;
        const DiscoveredApps first = discoverInstalledApps(options, &cache);
        // A first scan with an empty cache reads both bundles and reports both identifiers as
        // changed.
        QCOMPARE(cache.bundlesRead(), std::size_t(2));
        QCOMPARE(QSet<QString>(first.changedBundleIDs.begin(), first.changedBundleIDs.end()),
                 QSet<QString>({"com.example.notes", "com.example.mail"}));

        const QString strings = path + "/Contents/Resources/en.lproj/InfoPlist.strings";
        if (change == "info") {
            notes.bundleName = "Notebook";
            write(notes, roots.applications());
        } else if (change == "strings") {
            QFile file(strings);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write("CFBundleDisplayName = \"Notebook\";");
        } else if (change == "other strings") {
            QFile file(path + "/Contents/Resources/de.lproj/InfoPlist.strings");
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write("CFBundleDisplayName = \"Notizbuch\";");
        } else if (change == "localization") {
            QVERIFY(QDir().mkpath(path + "/Contents/Resources/fr.lproj"));
            QFile file(path + "/Contents/Resources/fr.lproj/InfoPlist.strings");
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("CFBundleDisplayName = \"Carnet\";");
        } else if (change == "time") {
            QVERIFY(test::setModificationTime(path, kNewer));
        } else if (change == "folder") {
            // The old root is renamed away and a fresh copy is written at the original path.
            QVERIFY(QDir().rename(roots.applications(), roots.applications() + ".old"));
            write(notes, roots.applications());
        } else if (change == "next folder") {
            mail.bundleName = "Letters";
            write(mail, roots.system());
        } else if (change == "identifier") {
            notes.bundleIdentifier = "com.example.notes2";
            write(notes, roots.applications());
        } else if (change == "removed") {
            QVERIFY(QDir(path).removeRecursively());
        } else if (change == "added") {
            write(app("Maps", "com.example.maps"), roots.user());
        } else if (change == "languages") {
            options.preferredLanguages = {"de"};
        }

        QObject observer;
        // posted keeps the bundleIDs of the last InstalledApplicationsDidChange notification; the
        // test expects them to equal the scan's changedBundleIDs.
        QStringList posted;
        NotificationCenter::defaultCenter().addObserver(
            InstalledApplicationsDidChange, nullptr, &observer,
            [&](const Notification& n) { posted = n.userInfo.value("bundleIDs").toStringList(); });
        const DiscoveredApps second = discoverInstalledApps(options, &cache);
        // bundlesRead counts reads over the cache's whole life, so the second scan's reads are
        // whatever it adds to the first scan's two.
        QCOMPARE(cache.bundlesRead(), std::size_t(2 + read));
        QCOMPARE(second.changedBundleIDs, changed);
        QCOMPARE(posted, changed);
        // A full scan without a cache is the reference that the cached result must match field by
        // field.
        QCOMPARE(described(second), described(discoverInstalledApps(options)));
        // The cache holds what the second scan read: a third one reads nothing.
        QVERIFY(discoverInstalledApps(options, &cache).changedBundleIDs.isEmpty());
        QCOMPARE(cache.bundlesRead(), std::size_t(2 + read));
    }

    // A bundle whose Info.plist cannot be read (an update rewriting it in place) is listed as unread and, while
    // its files have just changed, read again at every scan, since a rewrite within the file system's time
    // granularity may leave the file's times and size as they were; its change is reported once it reads again,
    // against what it was before.
    void aJustChangedUnreadBundleIsReadAgainAtEveryScan_data()
    {
        QTest::addColumn<QString>("identifierAfter");
        QTest::newRow("reads again as it was") << "com.example.notes";
        QTest::newRow("reads again as another application") << "com.example.notebook";
    }
    void aJustChangedUnreadBundleIsReadAgainAtEveryScan()
    {
        QFETCH(QString, identifierAfter);
        Roots roots;
        AppBundleFixture notes = app("Notes", "com.example.notes");
        const QString path = write(notes, roots.applications());
        write(app("Mail", "com.example.mail"), roots.system());
        const DiscoveryOptions options = roots.options();
        DiscoveryCache cache;
        discoverInstalledApps(options, &cache);
        QCOMPARE(cache.bundlesRead(), std::size_t(2));

        // Truncating Info.plist to zero bytes in place leaves the bundle folder present but
        // unreadable.
        QFile infoPlist(path + "/Contents/Info.plist");
        QVERIFY(infoPlist.open(QIODevice::ReadWrite) && infoPlist.resize(0));
        infoPlist.close();
        // The count rises by one in each of the two scans (3, then 4), showing the just-changed
        // unread bundle is read again each time rather than taken from the cache.
        for (std::size_t scan = 1; scan <= 2; ++scan) {
            const DiscoveredApps unread = discoverInstalledApps(options, &cache);
            QCOMPARE(cache.bundlesRead(), 2 + scan);
            QCOMPARE(sortedIDs(unread), QStringList({"com.example.mail"}));
            QCOMPARE(unread.unreadBundles, QStringList({path}));
            QVERIFY(unread.changedBundleIDs.isEmpty());
            // An uncached scan reports the same unread bundle, so the cache does not change what
            // counts as unread.
            QCOMPARE(discoverInstalledApps(options).unreadBundles, unread.unreadBundles);
        }

        notes.bundleIdentifier = identifierAfter;
        write(notes, roots.applications());
        const DiscoveredApps again = discoverInstalledApps(options, &cache);
        QVERIFY(again.unreadBundles.isEmpty());
        QCOMPARE(described(again), described(discoverInstalledApps(options)));
        // When the identifier stays the same, removeDuplicates leaves just that one; otherwise the
        // old identifier is reported first and the new one second.
        QStringList changed{"com.example.notes", identifierAfter};
        changed.removeDuplicates();
        QCOMPARE(again.changedBundleIDs, changed);
        QVERIFY(discoverInstalledApps(options, &cache).changedBundleIDs.isEmpty());
        // Five reads: two at first, one in each of the two unread scans, and one when the bundle
        // reads again; the last scan adds none.
        QCOMPARE(cache.bundlesRead(), std::size_t(5));
    }

    // An unread bundle whose files have settled is taken from the cache while they keep their stamps, so a bundle
    // folder that never reads (one left behind with no Info.plist) leaves an unchanged scan unchanged: nothing read,
    // the same result. Once one of its files changes, it is read again.
    void aSettledUnreadBundleIsReadAgainOnlyOnceItChanges_data()
    {
        QTest::addColumn<bool>("emptied");
        QTest::newRow("a bundle folder with no Info.plist") << false;
        QTest::newRow("an emptied Info.plist") << true;
    }
    void aSettledUnreadBundleIsReadAgainOnlyOnceItChanges()
    {
        QFETCH(bool, emptied);
        Roots roots;
        write(app("Mail", "com.example.mail"), roots.system());
        const AppBundleFixture broken = app("Broken", "com.example.broken");
        QString path = roots.applications() + "/Broken.app";
        // An emptied Info.plist leaves a bundle written by the fixture; otherwise only the bare
        // .app folder is made.
        if (emptied) {
            path = write(broken, roots.applications());
            QFile infoPlist(path + "/Contents/Info.plist");
            QVERIFY(infoPlist.open(QIODevice::ReadWrite) && infoPlist.resize(0));
        } else {
            QVERIFY(QDir().mkpath(path));
        }
        // Settled: last changed more than the coarsest file system's time granularity ago.
        const time_t changedAt = FileStamp::currentTime().tv_sec;
        // Waits until the whole-second clock is more than three seconds past the change, for up to
        // ten seconds.
        QTRY_VERIFY_WITH_TIMEOUT(FileStamp::currentTime().tv_sec > changedAt + 3, 10000);

        const DiscoveryOptions options = roots.options();
        DiscoveryCache cache;
        const DiscoveredApps first = discoverInstalledApps(options, &cache);
        QCOMPARE(first.unreadBundles, QStringList({path}));
        // The failed attempt on the broken bundle counts as a read, with Mail making two.
        QCOMPARE(cache.bundlesRead(), std::size_t(2));
        for (int scan = 0; scan < 2; ++scan) {
            const DiscoveredApps again = discoverInstalledApps(options, &cache);
            // The unread bundle is not attempted again while its stamps hold, so the count stays
            // at two.
            QCOMPARE(cache.bundlesRead(), std::size_t(2));
            QCOMPARE(described(again), described(first));
            QCOMPARE(again.unreadBundles, first.unreadBundles);
            QVERIFY(again.changedBundleIDs.isEmpty());
        }

        // Writing the full fixture over the broken path gives it a readable Info.plist and new
        // stamps.
        write(broken, roots.applications());
        const DiscoveredApps repaired = discoverInstalledApps(options, &cache);
        // Only the repaired bundle is read again: one read more than the earlier two.
        QCOMPARE(cache.bundlesRead(), std::size_t(3));
        QVERIFY(repaired.unreadBundles.isEmpty());
        QCOMPARE(repaired.changedBundleIDs, QStringList({"com.example.broken"}));
        QCOMPARE(described(repaired), described(discoverInstalledApps(options)));
    }

    // Two roots that are one folder list its bundles twice: a cached scan after a change still gives what a full
    // scan gives.
    void aFolderListedTwiceScansAsAFullScanDoes()
    {
        Roots roots;
        write(app("Notes", "com.example.notes"), roots.applications());
        DiscoveryOptions options = roots.options();
        // The applications root is added a second time, so its bundles are listed twice.
        options.roots << roots.applications();
        DiscoveryCache cache;
        QCOMPARE(described(discoverInstalledApps(options, &cache)), described(discoverInstalledApps(options)));
        write(app("Maps", "com.example.maps"), roots.user());
        const DiscoveredApps second = discoverInstalledApps(options, &cache);
        QCOMPARE(described(second), described(discoverInstalledApps(options)));
        // Maps, added in the user root, is found, and Notes appears once despite its root being
        // listed twice.
        QCOMPARE(sortedIDs(second), QStringList({"com.example.maps", "com.example.notes"}));
    }

    void mayHaveMissed_data()
    {
        QTest::addColumn<bool>("anyApp");
        QTest::addColumn<QStringList>("unread");
        QTest::addColumn<QStringList>("unreadBundles");
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("expected");
        const QStringList none;
        // A scan with apps and nothing unread can have missed nothing.
        QTest::newRow("complete scan") << true << none << none << "/Applications/A.app" << false;
        // A scan that found no app at all counts as possibly incomplete, whatever the path.
        QTest::newRow("empty scan") << false << none << none << "/Applications/A.app" << true;
        QTest::newRow("below an unread folder")
            << true << QStringList{"/Applications"} << none << "/Applications/X/A.app" << true;
        QTest::newRow("elsewhere") << true << QStringList{"/Applications"} << none << "/System/Applications/A.app"
                                   << false;
        // /ApplicationsOld only shares a name prefix with the unread folder, so it is not counted
        // as lying below it.
        QTest::newRow("name prefix is not a folder")
            << true << QStringList{"/Applications"} << none << "/ApplicationsOld/A.app" << false;
        // An empty path with any unread folder cannot be ruled out, so it counts as possibly
        // missed.
        QTest::newRow("unknown path, some folder unread") << true << QStringList{"/Applications"} << none << "" << true;
        const QStringList bundle{"/Applications/B.app"};
        // An unread bundle counts only for its own path, and an empty path is not put down to an
        // unread bundle.
        QTest::newRow("an unread bundle") << true << none << bundle << "/Applications/B.app" << true;
        QTest::newRow("beside an unread bundle") << true << none << bundle << "/Applications/A.app" << false;
        QTest::newRow("unknown path, only a bundle unread") << true << none << bundle << "" << false;
    }
    void mayHaveMissed()
    {
        QFETCH(bool, anyApp);
        QFETCH(QStringList, unread);
        QFETCH(QStringList, unreadBundles);
        QFETCH(QString, path);
        QFETCH(bool, expected);
        DiscoveredApps scan;
        if (anyApp)
            scan.apps.push_back(DiscoveredApp{"A", "com.example.a", "/Applications/A.app", 0, "bm"});
        scan.unreadFolders = unread;
        scan.unreadBundles = unreadBundles;
        // The scan is built by hand, so mayHaveMissed is tested apart from any file system walk.
        QCOMPARE(scan.mayHaveMissed(path), expected);
    }

    void standardOptionsUseTheSystemRootAndHome()
    {
        const DiscoveryOptions options = DiscoveryOptions::standard();
        // standard() lists the roots in the same order as Roots::options: system Applications,
        // home Applications, then System/Applications.
        QCOMPARE(options.roots, QStringList({test::systemRoot() + "/Applications", QDir::homePath() + "/Applications",
                                             test::systemRoot() + "/System/Applications"}));
        QVERIFY(options.excludedBundleIDs.contains("com.apple.apps.launcher"));
        QVERIFY(options.excludedBundleIDs.contains("com.zentrova.Quillspan"));

        // The bundle goes under test::systemRoot(), the root standard() scans, so the scan finds
        // it there.
        write(app("Notes", "com.example.notes"), test::systemRoot() + "/System/Applications");
        const DiscoveredApps scan = discoverInstalledApps(options);
        QCOMPARE(sortedIDs(scan), QStringList({"com.example.notes"}));
    }

    // Checks the fixture itself: the other cases rely on its Info.plist keys, resources,
    // executable and folder date.
    void fixtureWritesIconAndExecutableScript()
    {
        Roots roots;
        AppBundleFixture fixture = app("Tool", "com.example.tool");
        fixture.iconFile = "AppIcon.png";
        fixture.executable = "tool";
        fixture.category = "public.app-category.utilities";
        const QString path = write(fixture, roots.applications());
        const auto bundle = Bundle::open(path);
        QVERIFY(bundle);
        QCOMPARE(bundle->infoDictionary().value("LSApplicationCategoryType").toString(), fixture.category);
        QVERIFY(!bundle->pathForResource("AppIcon", "png").isEmpty());
        const QFileInfo program(path + "/Contents/MacOS/tool");
        QVERIFY(program.isExecutable());
        // The bundle folder's modification time is the fixture date, which the date cases in this
        // file build on.
        QCOMPARE(QFileInfo(path).lastModified().toUTC(), kOlder);
    }
};

QUILLSPAN_TEST_MAIN(TestApplicationDiscovery)
#include "tst_ApplicationDiscovery.moc"
