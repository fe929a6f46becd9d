/*
 * Exercises LoginItem, which keeps a desktop entry in the user's autostart folder so the program
 * starts at login. The entry is written when the item is enabled and removed when it is disabled.
 * The tests check the entry's path and fields, and how the Exec line quotes program paths. They
 * also check that an entry switched off by the desktop reads as disabled, that programs the
 * launcher could not start are refused, and that a failed write leaves the item disabled. The
 * helpers read and write raw entry bytes and pick out the Exec value.
 */
#include "TestMain.h"

#include "platform/LoginItem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace quill;

namespace {

// Gives empty bytes when the file cannot be opened, so a missing entry reads the same as an empty
// one.
QByteArray read(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void write(const QString& path, const QByteArray& text)
{
    // Creates the parent folders first, so a row can place an entry under an autostart folder that
    // does not exist yet.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // On failure QVERIFY returns from this helper, and the failure is recorded against the running
    // test.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
}

QByteArray execLine(const QByteArray& entry)
{
    // Only a line that starts exactly with "Exec=" matches; the first such line wins, and empty
    // bytes come back when there is none.
    for (const QByteArray& line : entry.split('\n')) {
        if (line.startsWith("Exec="))
            return line.mid(5);
    }
    return {};
}

} // namespace

class TestLoginItem : public QObject {
    Q_OBJECT

private slots:
    void entryLivesInTheUsersAutostartFolder()
    {
        QCOMPARE(LoginItem::standardEntryPath(),
                 qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/autostart/com.zentrova.Quillspan.desktop"));
        // A default-constructed item uses the standard path.
        QCOMPARE(LoginItem().entryPath(), LoginItem::standardEntryPath());
    }

    void enableWritesTheEntryAndDisableRemovesIt()
    {
        const QString path = LoginItem::standardEntryPath();
        // Removed first so isEnabled starts from no entry, whatever an earlier test left behind.
        QFile::remove(path);
        LoginItem item(path, QStringLiteral("/usr/bin/quillspan"));
        QVERIFY(!item.isEnabled());
        // setEnabled gives an empty optional on success and an engaged one on failure.
        QCOMPARE(item.setEnabled(true), std::nullopt);
        QVERIFY(item.isEnabled());
        const QByteArray entry = read(path);
        QVERIFY(entry.startsWith("[Desktop Entry]\n"));
        QVERIFY(entry.contains("\nType=Application\n"));
        // The program's icon, as installed under share/icons.
        QVERIFY(entry.contains("\nIcon=com.zentrova.Quillspan\n"));
        QCOMPARE(execLine(entry), QByteArray("/usr/bin/quillspan --login-start"));
        // Enabling again rewrites the same entry.
        QCOMPARE(item.setEnabled(true), std::nullopt);
        // The second write must be byte-for-byte the first.
        QCOMPARE(read(path), entry);

        QCOMPARE(item.setEnabled(false), std::nullopt);
        QVERIFY(!QFileInfo::exists(path));
        QVERIFY(!item.isEnabled());
        // Disabling an entry that is already gone still succeeds.
        QCOMPARE(item.setEnabled(false), std::nullopt);
    }

    void anEntryTheDesktopSwitchedOffIsDisabled_data()
    {
        QTest::addColumn<QByteArray>("entry");
        QTest::addColumn<bool>("enabled");
        // Takes the text LoginItem itself would write, so its own entry must read as enabled.
        QTest::newRow("ours") << *LoginItem::entryText(QStringLiteral("/usr/bin/quillspan")) << true;
        QTest::newRow("hidden") << QByteArray("[Desktop Entry]\nType=Application\nExec=q\nHidden=true\n") << false;
        // The key must still be recognised with spaces around the equals sign.
        QTest::newRow("gnome off") << QByteArray("[Desktop Entry]\nExec=q\nX-GNOME-Autostart-enabled = false\n")
                                   << false;
        QTest::newRow("hidden false") << QByteArray("[Desktop Entry]\nExec=q\nHidden=false\n") << true;
        // Hidden=true counts only in the [Desktop Entry] group; here it sits in a later action
        // group and is ignored.
        QTest::newRow("other group") << QByteArray("[Desktop Entry]\nExec=q\n[Desktop Action x]\nHidden=true\n")
                                     << true;
    }

    void anEntryTheDesktopSwitchedOffIsDisabled()
    {
        QFETCH(QByteArray, entry);
        QFETCH(bool, enabled);
        const QString path = LoginItem::standardEntryPath();
        write(path, entry);
        LoginItem item(path, QStringLiteral("/usr/bin/quillspan"));
        QCOMPARE(item.isEnabled(), enabled);
        // Turning it on replaces the desktop's switched-off copy with a working one.
        QCOMPARE(item.setEnabled(true), std::nullopt);
        QVERIFY(item.isEnabled());
    }

    void execQuotesWhatTheLauncherWouldReadAsSyntax_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QByteArray>("exec");
        QTest::newRow("plain") << "/opt/q/bin/quillspan" << QByteArray("/opt/q/bin/quillspan --login-start");
        QTest::newRow("space") << "/home/a b/quillspan" << QByteArray("\"/home/a b/quillspan\" --login-start");
        // In the file each reserved character gets two backslashes: "/tmp/\\$x\\"y", quoted
        // because of the $ and the inner quote.
        QTest::newRow("dollar and quote")
            << "/tmp/$x\"y" << QByteArray("\"/tmp/\\\\$x\\\\\"y\" --login-start");
        // A percent is doubled to %% and needs no quotes.
        QTest::newRow("percent") << "/tmp/100%/q" << QByteArray("/tmp/100%%/q --login-start");
        // One backslash in the path becomes four in the file, inside quotes.
        QTest::newRow("backslash") << "/tmp/a\\b" << QByteArray("\"/tmp/a\\\\\\\\b\" --login-start");
    }

    void execQuotesWhatTheLauncherWouldReadAsSyntax()
    {
        QFETCH(QString, program);
        QFETCH(QByteArray, exec);
        const auto entry = LoginItem::entryText(program);
        QVERIFY(entry);
        QCOMPARE(execLine(*entry), exec);
    }

    void programsNoEntryCanStartAreRefused()
    {
        QVERIFY(!LoginItem::entryText(QStringLiteral("relative/quillspan")));
        // A newline would start a new key line in the entry, so the path is refused.
        QVERIFY(!LoginItem::entryText(QStringLiteral("/tmp/a\nHidden=true")));
        const QString path = LoginItem::standardEntryPath();
        QFile::remove(path);
        LoginItem item(path, QStringLiteral("/tmp/a\nb"));
        // An engaged optional is the error, and nothing is written.
        QVERIFY(item.setEnabled(true));
        QVERIFY(!QFileInfo::exists(path));
    }

    void aFailedWriteLeavesTheEntryAsItWas()
    {
        const QString folder = qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/blocked");
        // A regular file takes the folder's name, so the entry's folder cannot be created and the
        // write fails.
        write(folder, "a file where the folder would be");
        LoginItem item(folder + QStringLiteral("/q.desktop"), QStringLiteral("/usr/bin/quillspan"));
        const auto error = item.setEnabled(true);
        QVERIFY(error);
        QVERIFY(!item.isEnabled());
    }
};

QUILLSPAN_TEST_MAIN(TestLoginItem)
#include "tst_LoginItem.moc"
