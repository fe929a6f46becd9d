// What `cmake --install` lays out under share/: the menu entry under share/applications of the prefix, naming the
// program and the icon installed beside it, and valid for the desktops' own checker where that is installed; and
// every file there that a build step makes is made by building the program's target alone, as scripts/run does,
// so a fresh clone's run finds its layout databases and translations.

#include "TestMain.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include <map>
#include <set>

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

// The paths that lines of the build tool's listing name (the pattern's first group), made absolute against the
// build folder.
std::set<QString> buildPaths(const QString& listing, const QRegularExpression& line)
{
    const QDir build(QStringLiteral(QUILLSPAN_BUILD_DIR));
    std::set<QString> paths;
    for (const QRegularExpressionMatch& match : line.globalMatch(listing))
        paths.insert(QDir::cleanPath(build.absoluteFilePath(match.captured(1))));
    return paths;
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

    // Building only the program's target (scripts/run builds it and two tools, not everything) makes every
    // installed file that a build step makes: the layout databases that Reset reads, the compiled translations.
    void buildingTheProgramMakesEverythingItReadsAtRunTime()
    {
        if (QStringLiteral(QUILLSPAN_GENERATOR) != QLatin1String("Ninja"))
            QSKIP("the build graph is read from Ninja");
        const QString ninja = QStringLiteral(QUILLSPAN_MAKE_PROGRAM);
        const QString build = QStringLiteral(QUILLSPAN_BUILD_DIR);
        const Run targets = run(ninja, {QStringLiteral("-C"), build, QStringLiteral("-t"), QStringLiteral("targets"),
                                        QStringLiteral("all")});
        QVERIFY2(targets.exitCode == 0, qPrintable(targets.output));
        // Everything the program's target reaches, order-only dependencies included, one node line per file.
        const Run graph = run(ninja, {QStringLiteral("-C"), build, QStringLiteral("-t"), QStringLiteral("graph"),
                                      QStringLiteral("quillspan")});
        QVERIFY2(graph.exitCode == 0, qPrintable(graph.output));
        using Pattern = QRegularExpression;
        const std::set<QString> built = buildPaths(targets.output, Pattern(QStringLiteral("^(.+): \\S+$"),
                                                                           Pattern::MultilineOption));
        const std::set<QString> madeWithTheProgram =
            buildPaths(graph.output, Pattern(QStringLiteral("^\"\\w+\" \\[label=\"([^\"]+)\"\\]$"),
                                             Pattern::MultilineOption));

        const QString share = m_prefix + QStringLiteral("/share");
        QStringList made;
        QStringList missing;
        for (QDirIterator it(share, QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
            const QString relative = QDir(share).relativeFilePath(it.next());
            const QString inBuild = QDir::cleanPath(build + QStringLiteral("/share/") + relative);
            if (!built.count(inBuild))
                continue; // laid out when the build is configured
            made << relative;
            if (!madeWithTheProgram.count(inBuild))
                missing << relative;
        }
        QVERIFY2(made.contains(QStringLiteral("quillspan/db")), qPrintable(made.join(QLatin1Char(' '))));
        QVERIFY2(missing.isEmpty(), qPrintable(QStringLiteral("not made by building quillspan: ") +
                                               missing.join(QLatin1Char(' '))));
    }

private:
    QString m_prefix;
    QString m_entry;
};

QUILLSPAN_TEST_MAIN(TestDesktopEntry)
#include "tst_DesktopEntry.moc"
