#include "HostileFiles.h"
#include "TestMain.h"

#include "platform/Dispatch.h"
#include "platform/NotificationCenter.h"
#include "platform/OutsideFile.h"
#include "platform/PropertyList.h"
#include "platform/UserDefaults.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QThread>
#include <QTimeZone>

#include <optional>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace quill;

Q_DECLARE_METATYPE(quill::PropertyList::Kind)

namespace {

QByteArray bigEndian(quint64 value, int width)
{
    QByteArray out;
    // Bytes above the eighth are the high bytes of a wider integer: zero.
    for (int i = width - 1; i >= 0; --i)
        out.append(i < 8 ? char((value >> (8 * i)) & 0xFF) : '\0');
    return out;
}

// A binary property list of the given objects (object 0 at the top); the trailer gives references and offsets as
// `refWidth` and `offsetWidth` bytes wide (the objects' references are written by the caller).
QByteArray binaryPropertyList(const QList<QByteArray>& objects, int refWidth = 4, int offsetWidth = 4)
{
    QByteArray bytes = "bplist00";
    QByteArray table;
    for (const QByteArray& object : objects) {
        table += bigEndian(quint64(bytes.size()), std::min(offsetWidth, 8)).rightJustified(offsetWidth, '\0');
        bytes += object;
    }
    const quint64 tableOffset = quint64(bytes.size());
    return bytes + table + QByteArray(6, '\0') + char(offsetWidth) + char(refWidth)
        + bigEndian(quint64(objects.size()), 8) + bigEndian(0, 8) + bigEndian(tableOffset, 8);
}

QByteArray utf16Object(const QString& text)
{
    QByteArray object(1, char(0x60 | text.size()));
    for (const QChar c : text)
        object += bigEndian(c.unicode(), 2);
    return object;
}

// A dictionary of one key and value, given as objects.
QByteArray binaryDictionary(const QByteArray& key, const QByteArray& value)
{
    return binaryPropertyList({"\xD1" + bigEndian(1, 4) + bigEndian(2, 4), key, value});
}

// Documents that could only be walked by bending the format's rules: reference or offset widths of more than 8
// bytes, and element counts written as 16-byte integers. Each holds what the reader behind a looser check
// expands to copies of shared objects or nests without end; all are refused.
QList<std::pair<const char*, QByteArray>> binaryDocumentsBeyondTheRules()
{
    const QByteArray v("\x51v", 2);
    return {
        {"references 16 bytes wide", binaryPropertyList({"\xD1" + bigEndian(1, 16) + bigEndian(2, 16), "\x51k", v}, 16)},
        {"references 0 bytes wide", binaryPropertyList({"\xD1", "\x51k", v}, 0)},
        {"offsets 16 bytes wide", binaryPropertyList({"\xD1" + bigEndian(1, 4) + bigEndian(2, 4), "\x51k", v}, 4, 16)},
        {"array count as a 16-byte integer", binaryPropertyList({"\xAF\x14" + bigEndian(1, 16) + bigEndian(1, 4), v})},
        {"dictionary count as a 16-byte integer",
         binaryPropertyList({"\xDF\x14" + bigEndian(1, 16) + bigEndian(1, 4) + bigEndian(2, 4), "\x51k", v})},
    };
}

// XML arrays nested `depth` deep, each opened by `tag`.
QByteArray xmlNestedArrays(const QByteArray& tag, int depth)
{
    return "<?xml version=\"1.0\"?><plist version=\"1.0\">" + tag.repeated(depth) + QByteArray("</array>").repeated(depth)
        + "</plist>";
}

// An XML dictionary of `keys` keys, each with an empty string.
QByteArray xmlDictionary(int keys)
{
    QByteArray bytes = "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>";
    for (int i = 0; i < keys; ++i)
        bytes += "<key>CFKey" + QByteArray::number(i) + "</key><string/>";
    return bytes + "</dict></plist>";
}

} // namespace

class TestUserDefaults : public QObject {
    Q_OBJECT

    QString path() const { return quill::test::isolatedDirectory() + "/defaults.plist"; }

private slots:
    void cleanup()
    {
        QFile::remove(path());
        QFile::remove(path() + ".damaged");
    }

    void everyKindRoundTripsThroughTheFile()
    {
        const QDateTime date(QDate(2026, 3, 4), QTime(5, 6, 7), QTimeZone::utc());
        const QVariantMap nested{{"inner", QVariantList{1, "two", 3.5}}, {"flag", false}};
        const QString controlText = QString::fromUtf16(u"bell \a, escape \x1b, \x01 and \uE001");
        {
            UserDefaults defaults(path());
            defaults.setBool("bool", true);
            defaults.setInteger("int", -42);
            defaults.setDouble("real", 150.5);
            defaults.setObject("text", QStringLiteral("héllo <&> \"quoted\""));
            defaults.setObject("date", date);
            defaults.setObject("data", QByteArray("\x00\x01\xff", 3));
            defaults.setObject("array", QVariantList{1, "a", true});
            defaults.setObject("dict", nested);
            // Control characters, which the XML is written with as they are, beside one of the private characters
            // that could stand in for them while it is read.
            defaults.setObject(controlText, controlText);
            defaults.setDouble("infinite", -qInf());
            QVERIFY(defaults.synchronize());
        }
        UserDefaults reread(path());
        QCOMPARE(reread.objectForKey("bool").typeId(), int(QMetaType::Bool));
        QCOMPARE(reread.boolForKey("bool"), true);
        QCOMPARE(reread.integerForKey("int"), -42);
        QCOMPARE(reread.objectForKey("real").typeId(), int(QMetaType::Double));
        QCOMPARE(reread.doubleForKey("real"), 150.5);
        QCOMPARE(reread.stringForKey("text"), QStringLiteral("héllo <&> \"quoted\""));
        QCOMPARE(reread.dateForKey("date"), date);
        QCOMPARE(reread.dataForKey("data"), QByteArray("\x00\x01\xff", 3));
        QCOMPARE(reread.arrayForKey("array"), (QVariantList{1LL, "a", true}));
        QCOMPARE(reread.dictionaryForKey("dict").value("inner").toList().value(1).toString(), QString("two"));
        QCOMPARE(reread.stringForKey(controlText), controlText);
        QCOMPARE(reread.doubleForKey("infinite"), -qInf());
    }

    void changesReachTheFileWithoutAnExplicitFlush()
    {
        {
            UserDefaults defaults(path());
            defaults.setInteger("a", 1);
            defaults.setInteger("b", 2);
            QTRY_VERIFY(QFile::exists(path()));
        }
        QCOMPARE(UserDefaults(path()).integerForKey("b"), 2);
    }

    void typedReadsOfOtherKinds_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<bool>("asBool");
        QTest::addColumn<qint64>("asInteger");
        QTest::addColumn<double>("asDouble");
        QTest::addColumn<bool>("isNumber");
        QTest::newRow("absent") << QVariant() << false << qint64(0) << 0.0 << false;
        QTest::newRow("text YES") << QVariant("YES") << true << qint64(0) << 0.0 << false;
        QTest::newRow("text number") << QVariant(" 12 ") << true << qint64(12) << 12.0 << false;
        QTest::newRow("fraction") << QVariant(2.75) << true << qint64(2) << 2.75 << true;
        QTest::newRow("zero") << QVariant(0) << false << qint64(0) << 0.0 << true;
        QTest::newRow("date") << QVariant(QDateTime::currentDateTimeUtc()) << false << qint64(0) << 0.0 << false;
        QTest::newRow("nan") << QVariant(qQNaN()) << true << qint64(0) << qQNaN() << true;
    }
    void typedReadsOfOtherKinds()
    {
        QFETCH(QVariant, stored);
        QFETCH(bool, asBool);
        QFETCH(qint64, asInteger);
        QFETCH(double, asDouble);
        QFETCH(bool, isNumber);
        UserDefaults defaults;
        defaults.setObject("k", stored);
        QCOMPARE(defaults.boolForKey("k"), asBool);
        QCOMPARE(defaults.integerForKey("k"), asInteger);
        if (qIsNaN(asDouble))
            QVERIFY(qIsNaN(defaults.doubleForKey("k")));
        else
            QCOMPARE(defaults.doubleForKey("k"), asDouble);
        QCOMPARE(UserDefaults::isNumber(defaults.objectForKey("k")), isNumber);
    }

    void registeredDefaultsAreReadButNeverWritten()
    {
        {
            UserDefaults defaults(path());
            defaults.registerDefaults({{"NSApplicationCrashOnExceptions", true}});
            QVERIFY(defaults.boolForKey("NSApplicationCrashOnExceptions"));
            defaults.setInteger("stored", 1);
        }
        UserDefaults reread(path());
        QVERIFY(!reread.objectForKey("NSApplicationCrashOnExceptions").isValid());
        reread.removeObject("stored");
        QVERIFY(!reread.objectForKey("stored").isValid());
    }

    void damagedFilesAreKeptAsideAndTheDefaultsStartEmpty_data()
    {
        QTest::addColumn<QByteArray>("contents");
        QByteArray xml = PropertyList::toXml(QVariantMap{{"launchpad.rows", 6}, {"text", "abc"}});
        QTest::newRow("truncated xml") << xml.left(xml.size() / 2);
        QByteArray binary = PropertyList::toBinary(QVariantMap{{"launchpad.rows", 6}});
        QTest::newRow("truncated binary") << binary.left(binary.size() - 5);
        QTest::newRow("array at root") << PropertyList::toXml(QVariantList{1, 2});
        QTest::newRow("garbage") << QByteArray("\x00\x01garbage", 9);
        QTest::newRow("NUL in a key") << binaryDictionary(utf16Object(QStringView(u"a\0b\u00e9", 4).toString()), "\x51v");
        QTest::newRow("objects shared past the cap") << test::sharingPropertyList(10, 13);
        for (const auto& [name, bytes] : binaryDocumentsBeyondTheRules())
            QTest::newRow(name) << bytes;
        QTest::newRow("xml nesting hidden by an attribute") << xmlNestedArrays("<array x=\"<!--\">", 200'000);
    }
    void damagedFilesAreKeptAsideAndTheDefaultsStartEmpty()
    {
        QFETCH(QByteArray, contents);
        {
            QFile file(path());
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(contents);
        }
        UserDefaults defaults(path());
        QVERIFY(defaults.dictionaryRepresentation().isEmpty());
        QFile aside(path() + ".damaged");
        QVERIFY(aside.open(QIODevice::ReadOnly));
        QCOMPARE(aside.readAll(), contents);
        defaults.setInteger("after", 3);
        QVERIFY(defaults.synchronize());
        QCOMPARE(UserDefaults(path()).integerForKey("after"), 3);
    }

    // A save killed while it writes leaves its temporary file beside the settings, and the next start removes it;
    // a file the writer cannot have made stays, whatever its name. What an earlier version's writer (which took no
    // lock) left goes only when it has not changed since the system started: until then that writer may live.
    void onlyLeftoversOfInterruptedSavesAreRemoved_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("changedBeforeTheSystemStarted");
        QTest::addColumn<bool>("removed");
        for (const char* name : {"defaults.plist.backup", "defaults.plist.old123", "defaults.plist.Ab12Cd",
                                 "defaults.plist.damaged", ".defaults.plist.quillspan-partial-Ab12C",
                                 ".other.plist.quillspan-partial-Ab12Cd", ".defaults.plist.quillspan-locked-Ab12C"})
            QTest::newRow(name) << QString(name) << true << false;
        QTest::newRow("an earlier version's, changed now")
            << ".defaults.plist.quillspan-partial-Ab12Cd" << false << false;
        QTest::newRow("an earlier version's, changed before the system started")
            << ".defaults.plist.quillspan-partial-Ab12Cd" << true << true;
    }
    void onlyLeftoversOfInterruptedSavesAreRemoved()
    {
        QFETCH(QString, name);
        QFETCH(bool, changedBeforeTheSystemStarted);
        QFETCH(bool, removed);
        const QString folder = quill::test::isolatedDirectory() + "/leftovers";
        const auto removeFolder = qScopeGuard([&] { QDir(folder).removeRecursively(); });
        const QString settings = folder + "/defaults.plist";
        {
            UserDefaults defaults(settings);
            defaults.setInteger("launchpad.rows", 6);
            QVERIFY(defaults.synchronize());
        }
        QFile user(folder + "/" + name);
        QVERIFY(user.open(QIODevice::WriteOnly));
        user.write("kept by the user");
        user.flush();
        if (changedBeforeTheSystemStarted)
            QVERIFY(user.setFileTime(QDateTime(QDate(2001, 1, 1), QTime(0, 0), QTimeZone::utc()),
                                     QFileDevice::FileModificationTime));
        user.close();
        const QStringList leftovers = test::leftoversOfAKilledSave(folder, [&] {
            UserDefaults defaults(settings);
            defaults.setObject("large", QByteArray(1 << 20, 'x'));
            defaults.synchronize();
        });

        UserDefaults defaults(settings);
        QCOMPARE(defaults.integerForKey("launchpad.rows"), 6);
        QCOMPARE(leftovers.size(), 1);
        QVERIFY(!QFileInfo::exists(folder + "/" + leftovers.first()));
        QCOMPARE(!user.exists(), removed);
        if (removed)
            return;
        QVERIFY(user.open(QIODevice::ReadOnly));
        QCOMPARE(user.readAll(), QByteArray("kept by the user"));
    }

    // A second process that reads the settings (an installer, a second start) while the running program is in the
    // middle of saving them leaves that save's temporary file where it is, and the save goes through.
    void aSaveUnderWayInAnotherProcessKeepsItsFile()
    {
        const QString folder = quill::test::isolatedDirectory() + "/under-way";
        const auto removeFolder = qScopeGuard([&] { QDir(folder).removeRecursively(); });
        const QString settings = folder + "/defaults.plist";
        {
            UserDefaults defaults(settings);
            defaults.setInteger("launchpad.rows", 6);
            QVERIFY(defaults.synchronize());
        }
        test::SaveStoppedMidWrite running(settings, [&] {
            UserDefaults defaults(settings);
            // Large, so that its write takes a while.
            defaults.setObject("large", QByteArray(8 << 20, 'x'));
            defaults.setInteger("launchpad.rows", 7);
            return defaults.synchronize();
        });
        QVERIFY(!running.temporaryName().isEmpty());

        const UserDefaults secondStart(settings);
        QCOMPARE(secondStart.integerForKey("launchpad.rows"), 6);
        QVERIFY(QFileInfo::exists(folder + "/" + running.temporaryName()));
        QVERIFY(running.finish());
        QCOMPARE(UserDefaults(settings).integerForKey("launchpad.rows"), 7);
    }

    // Another process writes the same settings (an installer records its tracking code while the program runs).
    // Whether it saved before this one saves or is in the middle of its save meanwhile, the file ends with the keys
    // each one set or removed, and this one then holds the other's too. A save from the main queue that finds the
    // other one writing does not wait for it, nor tells a failure: it is tried again.
    void neitherOfTwoWritersDropsTheOthersKeys_data()
    {
        QTest::addColumn<bool>("otherStillSaving");
        QTest::newRow("the other saved before") << false;
        QTest::newRow("the other saves meanwhile") << true;
    }
    void neitherOfTwoWritersDropsTheOthersKeys()
    {
        QFETCH(bool, otherStillSaving);
        TestClock clock;
        installDispatchClock(&clock);
        const auto uninstall = qScopeGuard([] { installDispatchClock(nullptr); });
        const QString folder = quill::test::isolatedDirectory() + "/two-writers";
        const auto removeFolder = qScopeGuard([&] { QDir(folder).removeRecursively(); });
        const QString settings = folder + "/defaults.plist";
        const auto stored = [&] {
            return PropertyList::readFile(settings, PropertyList::Kind::userDefaults).value_or(QVariant()).toMap();
        };
        {
            UserDefaults defaults(settings);
            defaults.setInteger("launchpad.rows", 6);
            defaults.setObject("old", "removed by the other");
            QVERIFY(defaults.synchronize());
        }
        UserDefaults running(settings);
        test::SaveStoppedMidWrite other(settings, [&] {
            UserDefaults defaults(settings);
            defaults.setObject("Code", "ab12");
            defaults.removeObject("old");
            // Large, so that its write takes a while.
            defaults.setObject("large", QByteArray(8 << 20, 'x'));
            return defaults.synchronize();
        });
        QVERIFY(!other.temporaryName().isEmpty());
        if (!otherStillSaving)
            QVERIFY(other.finish());

        running.setBool("launchpad.fullscreen", true);
        clock.runPending();
        if (otherStillSaving) {
            QVERIFY(!running.saveFailure());
            QVERIFY(!stored().contains("launchpad.fullscreen"));
            QVERIFY(other.finish());
            clock.advance(UserDefaults::saveRetryDelay);
        }
        const QVariantMap file = stored();
        QCOMPARE(file.value("Code").toString(), QString("ab12"));
        QVERIFY(file.value("launchpad.fullscreen").toBool());
        QCOMPARE(file.value("launchpad.rows").toLongLong(), 6);
        QVERIFY(!file.contains("old"));
        QVERIFY(!running.saveFailure());
        QCOMPARE(running.stringForKey("Code"), QString("ab12"));
        QVERIFY(!running.objectForKey("old").isValid());
    }

    // A file that cannot be opened (another owner's, mode 000) is no damaged file: it stays where it is, as it is.
    // The values start empty and the reason is told, by the save status from the start and by every write, which
    // fails rather than write over the file and is tried again. The first write once it can be read writes the
    // changes over what it holds, and the next start reads it all.
    void aFileThatCannotBeOpenedStaysAndIsWrittenOnceItCanBeRead()
    {
        TestClock clock;
        installDispatchClock(&clock);
        const auto uninstall = qScopeGuard([] { installDispatchClock(nullptr); });
        const QString folder = quill::test::isolatedDirectory() + "/unreadable";
        const auto removeFolder = qScopeGuard([&] { QDir(folder).removeRecursively(); });
        const QString settings = folder + "/defaults.plist";
        {
            UserDefaults defaults(settings);
            defaults.setInteger("launchpad.rows", 6);
            QVERIFY(defaults.synchronize());
        }
        test::FileNobodyMayOpen unreadable(settings);
        QVERIFY(unreadable.isSet());
        const test::PermissionBitsHold hold;
        if (!hold.isSet())
            QSKIP("the system does not let this thread be held to permission bits");

        UserDefaults defaults(settings);
        const QString told = QStringLiteral("Could not read \"%1\": Permission denied").arg(settings);
        QVERIFY(defaults.dictionaryRepresentation().isEmpty());
        QCOMPARE(defaults.readFailure().value_or(QString()), QStringLiteral("Permission denied"));
        QCOMPARE(defaults.saveFailure().value_or(QString()), told);
        QVERIFY(defaults.isRetryingSaves());
        defaults.setBool("launchpad.fullscreen", true);
        QVERIFY(!defaults.synchronize());
        QCOMPARE(defaults.saveFailure().value_or(QString()), told);
        clock.advance(3 * UserDefaults::saveRetryDelay);
        QVERIFY(!QFileInfo::exists(settings + ".damaged"));

        QVERIFY(unreadable.restore());
        clock.advance(UserDefaults::saveRetryDelay);
        QVERIFY(!defaults.saveFailure());
        QVERIFY(!defaults.readFailure());
        QCOMPARE(defaults.integerForKey("launchpad.rows"), 6);
        const UserDefaults next(settings);
        QCOMPARE(next.integerForKey("launchpad.rows"), 6);
        QVERIFY(next.boolForKey("launchpad.fullscreen"));
    }

    // The file is damaged while the program runs (a hand edit with a typo). The next look at it sets it aside and
    // writes everything this object holds, not only what changed since the last write: nothing the file held when it
    // was last read is lost. That look is any write: one with a change, one with nothing to write, the quit's. A
    // writer of its own keys only leaves the file as it is.
    void aFileDamagedWhileRunningIsReplacedByAllThatIsHeld_data()
    {
        QTest::addColumn<QString>("look");
        QTest::addColumn<bool>("ownKeys");
        QTest::newRow("a change") << "change" << false;
        QTest::newRow("nothing to write") << "nothing" << false;
        QTest::newRow("the quit") << "quit" << false;
        QTest::newRow("the quit of a writer of its own keys") << "quit" << true;
    }
    void aFileDamagedWhileRunningIsReplacedByAllThatIsHeld()
    {
        QFETCH(QString, look);
        QFETCH(bool, ownKeys);
        const QString folder = quill::test::isolatedDirectory() + "/damaged-meanwhile";
        const auto removeFolder = qScopeGuard([&] { QDir(folder).removeRecursively(); });
        const QString settings = folder + "/defaults.plist";
        const QDateTime installed(QDate(2024, 2, 29), QTime(12, 0), QTimeZone::utc());
        {
            UserDefaults first(settings);
            first.setObject("Code", "ab12");
            first.setObject("launchpad.installedDate", installed);
            first.setBool("launchpad.hasCompletedOnboarding", true);
            QVERIFY(first.synchronize());
        }
        UserDefaults defaults(settings,
                              ownKeys ? UserDefaults::Holding::ownKeys : UserDefaults::Holding::everything);
        defaults.setDouble("launchpad.rows", 6);
        QVERIFY(defaults.synchronize());
        const QByteArray typo = "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>launchpad.rows</key><reel>";
        {
            QFile file(settings);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(typo);
        }
        if (look == QLatin1String("change"))
            defaults.setBool("launchpad.fullscreen", true);
        QVERIFY(look == QLatin1String("quit") ? defaults.synchronizeFinally() : defaults.synchronize());
        if (ownKeys) {
            QVERIFY(!QFileInfo::exists(settings + ".damaged"));
            QCOMPARE(OutsideFile::read(settings, OutsideFile::Kind::propertyList).value_or(QByteArray()), typo);
            return;
        }

        const UserDefaults next(settings);
        QCOMPARE(next.stringForKey("Code"), QString("ab12"));
        QCOMPARE(next.dateForKey("launchpad.installedDate"), installed);
        QVERIFY(next.boolForKey("launchpad.hasCompletedOnboarding"));
        QCOMPARE(next.doubleForKey("launchpad.rows"), 6.0);
        QCOMPARE(next.boolForKey("launchpad.fullscreen"), look == QLatin1String("change"));
        QFile aside(settings + ".damaged");
        QVERIFY(aside.open(QIODevice::ReadOnly));
        QCOMPARE(aside.readAll(), typo);
    }

    // A key set here is written as set over what the file holds, also to the value this object held (another writer
    // changed the file meanwhile), once: after that write it follows the file again, so the next write of another
    // key carries the other writer's value, not this one's. A key set to what the file holds already writes nothing.
    // A value of another kind is a change, though it reads as the same number.
    void aValueSetIsWrittenAsSetOnce()
    {
        const QString folder = quill::test::isolatedDirectory() + "/set-once";
        const auto removeFolder = qScopeGuard([&] { QDir(folder).removeRecursively(); });
        const QString settings = folder + "/defaults.plist";
        const auto otherWrites = [&](const QVariant& rows) {
            UserDefaults other(settings);
            other.setObject("launchpad.rows", rows);
            other.removeObject("launchpad.columns");
            return other.synchronize();
        };
        UserDefaults defaults(settings);
        defaults.setDouble("launchpad.rows", 6);
        defaults.setObject("launchpad.columns", 7LL);
        QVERIFY(defaults.synchronize());
        QVERIFY(otherWrites(8.0));
        defaults.setDouble("launchpad.rows", 6);
        defaults.setObject("launchpad.columns", 7LL);
        QVERIFY(defaults.synchronize());
        QCOMPARE(UserDefaults(settings).doubleForKey("launchpad.rows"), 6.0);
        QCOMPARE(UserDefaults(settings).objectForKey("launchpad.columns"), QVariant(7LL));

        QVERIFY(otherWrites(8.0));
        defaults.setBool("launchpad.fullscreen", true);
        QVERIFY(defaults.synchronize());
        const UserDefaults next(settings);
        QCOMPARE(next.doubleForKey("launchpad.rows"), 8.0);
        QVERIFY(!next.objectForKey("launchpad.columns").isValid());
        QVERIFY(next.boolForKey("launchpad.fullscreen"));
        QCOMPARE(defaults.doubleForKey("launchpad.rows"), 8.0);
        QVERIFY(!defaults.objectForKey("launchpad.columns").isValid());

        const auto inode = [&] {
            struct stat status {};
            return ::stat(QFile::encodeName(settings).constData(), &status) == 0 ? status.st_ino : ino_t(0);
        };
        const ino_t written = inode();
        defaults.setDouble("launchpad.rows", 8);
        defaults.removeObject("launchpad.columns");
        QVERIFY(defaults.synchronize());
        QCOMPARE(inode(), written);
        defaults.setInteger("launchpad.rows", 8);
        QVERIFY(defaults.synchronize());
        QVERIFY(inode() != written);
        QCOMPARE(UserDefaults(settings).objectForKey("launchpad.rows").typeId(), QMetaType::LongLong);
    }

    // The file is damaged in place while the program runs, on a full disk: the next write sets it aside and cannot
    // write its replacement. Every try after it writes all this object holds, not only what was changed, until one
    // goes through once there is room again: then the file holds it all, and later writes only what changes. Each
    // try goes over the file as it stands: when another writer (an installer) stored its values in the file that was
    // missing once there was room, they stay, and only what the file lacks comes from what is held, but for the keys
    // set here meanwhile, which are written as set.
    void theReplacementOfAFileSetAsideIsAllThatIsHeldUntilWritten_data()
    {
        QTest::addColumn<bool>("otherWriter");
        QTest::newRow("alone") << false;
        QTest::newRow("another writer once there is room") << true;
    }
    void theReplacementOfAFileSetAsideIsAllThatIsHeldUntilWritten()
    {
        QFETCH(bool, otherWriter);
        const QString folder = quill::test::isolatedDirectory() + "/set-aside-full";
        const auto removeFolder = qScopeGuard([&] { QDir(folder).removeRecursively(); });
        const QString settings = folder + "/defaults.plist";
        const QDateTime installed(QDate(2024, 2, 29), QTime(12, 0), QTimeZone::utc());
        UserDefaults defaults(settings);
        defaults.setObject("Code", "ab12");
        defaults.setObject("launchpad.installedDate", installed);
        defaults.setDouble("launchpad.rows", 6);
        defaults.setObject("padding", QByteArray(4096, 'x'));
        QVERIFY(defaults.synchronize());
        {
            QFile file(settings);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write("<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>launchpad.rows</key><reel>");
        }
        {
            test::FileSizeLimit fullDisk(1024);
            QVERIFY(fullDisk.isSet());
            defaults.setBool("launchpad.fullscreen", true);
            QVERIFY(!defaults.synchronize());
            QVERIFY(defaults.isRetryingSaves());
            QVERIFY(QFileInfo::exists(settings + ".damaged"));
            QVERIFY(!QFileInfo::exists(settings));
            QVERIFY(!defaults.synchronize());
            if (otherWriter)
                defaults.setDouble("launchpad.rows", 7);
        }
        if (otherWriter) {
            UserDefaults installer(settings, UserDefaults::Holding::ownKeys);
            installer.setObject("Code", "cd34");
            installer.setDouble("launchpad.rows", 8);
            QVERIFY(installer.synchronize());
        }
        QVERIFY(defaults.synchronize());
        const UserDefaults next(settings);
        const QString code = otherWriter ? "cd34" : "ab12";
        QCOMPARE(next.stringForKey("Code"), code);
        QCOMPARE(defaults.stringForKey("Code"), code);
        QCOMPARE(next.dateForKey("launchpad.installedDate"), installed);
        QCOMPARE(next.doubleForKey("launchpad.rows"), otherWriter ? 7.0 : 6.0);
        QVERIFY(next.boolForKey("launchpad.fullscreen"));
        QCOMPARE(next.dataForKey("padding").size(), 4096);

        {
            UserDefaults other(settings);
            other.removeObject("Code");
            QVERIFY(other.synchronize());
        }
        defaults.setDouble("launchpad.rows", 7);
        QVERIFY(defaults.synchronize());
        QVERIFY(!UserDefaults(settings).objectForKey("Code").isValid());
    }

    // The settings file is a link into the user's dotfiles, and what it leads to is damaged: before this object is
    // made, or while it is held. The link stays as the user set it up: a whole copy of what it leads to is kept
    // aside beside the link, once, and the replacement is written through the link.
    void aLinkedFileStaysALink_data()
    {
        QTest::addColumn<bool>("beforeTheStart");
        QTest::newRow("damaged before the start") << true;
        QTest::newRow("damaged while held") << false;
    }
    void aLinkedFileStaysALink()
    {
        QFETCH(bool, beforeTheStart);
        const QString folder = quill::test::isolatedDirectory() + "/linked";
        const auto removeFolder = qScopeGuard([&] { QDir(folder).removeRecursively(); });
        const QString target = folder + "/dotfiles/quillspan.plist";
        const QString settings = folder + "/config/defaults.plist";
        QVERIFY(QDir().mkpath(folder + "/dotfiles") && QDir().mkpath(folder + "/config"));
        {
            UserDefaults dotfiles(target);
            dotfiles.setObject("Code", "ab12");
            QVERIFY(dotfiles.synchronize());
        }
        QVERIFY(QFile::link(target, settings));
        const QByteArray typo = "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>launchpad.rows</key><reel>";
        const auto damage = [&] {
            QFile file(target);
            return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(typo) == typo.size();
        };
        std::optional<UserDefaults> defaults;
        if (beforeTheStart) {
            QVERIFY(damage());
            defaults.emplace(settings);
            QCOMPARE(defaults->keptDamagedFile(), std::optional<QString>(settings + ".damaged"));
        } else {
            defaults.emplace(settings);
            QVERIFY(damage());
        }
        defaults->setBool("launchpad.fullscreen", true);
        QVERIFY(defaults->synchronize());
        QVERIFY(defaults->synchronizeFinally());

        QCOMPARE(QFileInfo(settings).symLinkTarget(), target);
        const UserDefaults next(target);
        QVERIFY(next.boolForKey("launchpad.fullscreen"));
        QCOMPARE(next.stringForKey("Code"), beforeTheStart ? QString() : QString("ab12"));
        QCOMPARE(QDir(folder + "/config").entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)
                     .filter(".damaged"),
                 QStringList{"defaults.plist.damaged"});
        QVERIFY(!QFileInfo(settings + ".damaged").isSymLink());
        QCOMPARE(OutsideFile::read(settings + ".damaged", OutsideFile::Kind::propertyList).value_or(QByteArray()),
                 typo);
        QVERIFY(!QFileInfo::exists(target + ".damaged"));
    }

    // Every start of the program but the running launcher (a command-line mode, any added later) holds its own keys
    // of the user's settings: unless it says otherwise, it leaves a damaged settings file as it is.
    void theUsersDefaultsHoldTheirOwnKeysUnlessToldOtherwise()
    {
        const QString settings = UserDefaults::standardFilePath();
        const QByteArray typo = "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>launchpad.rows</key><reel>";
        QVERIFY(QDir().mkpath(QFileInfo(settings).absolutePath()));
        {
            QFile file(settings);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(typo);
        }
        UserDefaults& defaults = UserDefaults::standard();
        QVERIFY(defaults.readFailure());
        QVERIFY(!defaults.keptDamagedFile());
        defaults.setObject("Code", "ab12");
        QVERIFY(!defaults.synchronizeFinally());
        QVERIFY(!QFileInfo::exists(settings + ".damaged"));
        QCOMPARE(OutsideFile::read(settings, OutsideFile::Kind::propertyList).value_or(QByteArray()), typo);
    }

    // A writer that holds only its own keys (an installer) finds the file damaged: it leaves it where and as it is,
    // writes nothing, and says why, for the program to set it aside and replace it by all it holds.
    void aWriterOfItsOwnKeysLeavesADamagedFileAsItIs()
    {
        const QString folder = quill::test::isolatedDirectory() + "/own-keys";
        const auto removeFolder = qScopeGuard([&] { QDir(folder).removeRecursively(); });
        const QString settings = folder + "/defaults.plist";
        QVERIFY(QDir().mkpath(folder));
        const QByteArray typo = "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>launchpad.rows</key><reel>";
        {
            QFile file(settings);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(typo);
        }
        UserDefaults installer(settings, UserDefaults::Holding::ownKeys);
        QVERIFY(installer.readFailure());
        installer.setObject("Code", "ab12");
        QVERIFY(!installer.synchronize());
        const QString told = installer.saveFailure().value_or(QString());
        QVERIFY2(told.startsWith(QStringLiteral("Could not read \"%1\": it is no property list").arg(settings)),
                 qPrintable(told));
        QVERIFY(!QFileInfo::exists(settings + ".damaged"));
        QFile file(settings);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), typo);
    }

    // Another process holds the writers' lock (an installer that is stopped or stuck). On the thread that draws,
    // a write never waits for it: the first try that finds it held is tried again a few seconds later without a
    // word, the next says so, naming the lock file, and once the other process lets go a retry writes. A thread
    // that does not draw waits for the other process a few seconds; the quit's write waits briefly and tells what it
    // could not write.
    void anotherProcessHoldingTheLockIsNeverWaitedForWhereTheProgramDraws()
    {
        TestClock clock;
        installDispatchClock(&clock);
        const auto uninstall = qScopeGuard([] { installDispatchClock(nullptr); });
        const QString folder = quill::test::isolatedDirectory() + "/lock-held";
        const auto removeFolder = qScopeGuard([&] { QDir(folder).removeRecursively(); });
        const QString settings = folder + "/defaults.plist";
        test::SettingsWritersLockHolder holder(settings);
        QVERIFY(holder.isHeld());
        UserDefaults defaults(settings);
        const QString told = QStringLiteral("Could not write \"%1\": its lock file \"%2\" is held by another process "
                                            "that is writing it")
                                 .arg(settings, test::SettingsWritersLockHolder::lockPathOf(settings));

        QElapsedTimer tries;
        tries.start();
        defaults.setBool("launchpad.fullscreen", true);
        clock.runPending();
        QVERIFY(!defaults.saveFailure());
        QVERIFY(!defaults.synchronize());
        QCOMPARE(defaults.saveFailure().value_or(QString()), told);
        QVERIFY(defaults.isRetryingSaves());
        clock.advance(3 * UserDefaults::saveRetryDelay);
        // None of these tries waited for the other process.
        QVERIFY2(tries.elapsed() < 2000, qPrintable(QString::number(tries.elapsed())));
        QVERIFY(!QFile::exists(settings));
        holder.release();
        clock.advance(UserDefaults::saveRetryDelay);
        QVERIFY(!defaults.saveFailure());
        QVERIFY(UserDefaults(settings).boolForKey("launchpad.fullscreen"));

        test::SettingsWritersLockHolder atTheQuit(settings);
        QVERIFY(atTheQuit.isHeld());
        defaults.setInteger("launchpad.rows", 6);
        QElapsedTimer quit;
        quit.start();
        QVERIFY(!defaults.synchronizeFinally());
        QVERIFY2(quit.elapsed() >= UserDefaults::quitWaitMs && quit.elapsed() < UserDefaults::quitWaitMs + 2000,
                 qPrintable(QString::number(quit.elapsed())));
        QCOMPARE(defaults.saveFailure().value_or(QString()), told);
        QVERIFY(!defaults.isRetryingSaves());
    }

    // Another thread of the program waits for another process's write when the quit's write comes; it writes once
    // that process lets the lock go, and another writer, waiting already, takes the lock right after it. The quit
    // waits for both, this process's write and the other writer, at most its brief while in all, not for the one
    // and then again for the other. (The other writers are played here by locks on descriptors of the test's own.)
    void theQuitWaitsBrieflyInAllForOtherWrites()
    {
        const QString folder = quill::test::isolatedDirectory() + "/quit-in-all";
        const auto removeFolder = qScopeGuard([&] { QDir(folder).removeRecursively(); });
        const QString settings = folder + "/defaults.plist";
        QVERIFY(QDir().mkpath(folder));
        const QByteArray lockPath = QFile::encodeName(test::SettingsWritersLockHolder::lockPathOf(settings));
        const int first = ::open(lockPath.constData(), O_RDONLY | O_CREAT | O_CLOEXEC, 0666);
        const int second = ::open(lockPath.constData(), O_RDONLY | O_CLOEXEC);
        const auto closed = qScopeGuard([&] {
            ::close(first);
            ::close(second);
        });
        QCOMPARE(::flock(first, LOCK_EX), 0);
        // Whether the worker holds the lock: the system lists it when anyone does, and the test's own are let go.
        struct stat lockFile {};
        QCOMPARE(::stat(lockPath.constData(), &lockFile), 0);
        const QByteArray inode = ":" + QByteArray::number(quint64(lockFile.st_ino)) + " ";
        const auto lockHeld = [&] {
            QFile locks(QStringLiteral("/proc/locks"));
            return locks.open(QIODevice::ReadOnly) && locks.readAll().contains(inode);
        };
        UserDefaults defaults(settings);
        // Large, so that its write takes a moment.
        defaults.setObject("large", QByteArray(2 << 20, 'x'));
        QThread* worker = QThread::create([&] { defaults.synchronize(); });
        qint64 quitTook = -1;
        QThread* quitter = QThread::create([&] {
            QElapsedTimer quit;
            quit.start();
            defaults.synchronizeFinally();
            quitTook = quit.elapsed();
        });
        const auto joined = qScopeGuard([&] {
            ::flock(first, LOCK_UN);
            ::flock(second, LOCK_UN);
            for (QThread* thread : {worker, quitter}) {
                thread->wait();
                delete thread;
            }
        });
        worker->start();
        QThread::msleep(500);
        quitter->start();
        QThread::msleep(1000);
        QCOMPARE(::flock(first, LOCK_UN), 0);
        QElapsedTimer span;
        span.start();
        while (!lockHeld() && span.elapsed() < 10000)
            QThread::usleep(100);
        // The worker has taken what it writes: a change comes that is left for the quit to write.
        defaults.setInteger("launchpad.rows", 6);
        QCOMPARE(::flock(second, LOCK_EX), 0);
        QVERIFY(quitter->wait(10000));
        QVERIFY2(quitTook < UserDefaults::quitWaitMs + 500 * quill::test::slowdown, qPrintable(QString::number(quitTook)));
    }

    void aThreadThatDoesNotDrawWaitsForTheOtherWriter()
    {
        const QString folder = quill::test::isolatedDirectory() + "/lock-waited";
        const auto removeFolder = qScopeGuard([&] { QDir(folder).removeRecursively(); });
        const QString settings = folder + "/defaults.plist";
        test::SettingsWritersLockHolder holder(settings);
        QVERIFY(holder.isHeld());
        UserDefaults defaults(settings);
        defaults.setBool("launchpad.fullscreen", true);
        bool written = false;
        QThread* worker = QThread::create([&] { written = defaults.synchronize(); });
        worker->start();
        QThread::msleep(500);
        holder.release();
        worker->wait();
        delete worker;
        QVERIFY(written);
        QVERIFY(UserDefaults(settings).boolForKey("launchpad.fullscreen"));
    }

    // What stands where the writers' lock file should be is named in the reason every write fails with, with what it
    // is, so that the user can find it: the settings file itself is in order.
    void aLockFileInTheWayIsNamed_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("why");
        QTest::newRow("link") << "link" << "it is a symbolic link";
        QTest::newRow("folder") << "folder" << "it is a folder";
        QTest::newRow("named pipe") << "fifo" << "it is no regular file";
    }
    void aLockFileInTheWayIsNamed()
    {
        QFETCH(QString, kind);
        QFETCH(QString, why);
        const QString folder = quill::test::isolatedDirectory() + "/lock-in-the-way";
        const auto removeFolder = qScopeGuard([&] { QDir(folder).removeRecursively(); });
        const QString settings = folder + "/defaults.plist";
        const QString lock = test::SettingsWritersLockHolder::lockPathOf(settings);
        QVERIFY(QDir().mkpath(folder));
        if (kind == "link")
            QVERIFY(QFile::link(folder + "/elsewhere", lock));
        else if (kind == "folder")
            QVERIFY(QDir().mkpath(lock));
        else
            QCOMPARE(::mkfifo(QFile::encodeName(lock).constData(), 0600), 0);
        UserDefaults defaults(settings);
        defaults.setBool("launchpad.fullscreen", true);
        QVERIFY(!defaults.synchronize());
        QCOMPARE(defaults.saveFailure().value_or(QString()),
                 QStringLiteral("Could not write \"%1\": the lock file its writers share, \"%2\", cannot be used: %3")
                     .arg(settings, lock, why));
        QVERIFY(!QFile::exists(settings));
    }

    // Writes that fail (the settings' folder is a file) are told once, with the file and the system's reason, and
    // tried again every few seconds, with no further change, until one goes through once the folder is back.
    void aFailedWriteIsToldAndTriedAgainUntilItGoesThrough()
    {
        TestClock clock;
        installDispatchClock(&clock);
        const auto uninstall = qScopeGuard([] { installDispatchClock(nullptr); });
        const QString folder = quill::test::isolatedDirectory() + "/unwritable";
        const auto removeFolder = qScopeGuard([&] { QDir(folder).removeRecursively(); });
        test::FolderTakenByFile taken(folder);
        QVERIFY(taken.isTaken());
        const QString settings = folder + "/defaults.plist";
        UserDefaults defaults(settings);
        int told = 0;
        QObject observer;
        NotificationCenter::defaultCenter().addObserver(UserDefaultsSaveStatusDidChange, &defaults, &observer,
                                                        [&told](const Notification&) { ++told; });

        defaults.setBool("launchpad.fullscreen", true);
        clock.runPending();
        QCOMPARE(told, 1);
        QCOMPARE(defaults.saveFailure().value_or(QString()),
                 QStringLiteral("Could not write \"%1\": Not a directory").arg(settings));
        QVERIFY(defaults.isRetryingSaves());
        clock.advance(3 * UserDefaults::saveRetryDelay);
        QCOMPARE(told, 1);
        QVERIFY(defaults.saveFailure());

        QVERIFY(taken.restore());
        clock.advance(UserDefaults::saveRetryDelay);
        QCOMPARE(told, 2);
        QVERIFY(!defaults.saveFailure());
        QVERIFY(!defaults.isRetryingSaves());
        QVERIFY(UserDefaults(settings).boolForKey("launchpad.fullscreen"));
    }

    // The quit's write is the last: once it has failed, nothing reaches the file any more, neither a retry nor a
    // later change nor the write when the object goes, even with the folder back, so what the quit tells stays true.
    void nothingIsWrittenAfterTheFinalWrite()
    {
        TestClock clock;
        installDispatchClock(&clock);
        const auto uninstall = qScopeGuard([] { installDispatchClock(nullptr); });
        const QString folder = quill::test::isolatedDirectory() + "/final";
        const auto removeFolder = qScopeGuard([&] { QDir(folder).removeRecursively(); });
        test::FolderTakenByFile taken(folder);
        QVERIFY(taken.isTaken());
        const QString settings = folder + "/defaults.plist";
        {
            UserDefaults defaults(settings);
            defaults.setBool("launchpad.fullscreen", true);
            QVERIFY(!defaults.synchronizeFinally());
            QCOMPARE(defaults.saveFailure().value_or(QString()),
                     QStringLiteral("Could not write \"%1\": Not a directory").arg(settings));
            QVERIFY(!defaults.isRetryingSaves());
            QVERIFY(taken.restore());
            defaults.setInteger("launchpad.rows", 7);
            clock.advance(3 * UserDefaults::saveRetryDelay);
            QCOMPARE(defaults.integerForKey("launchpad.rows"), 7);
        }
        QVERIFY(QDir(folder).exists());
        QVERIFY(!QFile::exists(settings));
    }

    // A binary file whose dictionaries share their children is a few hundred bytes that the reader takes, but
    // written back as XML it would pass the cap the file is read with. It is set aside as it is at once, so what
    // the program saves after it is read at the next start.
    void settingsThatCouldNotBeWrittenBackAreSetAside()
    {
        const QByteArray sharing = test::sharingPropertyList(4, 14, 450);
        QVERIFY(sharing.size() < 600);
        const auto read = PropertyList::parse(sharing, PropertyList::Kind::userDefaults);
        QVERIFY(read);
        QVERIFY(PropertyList::toXml(*read).size() > OutsideFile::sizeCap(OutsideFile::Kind::propertyList));
        QFile file(path());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(sharing);
        file.close();
        {
            UserDefaults defaults(path());
            QVERIFY(defaults.dictionaryRepresentation().isEmpty());
            defaults.setInteger("launchpad.rows", 6);
            QVERIFY(defaults.synchronize());
        }
        QVERIFY(QFileInfo(path()).size() <= OutsideFile::sizeCap(OutsideFile::Kind::propertyList));
        QCOMPARE(UserDefaults(path()).integerForKey("launchpad.rows"), 6);
        QFile aside(path() + ".damaged");
        QVERIFY(aside.open(QIODevice::ReadOnly));
        QCOMPARE(aside.readAll(), sharing);
    }

    // The largest settings the program keeps: text that fills the file to its read cap, and as many values as the
    // reader takes. They are written and read back; one byte or one value more is refused by the writer, and the
    // file stays as it was.
    void theLargestSettingsAreWrittenAndReadBack_data()
    {
        QTest::addColumn<bool>("text");
        QTest::addColumn<int>("beyond"); // bytes or values past the largest
        QTest::newRow("text filling the file") << true << 0;
        QTest::newRow("text one byte longer") << true << 1;
        QTest::newRow("as many values as are read") << false << 0;
        QTest::newRow("one value more") << false << 1;
    }
    void theLargestSettingsAreWrittenAndReadBack()
    {
        QFETCH(bool, text);
        QFETCH(int, beyond);
#if defined(__SANITIZE_ADDRESS__)
        // Under AddressSanitizer every growth of the property-list library's arrays is a new block and a copy, so a
        // list of a million values takes longer than a test may run. The plain build runs these rows.
        if (!text)
            QSKIP("a million values are too slow to write under AddressSanitizer");
#endif
        const qint64 cap = OutsideFile::sizeCap(OutsideFile::Kind::propertyList);
        {
            UserDefaults defaults(path());
            defaults.setInteger("launchpad.rows", 6);
            QVERIFY(defaults.synchronize());
        }
        QFile file(path());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray before = file.readAll();
        file.close();

        QVariant large;
        if (text) {
            const qint64 empty = PropertyList::toXml(QVariantMap{{"launchpad.rows", 6}, {"large", QString()}}).size();
            large = QString(qsizetype(cap - empty + beyond), QLatin1Char('x'));
        } else {
            // The reader takes a million values; the dictionary, its two keys, the number and the list are five.
            large = QVariantList(qsizetype(1'000'000 - 5 + beyond), true);
        }
        {
            UserDefaults defaults(path());
            defaults.setObject("large", large);
            QCOMPARE(defaults.synchronize(), beyond == 0);
            // Told, but not tried again: that cannot help.
            QCOMPARE(defaults.saveFailure().has_value(), beyond != 0);
            QVERIFY(!defaults.isRetryingSaves());
            QVERIFY(QFileInfo(path()).size() <= cap);
            if (text && beyond == 0)
                QCOMPARE(QFileInfo(path()).size(), cap);
        }
        UserDefaults reread(path());
        QCOMPARE(reread.integerForKey("launchpad.rows"), 6);
        if (beyond == 0) {
            QCOMPARE(reread.objectForKey("large"), large);
            return;
        }
        QVERIFY(!reread.objectForKey("large").isValid());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), before);
    }

    // A file set aside earlier keeps its place whatever it is, a link to nothing included: the next damaged file
    // goes under a name of its own.
    void filesSetAsideEarlierStay()
    {
        const auto removeAside = qScopeGuard([&] { QFile::remove(path() + ".damaged-1"); });
        QVERIFY(QFile::link(path() + ".gone", path() + ".damaged"));
        QFile file(path());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("damaged");
        file.close();
        UserDefaults defaults(path());
        QVERIFY(defaults.dictionaryRepresentation().isEmpty());
        QCOMPARE(QFileInfo(path() + ".damaged").symLinkTarget(), path() + ".gone");
        QFile aside(path() + ".damaged-1");
        QVERIFY(aside.open(QIODevice::ReadOnly));
        QCOMPARE(aside.readAll(), QByteArray("damaged"));
    }

    // A damaged file was set aside and its replacement never written (the disk was full until the quit, a kill): the
    // next start finds no file but the kept ones beside it. It tells the last one kept and knows nothing of the
    // settings, as a start that found the file damaged; a writer of its own keys takes no notice.
    void aFileSetAsideButNeverReplacedIsStillTold()
    {
        const auto removeAside = qScopeGuard([&] { QFile::remove(path() + ".damaged-1"); });
        for (const QString& kept : {path() + ".damaged", path() + ".damaged-1"}) {
            QFile file(kept);
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write("damaged") == 7);
        }
        QVERIFY(!UserDefaults(path(), UserDefaults::Holding::ownKeys).keptDamagedFile());
        const UserDefaults defaults(path());
        QCOMPARE(defaults.keptDamagedFile(), std::optional<QString>(path() + ".damaged-1"));
        QVERIFY(!defaults.knowsStoredSettings());
    }

    // Whatever sits at the file's place, the defaults start empty instead of blocking or filling memory, and
    // the next save writes a good file.
    void hostileFilesAreSetAside_data()
    {
        test::addHostileFileRows();
    }
    void hostileFilesAreSetAside()
    {
        QFETCH(test::HostileFile, hostile);
        test::placeHostileFile(path(), hostile);
        UserDefaults defaults(path());
        QVERIFY(defaults.dictionaryRepresentation().isEmpty());
        defaults.setInteger("after", 3);
        QVERIFY(defaults.synchronize());
        QCOMPARE(UserDefaults(path()).integerForKey("after"), 3);
        QDir(path() + ".damaged").removeRecursively();
    }

    void propertyListNestingIsLimitedWithoutCrashing_data()
    {
        QTest::addColumn<bool>("binary");
        QTest::addColumn<QByteArray>("tag"); // opening each XML array
        QTest::addColumn<int>("depth");
        QTest::addColumn<bool>("parses");
        for (const bool binary : {false, true}) {
            const char* form = binary ? "binary" : "xml";
            QTest::addRow("%s, 257 arrays", form) << binary << QByteArray("<array>") << 257 << true;
            QTest::addRow("%s, 258 arrays", form) << binary << QByteArray("<array>") << 258 << false;
            // Deep enough to overflow the stack of a recursive parser (the file stays below 3 MB).
            QTest::addRow("%s, 300000 arrays", form) << binary << QByteArray("<array>") << 300000 << false;
        }
        // Markup inside an attribute's value is text: it neither closes the element nor opens a comment.
        const QByteArray closing = "<array x=\"/>\">";
        QTest::newRow("xml, 257 arrays, \"/>\" in an attribute") << false << closing << 257 << true;
        QTest::newRow("xml, 258 arrays, \"/>\" in an attribute") << false << closing << 258 << false;
        QTest::newRow("xml, 200000 arrays, \"/>\" in an attribute") << false << closing << 200'000 << false;
        // Not even well-formed: "<" may not stand in an attribute's value.
        QTest::newRow("xml, 257 arrays, \"<!--\" in an attribute") << false << QByteArray("<array x=\"<!--\">") << 257 << false;
    }
    void propertyListNestingIsLimitedWithoutCrashing()
    {
        QFETCH(bool, binary);
        QFETCH(QByteArray, tag);
        QFETCH(int, depth);
        QFETCH(bool, parses);
        QByteArray bytes;
        if (binary) {
            // Object i is an array holding a reference to object i + 1; the last one is empty.
            QList<QByteArray> objects;
            for (int i = 0; i < depth; ++i)
                objects << (i + 1 < depth ? '\xA1' + bigEndian(quint64(i + 1), 4) : QByteArray("\xA0", 1));
            bytes = binaryPropertyList(objects);
        } else {
            bytes = xmlNestedArrays(tag, depth);
        }
        const auto parsed = PropertyList::parse(bytes);
        QCOMPARE(bool(parsed), parses);
        if (parsed) {
            int levels = 0;
            for (QVariant value = *parsed; value.typeId() == QMetaType::QVariantList; ++levels) {
                const QVariantList list = value.toList();
                value = list.isEmpty() ? QVariant() : list.first();
            }
            QCOMPARE(levels, depth);
        }
    }

    // A NUL character never aborts: a binary string keeps it (the library asserts when asked for a copy of one).
    // A binary key holding one cannot be read from the library at all, and XML may hold none: those documents
    // are refused.
    void propertyListNulCharactersNeverAbort_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QVariant>("expected");
        const auto dict = [](const QString& key, const QVariant& value) { return QVariant(QVariantMap{{key, value}}); };
        QTest::newRow("xml string")
            << QByteArrayLiteral("<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>k</key><string>x\0y</string>"
                                 "</dict></plist>")
            << QVariant();
        QTest::newRow("binary utf-16 string")
            << binaryDictionary("\x51k", utf16Object(QStringView(u"x\0y\u00e9", 4).toString()))
            << dict("k", QStringView(u"x\0y\u00e9", 4).toString());
        QTest::newRow("xml key") << QByteArrayLiteral("<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>"
                                                       "<key>a\0b</key><string>v</string></dict></plist>")
                                 << QVariant();
        QTest::newRow("binary utf-16 key") << binaryDictionary(utf16Object(QStringView(u"a\0b\u00e9", 4).toString()), "\x51v")
                                           << QVariant();
    }
    void propertyListNulCharactersNeverAbort()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QVariant, expected);
        const auto parsed = PropertyList::parse(bytes);
        QCOMPARE(parsed.value_or(QVariant()), expected);
    }

    // A binary document may refer to one object from many places; each reference becomes a copy, so what it
    // expands to is counted before the library sees it, and held to a cap that fits what is read.
    void propertyListExpansionIsCappedByKind_data()
    {
        QTest::addColumn<int>("levels");
        QTest::addColumn<int>("references");
        QTest::addColumn<int>("leafSize");
        QTest::addColumn<PropertyList::Kind>("kind");
        QTest::addColumn<bool>("parses");
        using Kind = PropertyList::Kind;
        for (const auto& [name, kind] : {std::pair{"info", Kind::infoPlist}, std::pair{"strings", Kind::strings},
                                         std::pair{"defaults", Kind::userDefaults}}) {
            // 200 bytes on disk.
            QTest::addRow("%s, 13^10 strings", name) << 10 << 13 << 1 << kind << false;
            QTest::addRow("%s, 14^4 strings", name) << 4 << 14 << 1 << kind << true;
        }
        // About 180,000 values: a large Info.plist may have that many, a strings file not.
        QTest::newRow("info, 11^5 strings") << 5 << 11 << 1 << Kind::infoPlist << true;
        QTest::newRow("strings, 11^5 strings") << 5 << 11 << 1 << Kind::strings << false;
        // Few values, but many copies of 40 KB of text.
        QTest::newRow("defaults, 14^3 copies of 40 KB") << 3 << 14 << 40'000 << Kind::userDefaults << false;
        QTest::newRow("defaults, 14^2 copies of 40 KB") << 2 << 14 << 40'000 << Kind::userDefaults << true;
    }
    void propertyListExpansionIsCappedByKind()
    {
        QFETCH(int, levels);
        QFETCH(int, references);
        QFETCH(int, leafSize);
        QFETCH(PropertyList::Kind, kind);
        QFETCH(bool, parses);
        const QByteArray bytes = test::sharingPropertyList(levels, references, leafSize);
        if (levels == 10)
            QCOMPARE(bytes.size(), 200);
        const auto parsed = PropertyList::parse(bytes, kind);
        QCOMPARE(bool(parsed), parses);
        if (!parsed)
            return;
        // Every copy is there.
        QVariantList level = parsed->toMap().value("k").toList();
        for (int i = 1; i < levels; ++i)
            level = level.first().toList();
        QCOMPARE(level.size(), references);
        QCOMPARE(level.first().toString(), QString(leafSize, 'x'));
    }

    void propertyListsBeyondTheFormatsRulesAreRefused_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        for (const auto& [name, bytes] : binaryDocumentsBeyondTheRules())
            QTest::newRow(name) << bytes;
    }
    void propertyListsBeyondTheFormatsRulesAreRefused()
    {
        QFETCH(QByteArray, bytes);
        QVERIFY(!PropertyList::parse(bytes));
    }

    // References and offsets of any width up to 8 bytes are read (writers use 3 as well); a count may follow its
    // marker as an integer of 1, 2, 4 or 8 bytes.
    void propertyListPlainWidthsAreRead_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        for (const int width : {1, 2, 3, 8}) {
            QTest::addRow("references and offsets %d bytes wide", width)
                << binaryPropertyList({"\xD1" + bigEndian(1, width) + bigEndian(2, width), "\x51k", "\x51v"}, width, width);
        }
        for (const int width : {1, 2, 4, 8}) {
            const char countMarker = char(0x10 | qCountTrailingZeroBits(quint32(width)));
            QTest::addRow("dictionary count as a %d-byte integer", width) << binaryPropertyList(
                {"\xDF" + QByteArray(1, countMarker) + bigEndian(1, width) + bigEndian(1, 4) + bigEndian(2, 4), "\x51k", "\x51v"});
        }
    }
    void propertyListPlainWidthsAreRead()
    {
        QFETCH(QByteArray, bytes);
        QCOMPARE(PropertyList::parse(bytes).value_or(QVariant()), QVariant(QVariantMap{{"k", "v"}}));
    }

    // XML is held to the same cap on its values as the binary form (a dictionary of n keys is 2n + 1 values), and
    // a large file is read in one pass.
    void propertyListXmlValuesAreCappedByKind_data()
    {
        QTest::addColumn<int>("keys");
        QTest::addColumn<PropertyList::Kind>("kind");
        QTest::addColumn<bool>("parses");
        using Kind = PropertyList::Kind;
        QTest::newRow("info, 99,999 keys") << 99'999 << Kind::infoPlist << true;
        QTest::newRow("info, 100,000 keys") << 100'000 << Kind::infoPlist << false;
        QTest::newRow("info, 660,000 keys (15 MB)") << 660'000 << Kind::infoPlist << false;
        QTest::newRow("strings, 49,999 keys") << 49'999 << Kind::strings << true;
        QTest::newRow("strings, 50,000 keys") << 50'000 << Kind::strings << false;
    }
    void propertyListXmlValuesAreCappedByKind()
    {
        QFETCH(int, keys);
        QFETCH(PropertyList::Kind, kind);
        QFETCH(bool, parses);
        const auto parsed = PropertyList::parse(xmlDictionary(keys), kind);
        QCOMPARE(bool(parsed), parses);
        if (parsed)
            QCOMPARE(parsed->toMap().size(), keys);
    }

    void propertyListDatesCountFromTheReferenceDate()
    {
        const QByteArray xml = "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>d</key>"
                               "<date>2001-01-01T00:01:40Z</date></dict></plist>";
        const auto parsed = PropertyList::parse(xml);
        QVERIFY(parsed);
        QCOMPARE(parsed->toMap().value("d").toDateTime(),
                 QDateTime(QDate(2001, 1, 1), QTime(0, 1, 40), QTimeZone::utc()));
    }
};

QUILLSPAN_TEST_MAIN(TestUserDefaults)
#include "tst_UserDefaults.moc"
