// Deleting an application over fixture bundles under the test's system root: the refusals, the confirmation, the
// removal as the user and as the administrator (a stand-in pkexec first on the PATH records its arguments and
// answers as told), the bundle changing behind the confirmation, and the layout's rescan and save.

#include "AppBundleFixture.h"
#include "LauncherControllerFixture.h"

#include "launcher/AppRemoval.h"
#include "launcher/DeleteConfirmBanner.h"
#include "model/LocalizedStrings.h"
#include "platform/Bookmark.h"
#include "platform/UserDefaults.h"
#include "views/Auxiliary.h"

#include <QDir>
#include <QFile>
#include <QGraphicsView>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

using namespace quill;
using namespace quill::test;

namespace {

// Lies under the test's system root; cleanup() removes it after every test row, so bundles written
// here never carry over to the next one.
QString applicationsFolder()
{
    return systemRoot() + QStringLiteral("/Applications");
}

// Bundles outside the Applications folders, which every test starts without.
QString elsewhere()
{
    // Under the isolated directory and outside the system root, so the "user application" row
    // expects no refusal for a bundle written here.
    return isolatedDirectory() + QStringLiteral("/elsewhere");
}

// The returned value is used as the bundle's path by every caller;
// hostileBundlePathReachesRmAsOneArgument checks it is not empty before going on.
QString writeBundle(const QString& folder, const QString& name, const QString& identifier)
{
    AppBundleFixture bundle;
    bundle.fileName = name;
    bundle.bundleIdentifier = identifier;
    return bundle.writeTo(folder);
}

// The stand-in pkexec: its arguments, one per NUL-terminated record, go to pkexecLog(); then it answers what
// pkexecMode() holds: "run" runs the command after dropping its own option, "126" and "127" exit so (127 with an
// error line).
QString stubDirectory()
{
    return isolatedDirectory() + QStringLiteral("/stub");
}
QString pkexecLog()
{
    return stubDirectory() + QStringLiteral("/arguments");
}
QString pkexecMode()
{
    return stubDirectory() + QStringLiteral("/mode");
}

// A failing QVERIFY inside this void helper only returns from the helper: the failure is recorded,
// but the calling test keeps running.
void writeText(const QString& path, const QByteArray& text)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
}

// Each argument the script logs ends in a NUL, so splitting leaves one empty trailing record that
// the i + 1 bound skips: "a\0b\0" splits into a, b and an empty record and yields two arguments.
// No log file, meaning the script never ran, gives an empty list.
QStringList recordedArguments()
{
    QFile file(pkexecLog());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList arguments;
    const QList<QByteArray> records = file.readAll().split('\0');
    for (qsizetype i = 0; i + 1 < records.size(); ++i)
        arguments << QFile::decodeName(records.at(i));
    return arguments;
}

LauchpadItem appItem(const QString& id, const QString& title, const QString& bundleID, const QString& path)
{
    // Where Bookmark::create gives nothing, the item carries empty bookmark data instead, so tests
    // can still build an item for a path that has no bundle.
    return LauchpadItem(id, title, LauchpadItem::AppInfo{bundleID, 0, Bookmark::create(path).value_or(QByteArray())});
}

// Searches depth first: an item matches on its app's bundle identifier, and a folder's children
// are searched recursively, so an app inside a folder counts as held.
bool layoutHolds(const std::vector<LauchpadItem>& items, const QString& bundleID)
{
    for (const LauchpadItem& item : items) {
        if (const auto* app = item.appInfo(); app && app->bundleID == bundleID)
            return true;
        if (item.children() && layoutHolds(*item.children(), bundleID))
            return true;
    }
    return false;
}

// A launcher whose layout holds the applications installed under the system root ("Keep" always among them, so
// no scan after a deletion is empty).
struct DeleteWorld : LauncherControllerFixture {
    // Member initialisers run after the LauncherControllerFixture base is built but before this
    // constructor's body, so Keep is on disk before any controller the body makes.
    QString keep = writeBundle(applicationsFolder(), QStringLiteral("Keep"), QStringLiteral("com.example.keep"));

    // With tools given, a controller is made with the removal tools swapped in through the
    // callback; without, the base fixture's controller is used. The log and mode file live outside
    // the world and outlast each test, so every world deletes the log and sets the mode back to
    // run.
    explicit DeleteWorld(const std::function<void(AppRemovalTools&)>& tools = {})
    {
        if (tools)
            makeController([&tools](LaunchpadViewController::Environment& services) { tools(services.appRemoval); });
        QFile::remove(pkexecLog());
        writeText(pkexecMode(), "run");
    }

    void install(const LauchpadItem& item)
    {
        // Replaces the whole layout with one page holding Keep first and `item` last;
        // refusalsShowOneAlertAndDeleteNothing relies on the item being that page's last child.
        setLayout({samplePage(QStringLiteral("page0"),
                              {appItem(QStringLiteral("keep"), QStringLiteral("Keep"), QStringLiteral("com.example.keep"),
                                       keep),
                               item})});
    }

    // Lets the removal, the scan and the save finish.
    void finishDeletion()
    {
        // Each pass lets 5 ms of real time run queued events, drains the global queues and fires
        // what the fake clock has due, for at most 1000 passes, about 5 s; the QVERIFY after it
        // fails a deletion that never finishes.
        for (int i = 0; i < 1000 && controller->appDeletion().isDeletingApp(); ++i) {
            QTest::qWait(5);
            waitForGlobalQueues();
            clock.runPending();
        }
        QVERIFY(!controller->appDeletion().isDeletingApp());
    }

    QByteArray stateFile() const
    {
        // A state file that cannot be opened reads as empty, so the contains() checks on it fail
        // instead of reading stale data.
        QFile file(storage.path() + QStringLiteral("/launchpad_state.json"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

} // namespace

// All tests share the pkexec script and PATH that initTestCase sets up once; cleanup empties the
// Applications folder after each row, while data functions write their bundles elsewhere under the
// system root.
class tst_AppDeletion : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(QDir().mkpath(stubDirectory()));
        const QString pkexec = stubDirectory() + QStringLiteral("/pkexec");
        // The script appends each argument plus a NUL to the log, reads the mode file, exits 126
        // or 127 for those modes (127 printing an error line), and otherwise drops a leading
        // --disable-internal-agent and execs the rest, so in run mode the real rm does the
        // removal.
        writeText(pkexec, "#!/bin/sh\n"
                          "for argument in \"$@\"; do printf '%s\\0' \"$argument\" >> '" + pkexecLog().toUtf8() + "'; done\n"
                          "mode=$(cat '" + pkexecMode().toUtf8() + "')\n"
                          "case \"$mode\" in\n"
                          "  126) exit 126 ;;\n"
                          "  127) echo 'Not authorized.' >&2; exit 127 ;;\n"
                          "esac\n"
                          "[ \"$1\" = --disable-internal-agent ] && shift\n"
                          "exec \"$@\"\n");
        // Owner read, write and execute are enough for this process to run it by name.
        QVERIFY(QFile::setPermissions(pkexec, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        // Prepended rather than replacing PATH: a lookup of pkexec by name finds the script, while
        // sh, cat and rm are still found through the rest.
        qputenv("PATH", stubDirectory().toUtf8() + ':' + qgetenv("PATH"));
    }

    // Runs after every row of every test; the QVERIFY fails a test that left something under
    // Applications that could not be removed.
    void cleanup() { QVERIFY(QDir(applicationsFolder()).removeRecursively()); }

    void systemPathsAndRefusals_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("bundleID");
        QTest::addColumn<int>("refusal");
        // System applications are written under the root's System/Applications, which a data
        // function may create outside the Applications folder cleanup empties.
        const QString system = systemRoot() + QStringLiteral("/System/Applications");
        const QString calc = writeBundle(system, QStringLiteral("Calc"), QStringLiteral("com.example.calc"));
        const QString notes = writeBundle(elsewhere(), QStringLiteral("Notes"), QStringLiteral("com.example.notes"));
        const QString appleSystem = writeBundle(systemRoot() + QStringLiteral("/Library/Apple/System/Library"),
                                                QStringLiteral("Tool"), QStringLiteral("com.example.tool"));
        // A system-looking name that is not the system folder.
        const QString lookalike = writeBundle(systemRoot() + QStringLiteral("/SystemX"), QStringLiteral("Look"),
                                              QStringLiteral("com.example.look"));
        const QString link = elsewhere() + QStringLiteral("/Calc Link.app");
        // A link outside the system folders pointing at Calc; its row expects systemApp, so the
        // refusal goes by where the link leads, not where it sits.
        QFile::link(calc, link);
        // -1 encodes no refusal, matching the -1 the test substitutes when deleteRefusal returns
        // nothing.
        const int none = -1;
        QTest::newRow("user application") << notes << "com.example.notes" << none;
        QTest::newRow("system application") << calc << "com.example.calc" << int(DeleteRefusal::systemApp);
        QTest::newRow("under Library/Apple/System") << appleSystem << "com.example.tool" << int(DeleteRefusal::systemApp);
        QTest::newRow("link into the system folder") << link << "com.example.calc" << int(DeleteRefusal::systemApp);
        // Expects no refusal: a folder named SystemX beside System is not treated as inside it.
        QTest::newRow("system folder's neighbour") << lookalike << "com.example.look" << none;
        // The bundle exists but carries another identifier than the one asked for, which is
        // notVerified rather than notFound.
        QTest::newRow("other identifier") << notes << "com.example.calc" << int(DeleteRefusal::notVerified);
        // A path with nothing at it is notVerified; only a row with no path at all reaches
        // notFound.
        QTest::newRow("missing bundle") << elsewhere() + "/Gone.app" << "com.example.gone"
                                        << int(DeleteRefusal::notVerified);
        QTest::newRow("no location") << QString() << "com.example.gone" << int(DeleteRefusal::notFound);
    }
    void systemPathsAndRefusals()
    {
        QFETCH(QString, path);
        QFETCH(QString, bundleID);
        QFETCH(int, refusal);
        // A null QString from the data row becomes nullopt, no location at all; a non-null path,
        // even one to nothing, is passed on as given.
        const auto found = deleteRefusal(path.isNull() ? std::nullopt : std::optional<QString>(path), bundleID);
        // Enum values are compared as ints so that the -1 of no refusal fits the same column.
        QCOMPARE(found ? int(*found) : -1, refusal);
    }

    void permissionErrors_data()
    {
        QTest::addColumn<int>("value");
        QTest::addColumn<bool>("permission");
        QTest::newRow("EACCES") << EACCES << true;
        QTest::newRow("EPERM") << EPERM << true;
        QTest::newRow("ENOENT") << ENOENT << false;
        QTest::newRow("EROFS") << EROFS << false;
        QTest::newRow("EBUSY") << EBUSY << false;
    }
    void permissionErrors()
    {
        QFETCH(int, value);
        QFETCH(bool, permission);
        // Each errno is checked in both the system and generic categories, so the answer must not
        // depend on the category; only EACCES and EPERM count as permission errors.
        QCOMPARE(isPermissionError(std::error_code(value, std::system_category())), permission);
        QCOMPARE(isPermissionError(std::error_code(value, std::generic_category())), permission);
    }

    void privilegedRemovalRules()
    {
        // One path holding quotes, backslashes, a space, a semicolon, $(...), backticks, a newline
        // and a leading -rf in its last name; the expected list passes it unchanged as the last
        // argument, after "--", so rm cannot take it as options.
        const QString hostile = QStringLiteral("/Applications/-rf \"a\" \\ 'b' ; $(touch pwned) `id`\n.app");
        QCOMPARE(privilegedRemovalArguments("/bin/rm", hostile),
                 QStringList({"--disable-internal-agent", "/bin/rm", "-rf", "--", hostile}));
        // Each of these must give an empty list: the root, a relative path, a name without .app, a
        // path with "..", a trailing slash, a null string, and a name holding a lone surrogate.
        for (const QString& refused : {QStringLiteral("/"), QStringLiteral("Applications/Mail.app"),
                                       QStringLiteral("/Applications/Mail"), QStringLiteral("/Applications/../Mail.app"),
                                       QStringLiteral("/Applications/Mail.app/"), QString(),
                                       // not valid UTF-8: the helper would be handed another name
                                       QStringLiteral("/Applications/Caf") + QChar(0xDCE9) + QStringLiteral(".app")})
            QVERIFY2(privilegedRemovalArguments("/bin/rm", refused).isEmpty(), qPrintable(refused));
        // The program must also be given by absolute path: a bare "rm" is refused even with a
        // valid bundle path.
        QVERIFY(privilegedRemovalArguments("rm", "/Applications/Mail.app").isEmpty());

        // Traced through the calls below: exit 0 is a success only when the last flag is false,
        // else the fallback; 126 is a cancellation with no error text; 127 and other codes report
        // the error output with its trailing newline trimmed, or the fallback when it is empty;
        // with the first flag true even 126 reports the fallback.
        const QString fallback = LocalizedStrings::appCouldNotBeDeleted();
        QVERIFY(!privilegedRemovalOutcome(false, 0, {}, false));
        QCOMPARE(privilegedRemovalOutcome(false, 0, {}, true)->errorDescription(), fallback);
        QVERIFY(privilegedRemovalOutcome(false, 126, "dismissed", true)->isCancelled());
        QCOMPARE(privilegedRemovalOutcome(false, 126, {}, true)->errorDescription(), std::nullopt);
        QCOMPARE(privilegedRemovalOutcome(false, 127, "Not authorized.\n", true)->errorDescription(), "Not authorized.");
        QCOMPARE(privilegedRemovalOutcome(false, 127, {}, true)->errorDescription(), fallback);
        QCOMPARE(privilegedRemovalOutcome(false, 1, "rm: busy", true)->errorDescription(), "rm: busy");
        QCOMPARE(privilegedRemovalOutcome(true, 126, {}, true)->errorDescription(), fallback);
    }

    void refusalsShowOneAlertAndDeleteNothing_data()
    {
        QTest::addColumn<QString>("bundle");
        QTest::addColumn<QString>("located");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        const QString system = writeBundle(systemRoot() + QStringLiteral("/System/Applications"), QStringLiteral("Sys"),
                                           QStringLiteral("com.example.app"));
        const QString other = writeBundle(elsewhere(), QStringLiteral("Other"), QStringLiteral("com.example.other"));
        // Neither a bundle nor a lookup result: the item has no path and the workspace finds
        // nothing by identifier.
        QTest::newRow("missing bundle") << QString() << QString() << LocalizedStrings::appNotFound()
                                        << LocalizedStrings::appCouldNotBeLocated();
        // The lookup by identifier answers with a bundle whose own identifier is
        // com.example.other, so the found bundle cannot be verified.
        QTest::newRow("lookup finds another application") << QString() << other << LocalizedStrings::deleteFailed()
                                                          << LocalizedStrings::appCouldNotBeVerified();
        // The item points straight at a bundle under System/Applications carrying the identifier
        // asked for.
        QTest::newRow("system application") << system << QString() << LocalizedStrings::systemAppNotSupported()
                                            << LocalizedStrings::systemAppsCannotBeDeleted();
    }
    void refusalsShowOneAlertAndDeleteNothing()
    {
        QFETCH(QString, bundle);
        QFETCH(QString, located);
        DeleteWorld world;
        // The fake workspace answers every lookup with the row's path, so the controller's search
        // by identifier is steered from here.
        world.workspace.locate = [located](const QString&) { return located; };
        world.install(appItem("app", "App", "com.example.app", bundle));
        // Passes the stored item, the page's last child as install put it, rather than a freshly
        // built copy.
        world.controller->appDeletion().confirmDeleteApp(world.store->rootPages().front().children()->back());
        // A refusal shows exactly one alert with only an OK button and never starts a deletion.
        QCOMPARE(world.alerts->shown.size(), 1);
        QTEST(world.alerts->shown.front().messageText, "title");
        QTEST(world.alerts->shown.front().informativeText, "text");
        QCOMPARE(world.alerts->shown.front().buttons, QStringList{LocalizedStrings::ok()});
        QVERIFY(!world.controller->appDeletion().isDeletingApp());
        // Whatever bundles the row wrote are still there, and no log file means the pkexec script
        // never ran.
        if (!bundle.isEmpty())
            QVERIFY(QFileInfo::exists(bundle));
        if (!located.isEmpty())
            QVERIFY(QFileInfo::exists(located));
        QVERIFY(!QFile::exists(pkexecLog()));
    }

    void deletesAfterConfirmation_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("deleted");
        // Answers are button indices: 0 is Delete, 1 is Cancel, and -1 stands for a dialog closed
        // without any button.
        QTest::newRow("Delete") << 0 << true;
        QTest::newRow("Cancel") << 1 << false;
        QTest::newRow("Escape") << -1 << false;
    }
    void deletesAfterConfirmation()
    {
        QFETCH(int, answer);
        QFETCH(bool, deleted);
        DeleteWorld world;
        const QString mail = writeBundle(applicationsFolder(), QStringLiteral("Mail"), QStringLiteral("com.example.mail"));
        world.install(appItem("mail", "Mail", "com.example.mail", mail));
        // The fake presenter answers the next alert it shows from this list.
        world.alerts->answers = {answer};
        world.controller->appDeletion().confirmDeleteApp(appItem("mail", "Mail", "com.example.mail", mail));
        world.finishDeletion();

        QCOMPARE(world.alerts->shown.size(), 1);
        const Alert& confirmation = world.alerts->shown.front();
        QCOMPARE(confirmation.messageText, QStringLiteral("Delete Mail?"));
        QCOMPARE(confirmation.style, Alert::Style::warning);
        QCOMPARE(confirmation.buttons, QStringList({LocalizedStrings::deleteItem(), LocalizedStrings::cancel()}));
        // The path says which copy goes.
        QCOMPARE(confirmation.informativeText, LocalizedStrings::deleteAppWarning() + "\n\n" + mail);
        // No launcher window is visible, so the confirmation is shown without a parent window.
        QCOMPARE(world.alerts->windows.front(), nullptr);

        // Only after Delete are Mail's bundle and layout entry gone, while Keep stays in both and
        // the saved state file names Keep but not Mail.
        QCOMPARE(QFileInfo::exists(mail), !deleted);
        QVERIFY(QFileInfo::exists(world.keep));
        QCOMPARE(layoutHolds(world.store->rootPages(), "com.example.mail"), !deleted);
        QVERIFY(layoutHolds(world.store->rootPages(), "com.example.keep"));
        if (deleted) {
            QVERIFY(world.stateFile().contains("com.example.keep"));
            QVERIFY(!world.stateFile().contains("com.example.mail"));
        }
        // An ordinary removal by the user never goes through pkexec.
        QVERIFY(!QFile::exists(pkexecLog()));
    }

    void sheetsOnTheVisibleLauncherWindow()
    {
        DeleteWorld world;
        const QString mail = writeBundle(applicationsFolder(), QStringLiteral("Mail"), QStringLiteral("com.example.mail"));
        world.install(appItem("mail", "Mail", "com.example.mail", mail));
        QGraphicsView window(&world.scene);
        // This first call comes while the view is still hidden, so its alert has no window; its
        // path has no bundle behind it.
        world.controller->appDeletion().confirmDeleteApp(
            appItem("mail", "Mail", "com.example.mail", mail + "-gone.app"));
        QCOMPARE(world.alerts->windows.back(), nullptr);
        window.show();
        QCOMPARE(world.controller->visibleLauncherWindow(), &window);
        // The second confirmation is answered Cancel, so Mail stays on disk.
        world.alerts->answers = {1};
        world.controller->appDeletion().confirmDeleteApp(appItem("mail", "Mail", "com.example.mail", mail));
        // Once shown, the view is the launcher's visible window, and the alert is attached to it.
        QCOMPARE(world.alerts->windows.back(), &window);
        QCOMPARE(world.alerts->shown.size(), 2);
        QVERIFY(QFileInfo::exists(mail));
    }

    // Removal as the administrator: when the user may not change every folder of the bundle, and when removing
    // as the user is refused.
    void privilegedRemoval_data()
    {
        QTest::addColumn<QByteArray>("mode");
        QTest::addColumn<bool>("userMayRemove");
        QTest::addColumn<bool>("deleted");
        QTest::addColumn<QString>("failure");
        // The user may not remove every folder, so removal goes straight to pkexec, which in run
        // mode deletes the bundle.
        QTest::newRow("read-only folder inside") << QByteArray("run") << false << true << QString();
        // The user may remove the tree, but the removal as user fails with permission denied, and
        // pkexec is tried after it.
        QTest::newRow("removal refused") << QByteArray("run") << true << true << QString();
        // The script exits 126: nothing is deleted and no failure alert follows the confirmation.
        QTest::newRow("prompt cancelled") << QByteArray("126") << false << false << QString();
        // The script exits 127 with its error line, which the failure alert shows below the
        // fallback sentence.
        QTest::newRow("not authorized") << QByteArray("127") << false << false << QStringLiteral("Not authorized.");
    }
    void privilegedRemoval()
    {
        QFETCH(QByteArray, mode);
        QFETCH(bool, userMayRemove);
        QFETCH(bool, deleted);
        QFETCH(QString, failure);
        QStringList removedAsUser;
        // removeTree records each call and always fails with permission_denied, so any bundle that
        // goes has gone through the pkexec script.
        DeleteWorld world([&](AppRemovalTools& tools) {
            tools.userMayRemoveTree = [userMayRemove](const QString&) { return userMayRemove; };
            tools.removeTree = [&removedAsUser](const QString& path) {
                removedAsUser << path;
                return std::make_error_code(std::errc::permission_denied);
            };
        });
        // Set after the world is built, since the DeleteWorld constructor resets the mode to run.
        writeText(pkexecMode(), mode);
        const QString mail = writeBundle(applicationsFolder(), QStringLiteral("Mail"), QStringLiteral("com.example.mail"));
        world.install(appItem("mail", "Mail", "com.example.mail", mail));

        world.controller->appDeletion().confirmDeleteApp(appItem("mail", "Mail", "com.example.mail", mail));
        // removeTree is tried only when userMayRemoveTree answers yes.
        QCOMPARE(removedAsUser, userMayRemove ? QStringList{mail} : QStringList());
        // The password prompt takes the focus: the launcher stays up, and ignores its input.
        QVERIFY(world.controller->appDeletion().isDeletingApp());
        // While the privileged removal runs, the launcher's input is suppressed once, so a typed M
        // never reaches the search field.
        QCOMPARE(world.window.suppressionCount, 1);
        QTest::keyClick(world.controller->searchField(), Qt::Key_M);
        QCOMPARE(world.controller->searchField()->text(), QString());
        world.finishDeletion();

        // The script logged the same arguments in every row, the cancelled and refused ones
        // included, since it records before reading its mode.
        QCOMPARE(recordedArguments(), QStringList({"--disable-internal-agent", "/bin/rm", "-rf", "--", mail}));
        QCOMPARE(QFileInfo::exists(mail), !deleted);
        QCOMPARE(layoutHolds(world.store->rootPages(), "com.example.mail"), !deleted);
        QStringList expected{"Delete Mail?"};
        if (!failure.isEmpty())
            expected << LocalizedStrings::deleteFailed();
        QCOMPARE(world.alerts->messages(), expected);
        if (!failure.isEmpty()) {
            QCOMPARE(world.alerts->shown.back().informativeText, "Could not delete Mail.\n" + failure);
            QCOMPARE(world.alerts->shown.back().style, Alert::Style::critical);
        }
        // The suppression outlasts the deletion and is lifted only after half a second of
        // fake-clock time.
        QCOMPARE(world.window.suppressionCount, 1);
        world.clock.advance(0.5);
        QCOMPARE(world.window.suppressionCount, 0);
    }

    // A path holding quotes, backslashes, a space, a newline, `;`, `$(...)`, backticks and a leading "-" reaches rm
    // as one argument, and only that bundle goes.
    void hostileBundlePathReachesRmAsOneArgument()
    {
        // userMayRemoveTree answers no, so the bundle goes straight to pkexec and the real rm.
        DeleteWorld world([](AppRemovalTools& tools) { tools.userMayRemoveTree = [](const QString&) { return false; }; });
        const QString folder = applicationsFolder() + QStringLiteral("/odd");
        const QString name = QStringLiteral("-rf \"q\" \\ 'x' ; $(touch pwned) `touch pwned2`\nline");
        const QString hostile = writeBundle(folder, name, QStringLiteral("com.example.hostile"));
        QVERIFY(!hostile.isEmpty());
        // A sibling named after the first word of the bundle's name, which must survive the
        // removal.
        const QString sibling = writeBundle(folder, QStringLiteral("-rf"), QStringLiteral("com.example.sibling"));
        world.install(appItem("hostile", "Hostile", "com.example.hostile", hostile));

        world.controller->appDeletion().confirmDeleteApp(appItem("hostile", "Hostile", "com.example.hostile", hostile));
        world.finishDeletion();

        QCOMPARE(recordedArguments(), QStringList({"--disable-internal-agent", "/bin/rm", "-rf", "--", hostile}));
        QVERIFY(!QFileInfo::exists(hostile));
        QVERIFY(QFileInfo::exists(sibling));
        QVERIFY(QFileInfo::exists(world.keep));
        // Only the sibling is left in the folder: the bundle went and nothing new was created
        // beside it.
        QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"-rf.app"});
        // Neither $(touch pwned) nor the backticks ran: no pwned file in the working folder or the
        // bundle's folder.
        QVERIFY(!QFile::exists("pwned") && !QFile::exists(folder + "/pwned"));
        QCOMPARE(world.alerts->messages(), QStringList{"Delete Hostile?"});
    }

    // The bundle is replaced by a link while the confirmation is open: the checks run again on the very path that
    // is then removed.
    void bundleReplacedByLinkBehindTheConfirmation_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QStringList>("alerts");
        QTest::addColumn<bool>("linkRemoved");
        const QString system = writeBundle(systemRoot() + QStringLiteral("/System/Applications"), QStringLiteral("Mail"),
                                           QStringLiteral("com.example.mail"));
        const QString copy = writeBundle(elsewhere(), QStringLiteral("Mail"),
                                         QStringLiteral("com.example.mail"));
        const QString stranger = writeBundle(elsewhere(), QStringLiteral("Other"),
                                             QStringLiteral("com.example.other"));
        // The link leads into System/Applications, so the second check refuses with the system
        // alert.
        QTest::newRow("link to a system application")
            << system << QStringList({"Delete Mail?", LocalizedStrings::systemAppNotSupported()}) << false;
        // The link leads to a bundle with another identifier, so the second check fails
        // verification.
        QTest::newRow("link to another application")
            << stranger << QStringList({"Delete Mail?", LocalizedStrings::deleteFailed()}) << false;
        // The link leads to another bundle with Mail's identifier, so the removal goes ahead on
        // the link alone.
        QTest::newRow("link to a copy: only the link goes") << copy << QStringList({"Delete Mail?"}) << true;
    }
    void bundleReplacedByLinkBehindTheConfirmation()
    {
        QFETCH(QString, target);
        QFETCH(bool, linkRemoved);
        DeleteWorld world;
        const QString mail = writeBundle(applicationsFolder(), QStringLiteral("Mail"), QStringLiteral("com.example.mail"));
        world.install(appItem("mail", "Mail", "com.example.mail", mail));
        // While the confirmation shows, Mail's folder is swapped for a symbolic link to the row's
        // target, so the checks made after the answer see the link.
        world.alerts->onShow = [&](const Alert& alert, QWidget*) {
            if (alert.messageText == QLatin1String("Delete Mail?")) {
                QVERIFY(QDir(mail).removeRecursively());
                QVERIFY(QFile::link(target, mail));
            }
        };
        world.controller->appDeletion().confirmDeleteApp(appItem("mail", "Mail", "com.example.mail", mail));
        world.finishDeletion();
        QTEST(world.alerts->messages(), "alerts");
        // Only the copy row removes the link itself; the refusing rows leave it in place.
        QCOMPARE(QFileInfo(mail).isSymLink(), !linkRemoved);
        // The link's target survives in every row: removal never follows the link into it.
        QVERIFY(QFileInfo::exists(target + "/Contents/Info.plist"));
    }

    void failedSaveIsTold()
    {
        DeleteWorld world;
        const QString draft = writeBundle(applicationsFolder(), QStringLiteral("Draft"), QStringLiteral("com.example.draft"));
        world.install(appItem("draft", "Draft", "com.example.draft", draft));
        // A file where the storage folder should be: the save cannot write.
        QVERIFY(QDir(world.storage.path()).removeRecursively());
        writeText(world.storage.path(), "in the way");
        world.controller->appDeletion().confirmDeleteApp(appItem("draft", "Draft", "com.example.draft", draft));
        world.finishDeletion();
        // The bundle stays deleted even though the save of the layout failed afterwards.
        QVERIFY(!QFileInfo::exists(draft));
        // The failed save adds a second alert after the confirmation.
        QCOMPARE(world.alerts->messages(), QStringList({"Delete Draft?", LocalizedStrings::layoutNotSaved()}));
        QVERIFY(world.alerts->shown.back().informativeText.startsWith(
            "Draft was deleted, but Quillspan could not save the updated layout.\n"));
        // The updated layout stays in memory for the next save.
        QVERIFY(!layoutHolds(world.store->rootPages(), "com.example.draft"));
    }

    // The promotion in the confirmation: Open and View open the store page and end the confirmation as Cancel;
    // the close button fades the banner out, the flag outlives a restart, and Delete still deletes.
    void storeAddressIsAnHttpsAddressFromTheBundle_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QUrl>("url");
        QTest::newRow("https") << QVariant(QStringLiteral("https://store.example.org/app/brisk"))
                               << QUrl(QStringLiteral("https://store.example.org/app/brisk"));
        QTest::newRow("the store application's scheme")
            << QVariant(QStringLiteral("macappstore://store.example.org/app/brisk")) << QUrl();
        QTest::newRow("plain http") << QVariant(QStringLiteral("http://store.example.org/app/brisk")) << QUrl();
        QTest::newRow("no host") << QVariant(QStringLiteral("https:///app/brisk")) << QUrl();
        QTest::newRow("not an address") << QVariant(QStringLiteral("store page")) << QUrl();
        QTest::newRow("not text") << QVariant(42) << QUrl();
        QTest::newRow("missing") << QVariant() << QUrl();
    }
    void storeAddressIsAnHttpsAddressFromTheBundle()
    {
        QFETCH(QVariant, value);
        QFETCH(QUrl, url);
        QVariantMap info;
        // A missing value is left out of the map entirely rather than stored as an invalid
        // QVariant.
        if (value.isValid())
            info.insert(QStringLiteral("DeleteConfirmBannerStoreURL"), value);
        // Only an https address with a host is accepted; other schemes, plain http, no host, plain
        // text, a number or no key give nothing, compared here as an empty QUrl.
        QCOMPARE(deleteConfirmBannerStoreURL(info).value_or(QUrl()), url);
        // The main bundle names a page the desktop's browser opens.
        QVERIFY(deleteConfirmBannerStoreURL());
        // The main bundle's own address must pass the same https rule.
        QCOMPARE(deleteConfirmBannerStoreURL()->scheme(), QStringLiteral("https"));
    }

    // The banner in both appearances, into delete_banner_<light|dark>.png beside the test program, for people to
    // look at: without the maker's logo asset it shows the program's own icon.
    void picturesOfTheBanner_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void picturesOfTheBanner()
    {
        QFETCH(bool, dark);
        // The application palette is global, so the original is kept to be put back once the
        // picture is saved.
        const QPalette original = QApplication::palette();
        if (dark)
            QApplication::setPalette(paletteForAppearance(original, true));
        UserDefaults defaults;
        // No callbacks are given, since the picture needs none.
        std::unique_ptr<QWidget> banner(makeDeleteConfirmBanner(defaults, {}, {}));
        QVERIFY(banner);
        const QImage picture = banner->grab().toImage();
        // The banner is 440 by 82, scaled by the device pixel ratio for the grabbed picture.
        QCOMPARE(picture.size(), QSize(440, 82) * banner->devicePixelRatioF());
        QVERIFY(picture.save(QCoreApplication::applicationDirPath()
                             + QStringLiteral("/delete_banner_%1.png").arg(dark ? "dark" : "light")));
        QApplication::setPalette(original);
    }

    void bannerOpensTheStoreAndCancels_data()
    {
        QTest::addColumn<bool>("onView");
        QTest::newRow("click on the banner") << false;
        QTest::newRow("View") << true;
    }
    void bannerOpensTheStoreAndCancels()
    {
        QFETCH(bool, onView);
        DeleteWorld world;
        const QString mail = writeBundle(applicationsFolder(), QStringLiteral("Mail"), QStringLiteral("com.example.mail"));
        world.install(appItem("mail", "Mail", "com.example.mail", mail));
        // Runs inside the presenter's show, while the banner is live: it clicks either the View
        // button or the banner body at (200, 70).
        world.alerts->onShow = [onView](const Alert&, QWidget* accessory) {
            auto* banner = qobject_cast<DeleteConfirmAppStoreBannerView*>(accessory);
            QVERIFY(banner);
            QCOMPARE(banner->cursor().shape(), Qt::PointingHandCursor);
            if (onView)
                QTest::mouseClick(banner->viewButton(), Qt::LeftButton);
            else
                QTest::mouseClick(banner, Qt::LeftButton, {}, QPoint(200, 70));
        };
        // The queued answer is Delete, yet Mail must survive: the banner ends the confirmation as
        // Cancel before that answer is used.
        world.alerts->answers = {0};
        world.controller->appDeletion().confirmDeleteApp(appItem("mail", "Mail", "com.example.mail", mail));
        world.finishDeletion();
        // Exactly one address is opened, the main bundle's store page.
        QCOMPARE(world.workspace.openedUrls, QList<QUrl>{*deleteConfirmBannerStoreURL()});
        QVERIFY(QFileInfo::exists(mail));
        QCOMPARE(world.alerts->messages(), QStringList{"Delete Mail?"});
    }

    void closedBannerStaysAwayAndDeleteStillDeletes()
    {
        DeleteWorld world;
        const QString mail = writeBundle(applicationsFolder(), QStringLiteral("Mail"), QStringLiteral("com.example.mail"));
        world.install(appItem("mail", "Mail", "com.example.mail", mail));
        QPointer<QWidget> closed;
        world.alerts->onShow = [&](const Alert&, QWidget* accessory) {
            auto* banner = qobject_cast<DeleteConfirmAppStoreBannerView*>(accessory);
            QVERIFY(banner);
            // Shown explicitly, so the visibility checks below start from a visible banner.
            banner->show();
            QTest::mouseClick(banner->closeButton(), Qt::LeftButton);
            // The flag is set at once; the banner fades for 0.16 s and then hides.
            QVERIFY(UserDefaults::standard().boolForKey(deleteConfirmBannerDismissedKey));
            // 0.1 s into the 0.16 s fade the banner is still visible; 0.06 s later the fade has
            // ended and it is hidden.
            world.clock.advance(0.1);
            QVERIFY(banner->isVisible());
            world.clock.advance(0.06);
            QVERIFY(!banner->isVisible());
        };
        world.alerts->answers = {0};
        world.controller->appDeletion().confirmDeleteApp(appItem("mail", "Mail", "com.example.mail", mail));
        world.finishDeletion();
        QVERIFY(!QFileInfo::exists(mail));
        QVERIFY(world.workspace.openedUrls.isEmpty());

        // After a restart, the next confirmation comes without the banner.
        QVERIFY(UserDefaults::standard().synchronize());
        UserDefaults restarted(UserDefaults::standardFilePath());
        QVERIFY(restarted.boolForKey(deleteConfirmBannerDismissedKey));
        // With the flag set, makeDeleteConfirmBanner makes no banner at all.
        QVERIFY(!makeDeleteConfirmBanner(restarted, {}, {}));
        world.alerts->onShow = [](const Alert&, QWidget* accessory) { QCOMPARE(accessory, nullptr); };
        world.alerts->answers = {1};
        // The second confirmation is for Keep and is answered Cancel, so Keep stays.
        world.controller->appDeletion().confirmDeleteApp(appItem("keep", "Keep", "com.example.keep", world.keep));
        QCOMPARE(world.alerts->shown.size(), 2);
        // The standard defaults are shared by later tests, so the flag is removed again to let
        // them see the banner.
        UserDefaults::standard().removeObject(deleteConfirmBannerDismissedKey);
    }

    // The confirmation as a real window-modal dialog: Return answers Delete, Escape nothing, and the banner's View
    // ends it as Cancel.
    void confirmationDialogAnswers_data()
    {
        QTest::addColumn<int>("action");
        QTest::addColumn<int>("answer");
        // action 0 presses Return, 1 presses Escape and 2 clicks View; the answers expected are
        // Delete (0), no button (-1) and Cancel (1).
        QTest::newRow("Return") << 0 << 0;
        QTest::newRow("Escape") << 1 << -1;
        QTest::newRow("View on the banner") << 2 << 1;
    }
    void confirmationDialogAnswers()
    {
        QFETCH(int, action);
        QWidget window;
        window.resize(800, 600);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        Alert alert{Alert::Style::warning, "Delete Mail?", "Gone for good.", {"Delete", "Cancel"}};
        QPointer<DeleteConfirmAppStoreBannerView> banner;
        // The presenter passes a function that ends the alert; the banner's first callback ends it
        // with 1, the Cancel index.
        alert.makeAccessoryView = [&banner](const std::function<void(int)>& endAlert) {
            banner = makeDeleteConfirmBanner(UserDefaults::standard(), [endAlert] { endAlert(1); }, {});
            return banner.data();
        };
        std::optional<int> answer;
        FakeWorkspace workspace;
        DialogAlertPresenter().show(alert, &window, [&answer](int value) { answer = value; });
        QVERIFY(banner);
        // The banner's top-level window is the dialog the presenter made, which must be a
        // window-modal child of the test window.
        QWidget* dialog = banner->window();
        QCOMPARE(dialog->parentWidget(), &window);
        QCOMPARE(dialog->windowModality(), Qt::WindowModal);
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        if (action == 0)
            QTest::keyClick(dialog, Qt::Key_Return);
        else if (action == 1)
            QTest::keyClick(dialog, Qt::Key_Escape);
        else
            QTest::mouseClick(banner->viewButton(), Qt::LeftButton);
        // Polls, since the dialog gives its answer through the event loop after the key press or
        // click.
        QTRY_VERIFY(answer.has_value());
        QTEST(*answer, "answer");
    }
};

QUILLSPAN_TEST_MAIN(tst_AppDeletion)
#include "tst_AppDeletion.moc"
