// The titles of new folders: the category names, and the choice among the applications of a folder, read from
// application bundles on disk through their bookmarks or the workspace's lookup by bundle identifier.

#include "AppBundleFixture.h"
#include "FakeWorkspace.h"
#include "TestMain.h"

#include "launcher/FolderNaming.h"
#include "model/LocalizedStrings.h"
#include "platform/Bookmark.h"

#include <QDir>
#include <QTemporaryDir>

using namespace quill;

namespace {

// What a test names an application by: where its bundle is found, and the category it declares.
struct App {
    // The bundle's file name, also used after "com.example." as its bundle identifier and as the
    // launcher item's id and title.
    QString id;
    // "none": no category key; "number": a category that is no text.
    QString category;
    // How the launcher finds it: its bookmark, the workspace's lookup by bundle identifier, both, or neither.
    bool bookmark = true;
    // Read only by defaultNames: when true, the workspace lookup maps the bundle identifier to the
    // bundle's current path, which is the moved path if the bookmark was broken.
    bool installed = false;
};

} // namespace

// Registers the list type so that QTest::addColumn<QList<App>> and QFETCH can carry it through
// QVariant.
Q_DECLARE_METATYPE(QList<App>)

class tst_FolderNaming : public QObject {
    Q_OBJECT

private slots:
    // Each row gives a raw category value and the name folderNameForCategory must return for it.
    void categoryNames_data()
    {
        QTest::addColumn<QString>("category");
        // A row expecting "-" checks that no name comes back, so "-" itself can never be an
        // expected name.
        QTest::addColumn<QString>("name"); // "-": no name
        // Each known category id with its expected name. The rows built from these put
        // "public.app-category." in front of the id.
        const QList<std::pair<QString, QString>> known{
            {"business", "Business"},
            {"developer-tools", "Developer"},
            {"education", "Education"},
            {"entertainment", "Entertainment"},
            {"finance", "Finance"},
            {"games", "Games"},
            {"graphics-design", "Graphics"},
            {"healthcare-fitness", "Health & Fitness"},
            {"lifestyle", "Lifestyle"},
            {"medical", "Medical"},
            {"music", "Music"},
            {"news", "News"},
            {"photography", "Photography"},
            {"productivity", "Productivity"},
            {"reference", "Reference"},
            {"social-networking", "Social"},
            {"sports", "Sports"},
            {"travel", "Travel"},
            {"utilities", "Utilities"},
            {"video", "Video"},
            {"weather", "Weather"},
        };
        for (const auto& [id, name] : known)
            QTest::newRow(qPrintable(id)) << "public.app-category." + id << name;
        // The known id is matched without regard to case, so "Finance" and "GAMES" both reach
        // their table names.
        QTest::newRow("id in another case") << "public.app-category.Finance" << "Finance";
        QTest::newRow("whole value upper-case") << "public.app-category.GAMES" << "Games";
        // Only the lower-case prefix is removed. Here nothing is stripped, and the whole value,
        // which already begins with a capital, is the name.
        QTest::newRow("prefix in another case is kept")
            << "Public.App-Category.Finance" << "Public.App-Category.Finance";
        // An id outside the table becomes the name with only its first letter raised and the rest
        // untouched: "action-games" gives "Action-games", and "kids-GAMES" keeps "GAMES".
        QTest::newRow("unknown id") << "public.app-category.action-games" << "Action-games";
        QTest::newRow("unknown id keeps its case") << "public.app-category.kids-GAMES" << "Kids-GAMES";
        // The prefix is optional: a bare known id still maps to its name.
        QTest::newRow("without the prefix") << "music" << "Music";
        // Every occurrence of the prefix is removed, even in the middle: "xpublic.app-category.y"
        // leaves "xy", which becomes "Xy".
        QTest::newRow("every prefix removed") << "public.app-category.public.app-category.news" << "News";
        QTest::newRow("prefix inside") << "xpublic.app-category.y" << "Xy";
        // When removing prefixes leaves nothing, or the value starts empty, there is no name at
        // all.
        QTest::newRow("only the prefix") << "public.app-category." << "-";
        QTest::newRow("prefix twice") << "public.app-category.public.app-category." << "-";
        QTest::newRow("empty") << "" << "-";
        // Raising the first letter works beyond ASCII. With a combining accent, only the base
        // letter changes: "e" plus U+0301 gives "E" plus U+0301.
        QTest::newRow("accented first letter") << QString::fromUtf8("public.app-category.éclair")
                                               << QString::fromUtf8("Éclair");
        QTest::newRow("letter with a combining mark") << QString::fromUtf8("e\u0301tude")
                                                      << QString::fromUtf8("E\u0301tude");
        // Markup is neither parsed nor escaped. '<' has no upper case, so the text after the
        // prefix comes back unchanged.
        QTest::newRow("markup stays text") << "public.app-category.<b>x</b>" << "<b>x</b>";
        // Leading whitespace is not trimmed. The first character is a space, so the "g" stays
        // lower case.
        QTest::newRow("spaces kept") << "public.app-category. games" << " games";
    }

    void categoryNames()
    {
        QFETCH(QString, category);
        QFETCH(QString, name);
        const std::optional<QString> found = folderNameForCategory(category);
        if (name == QLatin1String("-")) {
            // On failure, the message shows whatever name came back.
            QVERIFY2(!found, qPrintable(found.value_or(QString())));
            return;
        }
        QVERIFY(found);
        QCOMPARE(*found, name);
    }

    // The known names come from LocalizedStrings rather than fixed English text, so they are
    // compared against those calls, both with and without the prefix.
    void theKnownNamesAreLocalizedTexts()
    {
        QCOMPARE(*folderNameForCategory("public.app-category.healthcare-fitness"),
                 LocalizedStrings::categoryHealthAndFitness());
        QCOMPARE(*folderNameForCategory("utilities"), LocalizedStrings::categoryUtilities());
    }

    void defaultNames_data()
    {
        QTest::addColumn<QList<App>>("apps");
        QTest::addColumn<QString>("name");
        // By default an application's bookmark still reaches its bundle and the workspace lookup
        // knows nothing of it.
        const auto app = [](const char* id, const char* category, bool bookmark = true, bool installed = false) {
            return App{QString::fromLatin1(id), QString::fromLatin1(category), bookmark, installed};
        };
        // The first application in the folder decides when its category yields a name. Later ones
        // are not consulted.
        QTest::newRow("target decides") << QList<App>{app("a", "public.app-category.games"),
                                                      app("b", "public.app-category.music")}
                                        << "Games";
        // When the first application yields no name, the next one is tried. If no application
        // yields one, the name is "Utilities".
        QTest::newRow("target without a category")
            << QList<App>{app("a", "none"), app("b", "public.app-category.weather")} << "Weather";
        QTest::newRow("neither declares one")
            << QList<App>{app("a", "none"), app("b", "none")} << "Utilities";
        // An unknown category still yields a name ("Action-games"), so it beats a known category
        // further down the list.
        QTest::newRow("unknown category of the target wins")
            << QList<App>{app("a", "public.app-category.action-games"), app("b", "public.app-category.finance")}
            << "Action-games";
        // A category value that is not text yields nothing, the same as a value that is only the
        // prefix, and the search moves on to the next application.
        QTest::newRow("a category that is no text")
            << QList<App>{app("a", "number"), app("b", "public.app-category.news")} << "News";
        QTest::newRow("only the prefix gives nothing")
            << QList<App>{app("a", "public.app-category."), app("b", "public.app-category.video")} << "Video";
        // With a broken bookmark, an installed bundle is still read through the workspace lookup.
        // One that is not installed is skipped, and "b" decides.
        QTest::newRow("dead bookmark, installed") << QList<App>{app("a", "public.app-category.sports", false, true),
                                                                app("b", "public.app-category.music")}
                                                  << "Sports";
        QTest::newRow("dead bookmark, not installed")
            << QList<App>{app("a", "public.app-category.sports", false, false), app("b", "public.app-category.music")}
            << "Music";
        // An empty item list also falls back to "Utilities".
        QTest::newRow("nothing at all") << QList<App>{} << "Utilities";
    }

    void defaultNames()
    {
        QFETCH(QList<App>, apps);
        QFETCH(QString, name);
        // Each row writes real bundles into a fresh temporary directory under the isolated test
        // directory, which is removed when the test ends.
        QTemporaryDir bundles(test::isolatedDirectory() + "/bundles-XXXXXX");
        test::FakeWorkspace workspace;
        QHash<QString, QString> installed;
        std::vector<LauchpadItem> items;
        // A folder in the list is passed over.
        items.push_back(LauchpadItem("folder", "Folder", LauchpadItem::Folder{}));
        for (const App& app : apps) {
            test::AppBundleFixture bundle;
            bundle.fileName = app.id;
            bundle.bundleIdentifier = "com.example." + app.id;
            // "number" stores the integer 42 under the category key. "none" leaves the key out
            // entirely.
            if (app.category == QLatin1String("number"))
                bundle.extraInfo.insert("LSApplicationCategoryType", 42);
            else if (app.category != QLatin1String("none"))
                bundle.category = app.category;
            // writeTo returns the path of the written bundle, or an empty string if writing fails.
            const QString path = bundle.writeTo(bundles.path());
            QVERIFY(!path.isEmpty());
            // The bookmark is made while the bundle is at its first path, so the later move leaves
            // it pointing nowhere.
            QByteArray bookmark = Bookmark::create(path).value_or(QByteArray());
            QVERIFY(!bookmark.isEmpty());
            if (!app.bookmark) {
                // The bundle moved away after the bookmark was made: the bookmark leads nowhere.
                const QString moved = bundles.path() + "/moved/" + app.id + ".app";
                QVERIFY(QDir().mkpath(bundles.path() + "/moved"));
                QVERIFY(QDir().rename(path, moved));
                // An installed app is looked up at its moved path, where the bundle really is now.
                if (app.installed)
                    installed.insert(bundle.bundleIdentifier, moved);
            } else if (app.installed) {
                installed.insert(bundle.bundleIdentifier, path);
            }
            // The item's id and title are both the app's id. It carries the bundle identifier and
            // the bookmark the launcher reads.
            items.push_back(LauchpadItem(app.id, app.id,
                                         LauchpadItem::AppInfo{bundle.bundleIdentifier, 0, bookmark}));
        }
        // The lambda captures the map by value, so it outlives the loop's locals. An identifier
        // that is not in the map yields an empty path.
        workspace.locate = [installed](const QString& id) { return installed.value(id); };
        // The name is checked both with this workspace and through the overload that takes only
        // the items. Both must give the row's expected name.
        QCOMPARE(defaultFolderName(items, workspace), name);
        QCOMPARE(defaultFolderName(items), name);
    }

    void aBookmarkedBundleWithoutANameFallsBackToTheInstalledOne()
    {
        // The bookmark leads to a bundle that declares nothing; the workspace finds one that does.
        QTemporaryDir bundles(test::isolatedDirectory() + "/bundles-XXXXXX");
        test::AppBundleFixture old;
        old.fileName = "Old";
        old.bundleIdentifier = "com.example.app";
        const QString oldPath = old.writeTo(bundles.path());
        // current copies old, so both share the bundle identifier; only the file name and the
        // category differ.
        test::AppBundleFixture current = old;
        current.fileName = "Current";
        current.category = "public.app-category.productivity";
        const QString currentPath = current.writeTo(bundles.path());
        test::FakeWorkspace workspace;
        // The lookup ignores the identifier it is given and always returns the current bundle's
        // path.
        workspace.locate = [currentPath](const QString&) { return currentPath; };
        // The bookmark points at Old, which declares no category, so the name can only come from
        // the bundle the workspace found.
        const LauchpadItem item("app", "App", LauchpadItem::AppInfo{"com.example.app", 0, *Bookmark::create(oldPath)});
        QCOMPARE(defaultFolderName({item}, workspace), QStringLiteral("Productivity"));
    }
};

QUILLSPAN_TEST_MAIN(tst_FolderNaming)
#include "tst_FolderNaming.moc"
