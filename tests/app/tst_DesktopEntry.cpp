// The menu entry as `cmake --install` lays it out: under share/applications of the prefix, naming the program and
// the icon installed beside it, and valid for the desktops' own checker where that is installed.

#include "TestMain.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <map>

namespace {

constexpr int kProcessTimeoutMs = 120'000;

struct Run {
    int exitCode = -1;
    QString output;
};

// Runs a program to its end; the process is killed if it outlives the time-out or the test fails on the way.
Run run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DESTDIR"));
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(kProcessTimeoutMs) || process.exitStatus() != QProcess::NormalExit)
        return {-1, QString::fromLocal8Bit(process.readAll()) + process.errorString()};
    return {process.exitCode(), QString::fromLocal8Bit(process.readAll())};
}

// The keys of the main group.
std::map<QString, QString> mainGroup(const QString& path)
{
    QFile file(path);
    std::map<QString, QString> keys;
    if (!file.open(QIODevice::ReadOnly))
        return keys;
    bool inMain = false;
    for (const QByteArray& raw : file.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            inMain = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (inMain && equals > 0)
            keys[line.left(equals).trimmed()] = line.mid(equals + 1).trimmed();
    }
    return keys;
}

} // namespace

class TestDesktopEntry : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        m_prefix = quill::test::isolatedDirectory() + QStringLiteral("/prefix");
        const Run install = run(QStringLiteral(QUILLSPAN_CMAKE_COMMAND),
                                {QStringLiteral("--install"), QStringLiteral(QUILLSPAN_BUILD_DIR),
                                 QStringLiteral("--prefix"), m_prefix});
        QVERIFY2(install.exitCode == 0, qPrintable(install.output));
        m_entry = m_prefix + QStringLiteral("/share/applications/com.zentrova.Quillspan.desktop");
    }

    void theEntryStartsTheInstalledProgramWithItsIcon()
    {
        const auto keys = mainGroup(m_entry);
        QVERIFY2(!keys.empty(), qPrintable(m_entry));
        QCOMPARE(keys.at("Type"), QStringLiteral("Application"));
        QCOMPARE(keys.at("Name"), QStringLiteral("Quillspan"));
        QCOMPARE(keys.at("Terminal"), QStringLiteral("false"));
        QVERIFY(keys.at("Categories").endsWith(QLatin1Char(';')));
        // The program by name, as the prefix's bin folder holds it (found on the PATH).
        const QString exec = keys.at("Exec");
        QCOMPARE(exec, QStringLiteral("quillspan"));
        QVERIFY(QFileInfo(m_prefix + QStringLiteral("/bin/") + exec).isExecutable());
        // The icon by its theme name, installed at the sizes menus ask for.
        const QString icon = keys.at("Icon");
        for (const int size : {16, 48, 256})
            QVERIFY(QFile::exists(m_prefix + QStringLiteral("/share/icons/hicolor/%1x%1/apps/").arg(size) + icon +
                                  QStringLiteral(".png")));
    }

    void theDesktopsCheckerFindsNothingToSay()
    {
        const QString validator = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
        if (validator.isEmpty())
            QSKIP("desktop-file-validate is not installed (Debian package desktop-file-utils)");
        const Run check = run(validator, {m_entry});
        QCOMPARE(check.exitCode, 0);
        QVERIFY2(check.output.trimmed().isEmpty(), qPrintable(check.output));
    }

private:
    QString m_prefix;
    QString m_entry;
};

QUILLSPAN_TEST_MAIN(TestDesktopEntry)
#include "tst_DesktopEntry.moc"
