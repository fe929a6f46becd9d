/*
 * Tests how Bundle reads an app bundle's Info.plist and localized InfoPlist.strings from folders
 * made under the test's isolated directory, with makeApp writing the Info.plist in XML or binary
 * property list form. Cases cover reopening a bundle and noticing when its Info.plist changed,
 * files that are broken, missing, hostile or expand too far, choosing a localization from
 * preferred languages, the strings file parser, the main bundle of the build tree, and Bookmark
 * records that follow a file and turn stale or fail when it is replaced, moved or forged.
 */
#include "HostileFiles.h"
#include "TestMain.h"

#include "platform/Bookmark.h"
#include "platform/Bundle.h"
#include "platform/Locale.h"
#include "platform/PropertyList.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QStringEncoder>
#include <QThread>

#include <fcntl.h>
#include <functional>
#include <sys/stat.h>

using namespace quill;

namespace {

// Makes the parent folders first; a failed QVERIFY here only returns from this helper, so the
// caller keeps running.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Every bundle lands in the shared apps folder of the isolated directory, so reusing a name
// overwrites the earlier Info.plist.
QString makeApp(const QString& name, const QVariantMap& info, bool binary)
{
    const QString path = quill::test::isolatedDirectory() + "/apps/" + name + ".app";
    writeFile(path + "/Contents/Info.plist", binary ? PropertyList::toBinary(info) : PropertyList::toXml(info));
    return path;
}

// The bytes FF FE are the little-endian UTF-16 byte order mark, matching the Utf16LE encoder used
// for the text after it.
QByteArray utf16WithBom(const QString& text)
{
    auto encode = QStringEncoder(QStringEncoder::Utf16LE);
    return QByteArray("\xFF\xFE", 2) + QByteArray(encode(text));
}

} // namespace

class TestBundle : public QObject {
    Q_OBJECT

private slots:
    void infoPlistIsReadInXmlAndBinaryForm_data()
    {
        QTest::addColumn<bool>("binary");
        QTest::newRow("xml") << false;
        QTest::newRow("binary") << true;
    }
    void infoPlistIsReadInXmlAndBinaryForm()
    {
        QFETCH(bool, binary);
        // The binary flag picks both the writer and the bundle name, so the two rows never share a
        // bundle.
        const QString path = makeApp(binary ? "Bin" : "Xml",
                                     {{"CFBundleIdentifier", "com.example.notes"},
                                      {"CFBundleName", "Notes"},
                                      {"LSApplicationCategoryType", "public.app-category.productivity"}},
                                     binary);
        const auto bundle = Bundle::open(path);
        QVERIFY(bundle);
        QCOMPARE(bundle->bundleIdentifier(), QString("com.example.notes"));
        QCOMPARE(bundle->infoDictionary().value("CFBundleName").toString(), QString("Notes"));
        // The resource path is Contents/Resources under the bundle even though that folder was
        // never created.
        QCOMPARE(bundle->resourcePath(), path + "/Contents/Resources");
    }

    // A bundle opened again is not read again while its Info.plist is as it was; any change of the file is read,
    // also one that keeps its size and modification time.
    void anInfoPlistIsReadAgainOnceItChanges()
    {
        // The two contents differ only in the name, "Older" or "Newer", of equal length, so a
        // rewrite keeps the file's size.
        const auto info = [](const char* name) {
            return QVariantMap{{"CFBundleIdentifier", "com.example.kept"}, {"CFBundleName", name}};
        };
        const auto modificationTimeOf = [](const QString& file) {
            // Reads the nanosecond modification stamp so it can be put back exactly.
            struct stat status {};
            ::stat(QFile::encodeName(file).constData(), &status);
            return status.st_mtim;
        };
        const auto keepModificationTime = [](const QString& file, const struct timespec& time) {
            // utimensat takes the access time then the modification time; both are set to the
            // saved stamp.
            const struct timespec times[2] = {time, time};
            QVERIFY(::utimensat(AT_FDCWD, QFile::encodeName(file).constData(), times, 0) == 0);
        };
        struct Change {
            const char* name;
            std::function<void(const QString& file)> make; // after it the name is "Newer"
        };
        // Size and time alone cannot reveal the second and third changes: both keep the stamp, and
        // the third also puts a new file in place through a rename.
        const std::vector<Change> changes{
            {"rewritten", [&](const QString& file) { writeFile(file, PropertyList::toXml(info("Newer"))); }},
            {"rewritten, same size and time",
             [&](const QString& file) {
                 const auto time = modificationTimeOf(file);
                 writeFile(file, PropertyList::toXml(info("Newer")));
                 keepModificationTime(file, time);
             }},
            {"replaced by a rename, same time",
             [&](const QString& file) {
                 const auto time = modificationTimeOf(file);
                 writeFile(file + ".new", PropertyList::toXml(info("Newer")));
                 keepModificationTime(file + ".new", time);
                 QVERIFY(::rename(QFile::encodeName(file + ".new").constData(), QFile::encodeName(file).constData()) == 0);
             }},
        };
        QStringList paths;
        // One bundle per change, named Kept 0, Kept 1 and so on, each starting with the name
        // Older.
        while (paths.size() < qsizetype(changes.size()))
            paths << makeApp(QStringLiteral("Kept %1").arg(paths.size()), info("Older"), false);
        // Only a file that has not changed for a while is kept: one changed within the file system's time
        // granularity could change again with the same stamp.
        QThread::msleep(4100);
        for (int i = 0; i < paths.size(); ++i) {
            // Opened twice so the second open comes while the file is unchanged; both must still
            // give Older.
            QCOMPARE(Bundle::open(paths[i])->infoDictionary().value("CFBundleName").toString(), QString("Older"));
            QCOMPARE(Bundle::open(paths[i])->infoDictionary().value("CFBundleName").toString(), QString("Older"));
            changes[std::size_t(i)].make(paths[i] + "/Contents/Info.plist");
            // Whatever way the file was changed, the next open must see Newer.
            QCOMPARE(Bundle::open(paths[i])->infoDictionary().value("CFBundleName").toString(), QString("Newer"));
        }
        for (const QString& path : paths) {
            // Once the Info.plist is gone, open must fail rather than hand back what was read
            // earlier.
            QFile::remove(path + "/Contents/Info.plist");
            QVERIFY(!Bundle::open(path));
        }
    }

    void unreadableBundlesDoNotOpen()
    {
        // The text stops inside a dict, so it cannot be parsed.
        writeFile(quill::test::isolatedDirectory() + "/bad/Broken.app/Contents/Info.plist", "<plist><dict><key>");
        QVERIFY(!Bundle::open(quill::test::isolatedDirectory() + "/bad/Broken.app"));
        QVERIFY(!Bundle::open(quill::test::isolatedDirectory() + "/bad/Missing.app"));
        QDir().mkpath(quill::test::isolatedDirectory() + "/bad/Empty.app");
        // An empty bundle folder has no Info.plist in either place, so it does not open.
        QVERIFY(!Bundle::open(quill::test::isolatedDirectory() + "/bad/Empty.app"));
        // A flat Info.plist is read only where Contents/Info.plist is no file, never in place of one that is not
        // readable; a file named like a bundle is none.
        const QByteArray flat =
            "<plist><dict><key>CFBundleIdentifier</key><string>com.example.flat</string></dict></plist>";
        writeFile(quill::test::isolatedDirectory() + "/bad/Broken.app/Info.plist", flat);
        // Broken.app now has a valid flat Info.plist, but its unparsable Contents/Info.plist still
        // decides and open fails.
        QVERIFY(!Bundle::open(quill::test::isolatedDirectory() + "/bad/Broken.app"));
        writeFile(quill::test::isolatedDirectory() + "/bad/Flat.app/Info.plist", flat);
        QCOMPARE(Bundle::open(quill::test::isolatedDirectory() + "/bad/Flat.app")->bundleIdentifier(),
                 QString("com.example.flat"));
        writeFile(quill::test::isolatedDirectory() + "/bad/File.app", flat);
        // File.app is a file, not a folder, so its content is not taken as a flat Info.plist.
        QVERIFY(!Bundle::open(quill::test::isolatedDirectory() + "/bad/File.app"));
    }

    // A FIFO, a device or a huge file where Info.plist (the flat one, read when Contents/Info.plist is missing) or
    // InfoPlist.strings should be counts as missing; nothing blocks.
    void hostileInfoFilesCountAsMissing_data()
    {
        QTest::addColumn<bool>("strings");
        QTest::addColumn<test::HostileFile>("hostile");
        // Each hostile kind is tried twice, once as the flat Info.plist and once as the en
        // InfoPlist.strings.
        for (const bool strings : {false, true}) {
            for (const auto& [name, kind] : test::hostileFiles())
                QTest::addRow("%s, %s", strings ? "InfoPlist.strings" : "flat Info.plist", name) << strings << kind;
        }
    }
    void hostileInfoFilesCountAsMissing()
    {
        QFETCH(bool, strings);
        QFETCH(test::HostileFile, hostile);
        const QString path = quill::test::isolatedDirectory() + "/apps/Hostile.app";
        // All rows use the same bundle path, so what the previous row left there is removed first.
        QDir(path).removeRecursively();
        if (!strings) {
            // Only the flat Info.plist exists here, so the hostile one counts as missing and
            // nothing opens.
            test::placeHostileFile(path + "/Info.plist", hostile);
            QVERIFY(!Bundle::open(path));
            return;
        }
        makeApp("Hostile", {{"CFBundleIdentifier", "com.example.hostile"}, {"CFBundleName", "Own"}}, false);
        test::placeHostileFile(path + "/Contents/Resources/en.lproj/InfoPlist.strings", hostile);
        const auto bundle = Bundle::open(path);
        QVERIFY(bundle);
        // The bundle still opens from its own Info.plist; only the hostile strings are treated as
        // absent.
        QVERIFY(bundle->localizedInfoDictionary({"en"}).isEmpty());
    }

    // 200 bytes whose objects share children, expanding to 13^10 strings: the file is refused before it is
    // expanded, and counts as missing.
    void infoFilesThatExpandPastTheirCapCountAsMissing()
    {
        const QByteArray hostile = test::sharingPropertyList(10, 13);
        const QString path = quill::test::isolatedDirectory() + "/apps/Sharing.app";
        writeFile(path + "/Contents/Info.plist", hostile);
        QVERIFY(!Bundle::open(path));

        // Rebuilt with a proper Info.plist, the bundle opens and keeps its own name although the
        // localized table is refused.
        makeApp("Sharing", {{"CFBundleIdentifier", "com.example.sharing"}, {"CFBundleName", "Own"}}, false);
        writeFile(path + "/Contents/Resources/en.lproj/InfoPlist.strings", hostile);
        const auto bundle = Bundle::open(path);
        QVERIFY(bundle);
        QVERIFY(bundle->localizedInfoDictionary({"en"}).isEmpty());
        QCOMPARE(bundle->stringValue("CFBundleName"), QString("Own"));
    }

    void localizedValuesFollowThePreferredLanguages()
    {
        const QString path = makeApp("Loc", {{"CFBundleIdentifier", "com.example.loc"}, {"CFBundleName", "Maps"}}, false);
        const QString res = path + "/Contents/Resources/";
        // The three strings files use three forms: UTF-16 text with a block comment, a line
        // comment and an unquoted key; UTF-8 text with escaped quotes; and a binary property list.
        writeFile(res + "zh-Hans.lproj/InfoPlist.strings",
                  utf16WithBom("/* comment */\n\"CFBundleDisplayName\" = \"地图\";\n// line\nCFBundleName = \"地图\";"));
        writeFile(res + "en.lproj/InfoPlist.strings", "\"CFBundleDisplayName\" = \"Maps \\\"Pro\\\"\";");
        writeFile(res + "de.lproj/InfoPlist.strings",
                  PropertyList::toBinary(QVariantMap{{"CFBundleDisplayName", "Karten"}}));
        const auto bundle = Bundle::open(path);
        QVERIFY(bundle);
        // zh-Hans-CN and zh-CN both reach zh-Hans.lproj, de-AT drops its region to reach de, and
        // fr-FR matches nothing and falls back to en.
        QCOMPARE(bundle->localizedInfoDictionary({"zh-Hans-CN"}).value("CFBundleDisplayName").toString(),
                 QString("地图"));
        QCOMPARE(bundle->localizedInfoDictionary({"zh-CN"}).value("CFBundleName").toString(), QString("地图"));
        QCOMPARE(bundle->localizedInfoDictionary({"de-AT"}).value("CFBundleDisplayName").toString(),
                 QString("Karten"));
        QCOMPARE(bundle->localizedInfoDictionary({"fr-FR"}).value("CFBundleDisplayName").toString(),
                 QString("Maps \"Pro\""));
    }

    void localizationChoice_data()
    {
        QTest::addColumn<QStringList>("available");
        QTest::addColumn<QStringList>("preferred");
        QTest::addColumn<QString>("best");
        QTest::newRow("exact") << QStringList{"en", "fr"} << QStringList{"fr"} << "fr";
        // fr-CA has no exact match, so the region is dropped and fr is chosen.
        QTest::newRow("region dropped") << QStringList{"en", "fr"} << QStringList{"fr-CA"} << "fr";
        // Old full language names match their codes: de-DE picks German.
        QTest::newRow("legacy name") << QStringList{"English", "German"} << QStringList{"de-DE"} << "German";
        // zh-Hans-CN is simplified Chinese, which the folder zh_CN names with an underscore.
        QTest::newRow("simplified script") << QStringList{"en", "zh_CN", "zh_TW"} << QStringList{"zh-Hans-CN"} << "zh_CN";
        // zh-TW gives no script, yet the region alone leads to traditional Chinese.
        QTest::newRow("traditional region") << QStringList{"zh-Hans", "zh-Hant"} << QStringList{"zh-TW"} << "zh-Hant";
        // ko is not available, so the next preference, ja, is chosen.
        QTest::newRow("second preference") << QStringList{"en", "ja"} << QStringList{"ko", "ja"} << "ja";
        // With no preferred language available, en is chosen over ja.
        QTest::newRow("development region") << QStringList{"en", "ja"} << QStringList{"ko"} << "en";
        QTest::newRow("base only") << QStringList{"Base"} << QStringList{"ko"} << "Base";
        // No localizations give an empty list, and value(0) turns that into an empty string.
        QTest::newRow("nothing") << QStringList{} << QStringList{"ko"} << "";
    }
    void localizationChoice()
    {
        QFETCH(QStringList, available);
        QFETCH(QStringList, preferred);
        QFETCH(QString, best);
        QCOMPARE(preferredLocalizations(available, preferred).value(0), best);
    }

    void stringsFilesThatAreNotStringsAreRejected_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("unterminated") << QByteArray("\"a\" = \"b");
        QTest::newRow("missing semicolon") << QByteArray("\"a\" = \"b\"");
        // The byte 0xff never appears in valid UTF-8.
        QTest::newRow("bad utf8") << QByteArray("\"a\" = \"\xff\";");
    }
    void stringsFilesThatAreNotStringsAreRejected()
    {
        QFETCH(QByteArray, bytes);
        QVERIFY(!parseStringsFile(bytes));
    }

    void theMainBundleIsTheBuildTreesResources()
    {
        QCOMPARE(Bundle::main().bundleIdentifier(), QString("com.zentrova.Quillspan"));
        QCOMPARE(Bundle::main().infoDictionary().value("CFBundleName").toString(), QString("Quillspan"));
        QVERIFY(!Bundle::main().infoDictionary().value("CFBundleShortVersionString").toString().isEmpty());
        // pathForResource joins name and extension under the main bundle path; an unknown resource
        // gives an empty string.
        QCOMPARE(Bundle::main().pathForResource("Info", "plist"), Bundle::mainBundlePath() + "/Info.plist");
        QVERIFY(Bundle::main().pathForResource("no-such-resource").isEmpty());
    }

    void bookmarksFollowTheFileTheyWereMadeFor()
    {
        const QString path = makeApp("Marked", {{"CFBundleIdentifier", "com.example.marked"}}, false);
        const auto bookmark = Bookmark::create(path);
        QVERIFY(bookmark);

        auto resolved = Bookmark::resolve(*bookmark);
        QVERIFY(resolved);
        QCOMPARE(resolved->path, path);
        // A fresh bookmark resolves to the same path and is not stale.
        QVERIFY(!resolved->isStale);

        // Replaced by another bundle at the same place: still found there, but stale. The old one is kept
        // elsewhere so that the file system cannot hand its inode to the new one.
        QVERIFY(QDir().rename(path, path + ".old"));
        // A different bundle now sits at the same path, with another identifier.
        makeApp("Marked", {{"CFBundleIdentifier", "com.example.other"}}, false);
        resolved = Bookmark::resolve(*bookmark);
        QVERIFY(resolved);
        // It still resolves to the path, but is marked stale because the file there is not the one
        // it was made for.
        QVERIFY(resolved->isStale);

        // Moved away or deleted: nothing there to resolve to.
        QVERIFY(QDir().rename(path, path + ".moved"));
        QVERIFY(!Bookmark::resolve(*bookmark));
        // With nothing at the path, no bookmark can be made either, and bytes that are no bookmark
        // do not resolve.
        QVERIFY(!Bookmark::create(path));
        QVERIFY(!Bookmark::resolve(QByteArray("not a bookmark")));

        // A stored path with a NUL in it names nothing, not the file before the NUL.
        const QString existing = makeApp("Existing", {{"CFBundleIdentifier", "com.example.existing"}}, false);
        QByteArray forged;
        QDataStream out(&forged, QIODevice::WriteOnly);
        // Qt_6_0 fixes the stream format, so these bytes do not change with the Qt version running
        // the test.
        out.setVersion(QDataStream::Qt_6_0);
        // The path holds a NUL, so read as a C string it would name the existing bundle.
        out << quint32(0x5153424D) << quint16(1) << (existing + QChar(0) + "/elsewhere") << quint64(0) << quint64(0);
        QVERIFY(!Bookmark::resolve(forged));
        QVERIFY(!Bookmark::create(existing + QChar(0) + "/elsewhere"));
        // Half of a valid bookmark must fail as well.
        QVERIFY(!Bookmark::resolve(bookmark->left(bookmark->size() / 2)));
    }
};

QUILLSPAN_TEST_MAIN(TestBundle)
#include "tst_Bundle.moc"
