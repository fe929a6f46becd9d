/*
 * Tests SystemWorkspace and ApplicationIcons on bundles written into the three Applications
 * folders. They cover lookup by bundle identifier, icon choice and decoding with its size limits,
 * starting a bundle's executable, and opening addresses or revealing files. URL handlers for file,
 * https and mailto send every QDesktopServices open to recorder instead of a real program, so
 * openUrl and the reveal fallback can be read back. init installs a fresh TestClock as the
 * dispatch clock and clears recorder. cleanup deletes the clock and removes the Applications
 * folders and the elsewhere folder, so no bundle outlives its test. The last test stops the global
 * queues for good.
 */
#include "AppBundleFixture.h"
#include "HostileFiles.h"
#include "IcnsFixture.h"
#include "TestMain.h"

#include "platform/Dispatch.h"
#include "platform/NativePath.h"
#include "platform/OpenFileLimit.h"
#include "platform/Paths.h"
#include "platform/ui/ApplicationIcons.h"
#include "platform/ui/Workspace.h"

#include <QBuffer>
#include <QDBusConnection>
#include <QDesktopServices>
#include <QDir>
#include <QProcess>
#include <QScopeGuard>
#include <QThread>

#include <filesystem>
#include <memory>

#include <sys/resource.h>

using namespace quill;
using test::AppBundleFixture;

namespace {

// The three folders that are searched; Paths decides where each one lies, and cleanup removes all
// three after every test.
QString applications() { return Paths::systemPath(QStringLiteral("/Applications")); }
QString systemApplications() { return Paths::systemPath(QStringLiteral("/System/Applications")); }
QString userApplications() { return Paths::home() + QStringLiteral("/Applications"); }

// Writes a minimal bundle named name with identifier into folder, and returns the bundle's path as
// the fixture reports it.
QString writeApp(const QString& folder, const QString& name, const QString& identifier)
{
    AppBundleFixture fixture;
    fixture.fileName = name;
    fixture.bundleIdentifier = identifier;
    return fixture.writeTo(folder);
}

// Creates the parent folders first; returns true only when the file opened and every byte was
// written.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A tool in the Applications folder whose executable runs the shell `commands` with $out set to `output` beside
// the bundle; the commands write "$out.part", which is then moved to "$out", so the file appears complete.
QString writeTool(const QString& name, const QString& identifier, const QByteArray& output, const QByteArray& commands)
{
    AppBundleFixture fixture;
    fixture.fileName = name;
    fixture.bundleIdentifier = identifier;
    fixture.executable = name;
    // The executable sits at Name.app/Contents/MacOS/Name, so dirname of $0 followed by three ..
    // steps is the folder holding the bundle. The output therefore lands in Applications, for
    // example Applications/arguments.txt.
    fixture.script = "#!/bin/sh\nout=\"$(dirname \"$0\")/../../../" + output + "\"\n" + commands +
        "mv \"$out.part\" \"$out\"\n";
    return fixture.writeTo(applications());
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    // Empty both for an empty file and for one that cannot be opened.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Writes width bytes, lowest byte first: littleEndian(0x1234, 2) gives 0x34 0x12, and
// littleEndian(8, 4) gives 08 00 00 00.
QByteArray littleEndian(quint32 value, int width)
{
    QByteArray out;
    for (int i = 0; i < width; ++i)
        out.append(char(value >> (8 * i) & 0xFF));
    return out;
}

// An .ico file whose directory gives each picture (a PNG, or a bitmap as an .ico holds it) the side `declared`.
QByteArray icoFile(const QList<std::pair<int, QByteArray>>& entries)
{
    // A six-byte header (a zero, the type 1, then the picture count), followed by one 16-byte
    // directory entry per picture, then the pictures in entry order.
    QByteArray directory = littleEndian(0, 2) + littleEndian(1, 2) + littleEndian(quint32(entries.size()), 2);
    QByteArray pictures;
    // The first picture's offset lies past the header and all entries: one entry gives 6 + 16 =
    // 22, two give 38.
    quint32 at = quint32(6 + 16 * entries.size());
    for (const auto& [declared, picture] : entries) {
        // Width and height are both the low byte of declared, so 256 would be written as 0. Then
        // come two zero bytes, 1 plane, 32 bits per pixel, the picture's size and its offset.
        directory += char(declared & 0xFF) + QByteArray(1, char(declared & 0xFF)) + QByteArray(2, '\0')
            + littleEndian(1, 2) + littleEndian(32, 2) + littleEndian(quint32(picture.size()), 4) + littleEndian(at, 4);
        pictures += picture;
        at += quint32(picture.size());
    }
    return directory + pictures;
}

// The bitmap of a one-picture .ico that Qt writes of a `side` x `side` picture, as an entry of another .ico.
QByteArray icoBitmap(int side)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // A red icon from test::iconImage written by Qt's ICO writer. Its 6-byte header and one
    // 16-byte entry take 22 bytes, so what remains is the bitmap alone.
    test::iconImage(side, Qt::red).save(&buffer, "ICO");
    return bytes.mid(22); // past the header and the one directory entry
}

// A little-endian TIFF of `pictures` grey pictures of one pixel, one directory each; with `loops` the last
// directory leads back to the first.
QByteArray tiffFile(int pictures, bool loops = false)
{
    // The header: byte order II, the 16-bit number 42 (the '*' and a zero), then the offset 8 of
    // the first directory, right after the header.
    QByteArray bytes = "II*" + QByteArray(1, '\0') + littleEndian(8, 4);
    // Each directory is a 2-byte count, nine 12-byte entries and a 4-byte next offset: 2 + 108 + 4
    // = 114 bytes.
    constexpr int entries = 9, directorySize = 2 + 12 * entries + 4;
    for (int i = 0; i < pictures; ++i) {
        const quint32 at = quint32(bytes.size());
        // The picture's single byte follows its directory, so the first directory, at 8, puts it
        // at 122.
        const quint32 pixel = at + directorySize;
        // Every directory but the last points just past its own pixel byte, which is 123 for the
        // first; the last points to 0, or back to 8 when loops is set.
        const quint32 next = i + 1 < pictures ? pixel + 1 : (loops ? 8 : 0);
        bytes += littleEndian(entries, 2);
        // Tag, type (3 short, 4 long), count 1, value.
        for (const auto& [tag, value] : QList<std::pair<quint32, quint32>>{
                 {256, 1}, {257, 1}, {258, 8}, {259, 1}, {262, 1}, {273, pixel}, {277, 1}, {278, 1}, {279, 1}})
            bytes += littleEndian(tag, 2) + littleEndian(4, 2) + littleEndian(1, 4) + littleEndian(value, 4);
        // The next-directory offset, then the picture's single 8-bit grey value 0x80.
        bytes += littleEndian(next, 4) + QByteArray(1, '\x80');
    }
    return bytes;
}

} // namespace

// Records the addresses that QDesktopServices would open, instead of opening them.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    // Every address opened, in order; init clears it before each test.
    QList<QUrl> urls;
public slots:
    void open(const QUrl& url) { urls << url; }
};

// A file manager on a private bus.
class FakeFileManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    QStringList shown;
public slots:
    // Exported through ExportScriptableSlots as the ShowItems method of
    // org.freedesktop.FileManager1; appends the URIs asked for to shown.
    Q_SCRIPTABLE void ShowItems(const QStringList& uris, const QString& startupId)
    {
        Q_UNUSED(startupId);
        shown << uris;
    }
};

class TestWorkspace : public QObject {
    Q_OBJECT

private:
    UrlRecorder recorder;
    // Created in init and deleted in cleanup, one per test.
    TestClock* clock = nullptr;

private slots:
    void initTestCase()
    {
        // Routes every QDesktopServices::openUrl call for these schemes to recorder.open, so
        // nothing outside the test is opened.
        for (const char* scheme : {"file", "https", "mailto"})
            QDesktopServices::setUrlHandler(QLatin1String(scheme), &recorder, "open");
    }
    void cleanupTestCase()
    {
        for (const char* scheme : {"file", "https", "mailto"})
            QDesktopServices::unsetUrlHandler(QLatin1String(scheme));
    }
    void init()
    {
        clock = new TestClock;
        installDispatchClock(clock);
        recorder.urls.clear();
    }
    void cleanup()
    {
        delete clock;
        clock = nullptr;
        // Removing these folders keeps one test's bundles out of the next test's lookups, which
        // scan the folders again.
        for (const QString& folder : {applications(), userApplications(), systemApplications(),
                                      test::isolatedDirectory() + QStringLiteral("/elsewhere")})
            QDir(folder).removeRecursively();
    }

    // Lookup by bundle identifier.

    void findsApplicationsInTheThreeFolders_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::newRow("Applications") << applications();
        QTest::newRow("home Applications") << userApplications();
        QTest::newRow("System Applications") << systemApplications();
        // A bundle two folders down inside Applications is found as well, so the scan goes below
        // the top level.
        QTest::newRow("nested folder") << applications() + QStringLiteral("/Utilities/More");
    }
    void findsApplicationsInTheThreeFolders()
    {
        QFETCH(QString, folder);
        const QString path = writeApp(folder, QStringLiteral("Notes"), QStringLiteral("org.example.notes"));
        SystemWorkspace workspace;
        // The identifier must match exactly: a change of case finds nothing, and the empty
        // identifier finds nothing rather than any bundle that lacks one.
        QCOMPARE(workspace.urlForApplication(QStringLiteral("org.example.notes")), path);
        QCOMPARE(workspace.urlForApplication(QStringLiteral("org.example.NOTES")), QString());
        QCOMPARE(workspace.urlForApplication(QString()), QString());
    }

    void ignoresWhatIsNoInstalledApplication_data()
    {
        QTest::addColumn<QString>("where");
        QTest::newRow("inside another application") << QStringLiteral("host");
        QTest::newRow("hidden folder") << QStringLiteral("hidden");
        QTest::newRow("outside the folders, linked in") << QStringLiteral("outside");
    }
    void ignoresWhatIsNoInstalledApplication()
    {
        QFETCH(QString, where);
        const QString elsewhere = test::isolatedDirectory() + QStringLiteral("/elsewhere");
        QString folder = elsewhere;
        // host puts Helper inside Host.app/Contents/Helpers, and hidden puts it under
        // Applications/.cache. outside leaves it in elsewhere, a folder reached from Applications
        // only through the Link symbolic link made below.
        if (where == QLatin1String("host"))
            folder = writeApp(applications(), QStringLiteral("Host"), QStringLiteral("org.example.host")) +
                     QStringLiteral("/Contents/Helpers");
        else if (where == QLatin1String("hidden"))
            folder = applications() + QStringLiteral("/.cache");
        writeApp(folder, QStringLiteral("Helper"), QStringLiteral("org.example.helper"));
        // A link to a folder holding an application is not followed.
        QDir().mkpath(applications());
        QFile::link(elsewhere, applications() + QStringLiteral("/Link"));
        SystemWorkspace workspace;
        // In each case the helper is not an installed application, so the lookup returns the empty
        // string.
        QCOMPARE(workspace.urlForApplication(QStringLiteral("org.example.helper")), QString());
    }

    // The lookup sees exactly what the installed-application scan lists.
    void findsWhatTheScanLists_data()
    {
        QTest::addColumn<QString>("where");
        QTest::addColumn<bool>("found");
        QTest::newRow("twenty folders deep") << QStringLiteral("deep") << true;
        QTest::newRow("folder holding Contents/Info.plist") << QStringLiteral("contents") << true;
        QTest::newRow("inside a plug-in package") << QStringLiteral("plugin") << false;
        QTest::newRow("link named like a bundle") << QStringLiteral("link") << true;
    }
    void findsWhatTheScanLists()
    {
        QFETCH(QString, where);
        QFETCH(bool, found);
        QString folder = applications();
        // deep nests twenty numbered folders. contents makes Tools look like a bundle by giving it
        // Contents/Info.plist, yet the bundle inside it is still found. plugin puts the bundle
        // inside Extras.plugin, where it is not found. link writes the bundle in elsewhere.
        if (where == QLatin1String("deep")) {
            for (int level = 1; level <= 20; ++level)
                folder += QStringLiteral("/%1").arg(level);
        } else if (where == QLatin1String("contents")) {
            folder += QStringLiteral("/Tools");
            QVERIFY(writeFile(folder + QStringLiteral("/Contents/Info.plist"), "<plist/>"));
        } else if (where == QLatin1String("plugin")) {
            folder += QStringLiteral("/Extras.plugin");
        } else {
            folder = test::isolatedDirectory() + QStringLiteral("/elsewhere");
        }
        QString path = writeApp(folder, QStringLiteral("Viewer"), QStringLiteral("org.example.viewer"));
        // A link to a bundle, unlike a link to a plain folder, is listed, and it is found under
        // the link's own path rather than its target's.
        if (where == QLatin1String("link")) {
            QDir().mkpath(applications());
            QVERIFY(QFile::link(path, applications() + QStringLiteral("/Viewer.app")));
            path = applications() + QStringLiteral("/Viewer.app");
        }
        SystemWorkspace workspace;
        QCOMPARE(workspace.urlForApplication(QStringLiteral("org.example.viewer")), found ? path : QString());
    }

    void ofTwoCopiesTheLaterModifiedWins_data()
    {
        QTest::addColumn<int>("firstAge");
        QTest::addColumn<int>("secondAge");
        QTest::addColumn<bool>("firstWins");
        QTest::newRow("second newer") << 100 << 10 << false;
        QTest::newRow("first newer") << 10 << 100 << true;
        QTest::newRow("same time: the first found") << 50 << 50 << true;
    }
    void ofTwoCopiesTheLaterModifiedWins()
    {
        QFETCH(int, firstAge);
        QFETCH(int, secondAge);
        QFETCH(bool, firstWins);
        const QDateTime now = QDateTime::currentDateTimeUtc();
        AppBundleFixture fixture;
        fixture.fileName = QStringLiteral("Mail");
        fixture.bundleIdentifier = QStringLiteral("org.example.mail");
        // Modification times are set some seconds before now. The second copy, in System
        // Applications, is newer in the first row and older in the second; on equal times the copy
        // in Applications wins.
        fixture.modificationDate = now.addSecs(-firstAge);
        const QString first = fixture.writeTo(applications());
        fixture.modificationDate = now.addSecs(-secondAge);
        const QString second = fixture.writeTo(systemApplications());
        SystemWorkspace workspace;
        QCOMPARE(workspace.urlForApplication(QStringLiteral("org.example.mail")), firstWins ? first : second);
    }

    void theIndexIsKeptFresh()
    {
        SystemWorkspace workspace;
        const QString id = QStringLiteral("org.example.editor");
        QCOMPARE(workspace.urlForApplication(id), QString());
        // indexBuildCount counts rebuilds of the index; a second lookup with nothing changed on
        // disk must not add one.
        const int builds = workspace.indexBuildCount();
        QCOMPARE(workspace.urlForApplication(id), QString());
        QCOMPARE(workspace.indexBuildCount(), builds); // nothing changed: no rebuild

        // From here each step changes the folders between lookups: an install, a move into a
        // subfolder, a rewrite of the identifier in place, and a removal. Each change is seen by
        // the very next lookup.
        const QString path = writeApp(applications(), QStringLiteral("Editor"), id);
        QCOMPARE(workspace.urlForApplication(id), path); // installed

        const QString moved = applications() + QStringLiteral("/Tools/Editor.app");
        QDir().mkpath(applications() + QStringLiteral("/Tools"));
        QVERIFY(QDir().rename(path, moved));
        QCOMPARE(workspace.urlForApplication(id), moved); // moved into a subfolder

        // Writing Editor into Tools again overwrites the moved bundle, at the same path, with the
        // identifier org.example.other.
        writeApp(applications() + QStringLiteral("/Tools"), QStringLiteral("Editor"), QStringLiteral("org.example.other"));
        QCOMPARE(workspace.urlForApplication(id), QString()); // identifier changed in place
        QCOMPARE(workspace.urlForApplication(QStringLiteral("org.example.other")), moved);

        QVERIFY(QDir(moved).removeRecursively());
        QCOMPARE(workspace.urlForApplication(QStringLiteral("org.example.other")), QString()); // removed
    }

    // Icons.

    // The representation is chosen by its side, and decoded at the size it is drawn at when it is larger.
    void decodesTheRepresentationForTheSize_data()
    {
        QTest::addColumn<int>("pixels");
        QTest::addColumn<int>("side"); // of the representation chosen
        QTest::addColumn<int>("width");
        // pixels is the drawn size. 100 takes the 128 representation and scales it down to 100, 1
        // takes the smallest (32) down to 1, and 900 takes the 512 without scaling it up.
        QTest::newRow("smallest big enough") << 100 << 128 << 100;
        QTest::newRow("exact") << 32 << 32 << 32;
        QTest::newRow("tiny") << 1 << 32 << 1;
        QTest::newRow("larger than any: the largest") << 900 << 512 << 512;
    }
    void decodesTheRepresentationForTheSize()
    {
        QFETCH(int, pixels);
        QFETCH(int, side);
        QFETCH(int, width);
        AppBundleFixture fixture;
        fixture.fileName = QStringLiteral("Paint");
        fixture.bundleIdentifier = QStringLiteral("org.example.paint");
        fixture.extraInfo.insert(QStringLiteral("CFBundleIconFile"), QStringLiteral("Paint"));
        const QString path = fixture.writeTo(applications());
        // Each representation has its own colour, so the colour at the centre tells which one was
        // decoded; the file lists them out of order, as 32, 512, 128.
        const QHash<int, QColor> colors{{32, Qt::red}, {128, Qt::green}, {512, Qt::blue}};
        QVERIFY(writeFile(path + QStringLiteral("/Contents/Resources/Paint.icns"),
                          test::icnsFile({{32, colors[32]}, {512, colors[512]}, {128, colors[128]}})));
        SystemWorkspace workspace;
        const QImage icon = workspace.iconForFile(path, pixels);
        QCOMPARE(icon.width(), width);
        QCOMPARE(icon.pixelColor(width / 2, width / 2), colors[side]);
    }

    // A picture larger than it is drawn is averaged down with its alpha premultiplied: its edges against
    // transparent pixels keep their colour instead of taking on the black those pixels hold (a dark fringe).
    void scalingDownKeepsTheColourOfEdges()
    {
        QImage picture(256, 256, QImage::Format_ARGB32);
        picture.fill(Qt::transparent);
        // Columns 0 to 128 are red and the rest transparent. At 100/256 the red edge ends at 129 x
        // 100 / 256 = 50.4, so output column 50 mixes red with transparent pixels.
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < 129; ++x)
                picture.setPixelColor(x, y, Qt::red);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        QVERIFY(buffer.open(QIODevice::WriteOnly) && picture.save(&buffer, "PNG"));
        const QString file = test::isolatedDirectory() + QStringLiteral("/HalfClear.png");
        QVERIFY(writeFile(file, bytes));
        const QImage icon = ApplicationIcons::decode(file, 100);
        QCOMPARE(icon.size(), QSize(100, 100));
        int darkest = 255;
        for (int y = 0; y < icon.height(); ++y)
            for (int x = 0; x < icon.width(); ++x)
                if (const QColor colour = icon.pixelColor(x, y); colour.alpha() > 0)
                    darkest = std::min(darkest, colour.red());
        // Every visible pixel must stay nearly pure red; a dark fringe would show as a low red
        // value, which the failure message reports.
        QVERIFY2(darkest >= 250, qPrintable(QString::number(darkest)));
    }

    // Older pictures (no PNG inside) have their sides read from their types; only the one chosen is decoded, so
    // a file of tens of thousands of pictures costs what one does.
    void icnsWithoutPngDecodesOnlyTheChosenPicture_data()
    {
        QTest::addColumn<int>("pixels");
        QTest::addColumn<int>("width");
        QTest::addColumn<QColor>("color");
        QTest::newRow("16 pixels") << 16 << 16 << QColor(Qt::red);
        QTest::newRow("32 pixels") << 32 << 32 << QColor(Qt::green);
        // A 24-pixel request takes the 32-pixel picture and scales it down, so the result is green
        // rather than the red of the 16-pixel pictures.
        QTest::newRow("32 drawn at 24") << 24 << 24 << QColor(Qt::green);
    }
    void icnsWithoutPngDecodesOnlyTheChosenPicture()
    {
        QFETCH(int, pixels);
        QFETCH(int, width);
        QFETCH(QColor, color);
        // 60,000 16-pixel pictures come first, then their mask, then one 32-pixel picture and its
        // mask.
        QList<std::pair<QByteArray, QByteArray>> elements(60'000, {"is32", test::icnsRlePicture(16, Qt::red)});
        elements.append({"s8mk", QByteArray(256, '\xFF')});
        elements.append({"il32", test::icnsRlePicture(32, Qt::green)});
        elements.append({"l8mk", QByteArray(1024, '\xFF')});
        const QString file = test::isolatedDirectory() + QStringLiteral("/Many.icns");
        QVERIFY(writeFile(file, test::icnsContainer(elements)));
        const QImage icon = ApplicationIcons::decode(file, pixels);
        QCOMPARE(icon.size(), QSize(width, width));
        QCOMPARE(icon.pixelColor(width / 2, width / 2), color);
    }

    // A picture whose header announces more pixels than any icon has is refused before it is decoded (5000 x 5000
    // would be 100 MB from a file of a few kilobytes); an ordinary one beside it is still found.
    void absurdPicturesAreRefused_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("width"); // 0: refused (a null picture)
        // The 5000 x 5000 PNG from test::largePng, reused in the icns and ico rows below.
        const QByteArray huge = test::largePng(QSize(5000, 5000));
        QTest::newRow("png 5000 x 5000") << huge << 0;
        QTest::newRow("png 2048 x 2048 is decoded at the drawn size") << test::largePng(QSize(2048, 2048)) << 128;
        QTest::newRow("icns of one 5000 x 5000") << test::icnsContainer({{"ic10", huge}}) << 0;
        QTest::newRow("icns, 5000 x 5000 not chosen")
            << test::icnsContainer({{"ic10", huge}, {"ic07", test::pngFile(128, Qt::blue)}}) << 128;
        // The size of an .ico's picture is its own header's, not what the directory says.
        QTest::newRow("ico saying 16 x 16 of a 5000 x 5000 png") << icoFile({{16, huge}}) << 0;
        // The directory's 16 is ignored in this direction too: a 256 x 256 PNG is accepted and
        // decoded down to 128.
        QTest::newRow("ico saying 16 x 16 of a 256 x 256 png") << icoFile({{16, test::pngFile(256, Qt::blue)}}) << 128;
        QTest::newRow("ico of a 48 x 48 bitmap") << icoFile({{48, icoBitmap(48)}}) << 48;
        // Two entries, both declared 16: for a request of 128 the 32 x 32 PNG is taken over the 16
        // x 16 bitmap, and it is not scaled up.
        QTest::newRow("ico of a 16 x 16 bitmap and a png saying 16 x 16 of 32 x 32")
            << icoFile({{16, icoBitmap(16)}, {16, test::pngFile(32, Qt::blue)}}) << 32;
        // More elements than any icon has: the file is refused before the picture behind them is looked for.
        QList<std::pair<QByteArray, QByteArray>> empty(65'536, {"zzzz", {}});
        const QList<std::pair<QByteArray, QByteArray>> picture{{"ic07", test::pngFile(128, Qt::blue)}};
        // 65,536 empty elements plus the picture are refused; with one element fewer, 65,535 plus
        // the picture, the file is accepted, so the limit falls between the two.
        QTest::newRow("icns of 65,536 empty elements and a picture") << test::icnsContainer(empty + picture) << 0;
        empty.removeLast();
        QTest::newRow("icns of 65,535 empty elements and a picture") << test::icnsContainer(empty + picture) << 128;
        // A TIFF's directories are walked before its decoder does, at a few bytes each.
        QTest::newRow("tiff of 64 pictures") << tiffFile(64) << 1;
        QTest::newRow("tiff of 65 pictures") << tiffFile(65) << 0;
        QTest::newRow("tiff whose directories loop") << tiffFile(3, true) << 0;
    }
    void absurdPicturesAreRefused()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, width);
        const QString file = test::isolatedDirectory() + QStringLiteral("/Absurd");
        QVERIFY(writeFile(file, bytes));
        // Every row is drawn at 128; a refused file gives a null image, whose width is 0.
        QCOMPARE(ApplicationIcons::decode(file, 128).width(), width);
    }

    void decodesIconFilesOfEitherFormat_data()
    {
        QTest::addColumn<QString>("iconFile");
        QTest::newRow("png") << QStringLiteral("AppIcon.png");
        QTest::newRow("icns written by Qt") << QStringLiteral("AppIcon.icns");
    }
    void decodesIconFilesOfEitherFormat()
    {
        QFETCH(QString, iconFile);
        AppBundleFixture fixture;
        fixture.fileName = QStringLiteral("Clock");
        fixture.bundleIdentifier = QStringLiteral("org.example.clock");
        fixture.iconFile = iconFile;
        fixture.iconColor = QColor(200, 30, 90);
        fixture.iconSize = 128;
        const QString path = fixture.writeTo(applications());
        SystemWorkspace workspace;
        // Drawn at 192, the 128-pixel icon comes back at 128 and is not scaled up.
        const QImage icon = workspace.iconForFile(path, 192);
        QCOMPARE(icon.size(), QSize(128, 128));
        QCOMPARE(icon.pixelColor(10, 10), fixture.iconColor);
    }

    void fallsBackToTheGenericIcon_data()
    {
        QTest::addColumn<QString>("iconName"); // CFBundleIconFile; empty: none
        QTest::addColumn<QByteArray>("iconBytes");
        QTest::addColumn<QString>("iconFile"); // where the bytes go, under Contents
        QTest::newRow("no icon named") << QString() << QByteArray() << QString();
        QTest::newRow("named file missing") << QStringLiteral("Missing") << QByteArray() << QString();
        QTest::newRow("damaged icns") << QStringLiteral("Broken.icns") << QByteArray("icns\0\0\0\x10garbage", 15)
                                      << QStringLiteral("Resources/Broken.icns");
        // The name climbs out of Resources to Contents/Outside.png, a real picture, and the
        // generic icon must still be used.
        QTest::newRow("name reaching outside") << QStringLiteral("../Outside.png") << test::pngFile(64, Qt::red)
                                               << QStringLiteral("Outside.png");
    }
    void fallsBackToTheGenericIcon()
    {
        QFETCH(QString, iconName);
        QFETCH(QByteArray, iconBytes);
        QFETCH(QString, iconFile);
        AppBundleFixture fixture;
        fixture.fileName = QStringLiteral("Plain");
        fixture.bundleIdentifier = QStringLiteral("org.example.plain");
        if (!iconName.isEmpty())
            fixture.extraInfo.insert(QStringLiteral("CFBundleIconFile"), iconName);
        const QString path = fixture.writeTo(applications());
        if (!iconFile.isEmpty())
            QVERIFY(writeFile(path + QStringLiteral("/Contents/") + iconFile, iconBytes));
        SystemWorkspace workspace;
        const QImage generic = workspace.genericApplicationIcon();
        QVERIFY(!generic.isNull());
        // Every row gives exactly the generic icon, as does a bundle path where nothing exists.
        QCOMPARE(workspace.iconForFile(path, 64), generic);
        QCOMPARE(workspace.iconForFile(test::isolatedDirectory() + QStringLiteral("/nothing.app"), 64), generic);
    }

    void hostileIconFilesGiveTheGenericIcon_data()
    {
        test::addHostileFileRows();
    }
    void hostileIconFilesGiveTheGenericIcon()
    {
        QFETCH(test::HostileFile, hostile);
        AppBundleFixture fixture;
        fixture.fileName = QStringLiteral("Hostile");
        fixture.bundleIdentifier = QStringLiteral("org.example.hostile");
        fixture.extraInfo.insert(QStringLiteral("CFBundleIconFile"), QStringLiteral("Hostile.png"));
        const QString path = fixture.writeTo(applications());
        // placeHostileFile puts the row's file where CFBundleIconFile points.
        test::placeHostileFile(path + QStringLiteral("/Contents/Resources/Hostile.png"), hostile);
        SystemWorkspace workspace;
        // For every row the result must be the generic icon itself.
        QCOMPARE(workspace.iconForFile(path, 64), workspace.genericApplicationIcon());
    }

    void ourImageResourcesExist()
    {
        // Images built into the program, looked up by name; an unknown name gives a null image.
        QVERIFY(!ApplicationIcons::imageNamed(QStringLiteral("loading_app")).isNull());
        QVERIFY(!ApplicationIcons::imageNamed(QStringLiteral("generic_app")).isNull());
        QVERIFY(ApplicationIcons::imageNamed(QStringLiteral("no_such_image")).isNull());
    }

    void loadIconDeliversOnTheMainThreadWhileTheReceiverLives()
    {
        AppBundleFixture fixture;
        fixture.fileName = QStringLiteral("Maps");
        fixture.bundleIdentifier = QStringLiteral("org.example.maps");
        fixture.iconFile = QStringLiteral("Maps.png");
        const QString path = fixture.writeTo(applications());
        SystemWorkspace workspace;
        QObject alive;
        // Deleted before anything is delivered, so its request must deliver nothing.
        auto gone = std::make_unique<QObject>();
        QList<QImage> delivered;
        bool ranOnMain = true;
        const auto done = [&](const QImage& icon) {
            ranOnMain = ranOnMain && QThread::currentThread() == qApp->thread();
            delivered << icon;
        };
        workspace.loadIcon(path, 64, &alive, done);
        workspace.loadIcon(path, 64, gone.get(), done);
        gone.reset();
        // Waits for the background decoding to finish, then runs what is pending on the test
        // clock; only then may results arrive, and only the one for alive does.
        waitForGlobalQueues();
        clock->runPending();
        QCOMPARE(delivered.size(), 1);
        QCOMPARE(delivered.first().size(), QSize(64, 64));
        // The callback recorded whether every call ran on qApp's thread.
        QVERIFY(ranOnMain);
    }

    // Opening applications.

    void opensTheExecutableWithAnArgumentVector_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("none") << QStringList();
        QTest::newRow("plain") << QStringList{QStringLiteral("-reopen")};
        // Shell syntax that would create a file named pwned if a shell read it; each argument must
        // arrive as its own unchanged text.
        QTest::newRow("shell text stays text")
            << QStringList{QStringLiteral("a b; touch pwned"), QStringLiteral("$(touch pwned)"),
                           QStringLiteral("`touch pwned`"), QStringLiteral("'\"*?|&>pwned")};
    }
    void opensTheExecutableWithAnArgumentVector()
    {
        QFETCH(QStringList, arguments);
        const QString folder = applications();
        // Writes its arguments, one a line, beside the bundle, then its working folder.
        const QString path = writeTool(QStringLiteral("Echo Tool"), QStringLiteral("org.example.echo"),
                                       "arguments.txt",
                                       "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$out.part\"\n"
                                       "pwd >> \"$out.part\"\n");
        SystemWorkspace workspace;
        // nullopt means the start raised no error. The tool runs on its own, so QTRY_VERIFY polls
        // until its output file appears, and the file is complete because the script renames it
        // into place.
        QCOMPARE(workspace.openApplication(path, arguments), std::nullopt);
        const QString output = folder + QStringLiteral("/arguments.txt");
        QTRY_VERIFY(QFileInfo::exists(output));
        QStringList lines = QString::fromUtf8(readFile(output)).split(QLatin1Char('\n'));
        lines.removeLast(); // after the last line end
        // The last line, written by pwd, shows that the tool ran with the bundle's canonical path
        // as its working folder.
        QCOMPARE(lines.takeLast(), QDir(path).canonicalPath());
        QCOMPARE(lines, arguments);
        QVERIFY(!QFileInfo::exists(folder + QStringLiteral("/pwned")));
        QVERIFY(!QFileInfo::exists(QDir(path).filePath(QStringLiteral("pwned"))));
    }

    // The launcher raises its own soft limit of open files; what it starts gets the limit it was started with.
    void aStartedApplicationGetsTheOpenFileLimitOfTheStart()
    {
        rlimit saved{};
        QCOMPARE(::getrlimit(RLIMIT_NOFILE, &saved), 0);
        // Needs a hard limit of at least 512, so that raising the soft limit from 256 to the hard
        // one is a change the test can see.
        if (saved.rlim_max < 512)
            QSKIP("the hard limit of open files is too low to lower the soft one");
        // Puts the test process's limits back however the test ends.
        const auto restore = qScopeGuard([&] { ::setrlimit(RLIMIT_NOFILE, &saved); });
        rlimit limit = saved;
        limit.rlim_cur = 256;
        QCOMPARE(::setrlimit(RLIMIT_NOFILE, &limit), 0);
        // raiseOpenFileLimit lifts the soft limit to the hard one and leaves the hard limit as it
        // was.
        raiseOpenFileLimit();
        QCOMPARE(::getrlimit(RLIMIT_NOFILE, &limit), 0);
        QCOMPARE(limit.rlim_cur, saved.rlim_max);
        QCOMPARE(limit.rlim_max, saved.rlim_max);

        const QString folder = applications();
        const QString path = writeTool(QStringLiteral("Limit Tool"), QStringLiteral("org.example.limit"), "limit.txt",
                                       "ulimit -Sn > \"$out.part\"\n");
        SystemWorkspace workspace;
        QCOMPARE(workspace.openApplication(path, {}), std::nullopt);
        const QString output = folder + QStringLiteral("/limit.txt");
        QTRY_VERIFY(QFileInfo::exists(output));
        // The tool's ulimit -Sn reports 256, the soft limit from before the raise, not the raised
        // one.
        QCOMPARE(readFile(output).trimmed(), QByteArray("256"));
    }

    void refusesWhatItCannotStart_data()
    {
        QTest::addColumn<QVariant>("executableEntry"); // CFBundleExecutable; invalid: none
        QTest::addColumn<bool>("writeProgram");        // write "Tool" into Contents/MacOS
        QTest::addColumn<bool>("executable");
        QTest::addColumn<bool>("infoPlist");
        // Each row breaks the bundle in one way. executableEntry becomes CFBundleExecutable: an
        // invalid QVariant leaves it out, and 42 gives a number instead of text.
        QTest::newRow("no Info.plist") << QVariant(QStringLiteral("Tool")) << true << true << false;
        QTest::newRow("no executable named") << QVariant() << true << true << true;
        QTest::newRow("executable entry not text") << QVariant(42) << true << true << true;
        // Names that leave Contents/MacOS, that name its parent, or that carry shell syntax are
        // refused, even though Tool itself exists and is executable.
        QTest::newRow("executable outside Contents/MacOS") << QVariant(QStringLiteral("../MacOS/Tool")) << true << true << true;
        QTest::newRow("parent folder") << QVariant(QStringLiteral("..")) << true << true << true;
        QTest::newRow("command text") << QVariant(QStringLiteral("Tool; touch pwned")) << true << true << true;
        QTest::newRow("missing program") << QVariant(QStringLiteral("Tool")) << false << true << true;
        QTest::newRow("not executable") << QVariant(QStringLiteral("Tool")) << true << false << true;
    }
    void refusesWhatItCannotStart()
    {
        QFETCH(QVariant, executableEntry);
        QFETCH(bool, writeProgram);
        QFETCH(bool, executable);
        QFETCH(bool, infoPlist);
        AppBundleFixture fixture;
        fixture.fileName = QStringLiteral("Broken");
        fixture.bundleIdentifier = QStringLiteral("org.example.broken");
        if (executableEntry.isValid())
            fixture.extraInfo.insert(QStringLiteral("CFBundleExecutable"), executableEntry);
        const QString path = fixture.writeTo(applications());
        const QString program = path + QStringLiteral("/Contents/MacOS/Tool");
        if (writeProgram) {
            // If Tool ever runs, it leaves a file named ran beside itself, so a start that should
            // not happen can be detected.
            QVERIFY(writeFile(program, "#!/bin/sh\ntouch \"$(dirname \"$0\")/ran\"\n"));
            QFile::setPermissions(program, executable ? QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                                      : QFile::ReadOwner | QFile::WriteOwner);
        }
        if (!infoPlist)
            QVERIFY(QFile::remove(path + QStringLiteral("/Contents/Info.plist")));
        SystemWorkspace workspace;
        const auto error = workspace.openApplication(path, {});
        QVERIFY(error.has_value());
        // The error names the bundle's file name.
        QVERIFY(error->contains(QStringLiteral("Broken.app")));
        QVERIFY(!QFileInfo::exists(path + QStringLiteral("/Contents/MacOS/ran")));
        // A relative path, so the check looks in the test's working folder for the file that the
        // command text row would create.
        QVERIFY(!QFileInfo::exists(QStringLiteral("pwned")));
    }

    // A program outside the bundle, reached through a link inside it, is never started.
    void refusesAProgramOutsideTheBundle_data()
    {
        QTest::addColumn<bool>("linkFolder"); // Contents/MacOS is the link; else Contents/MacOS/Tool is
        QTest::newRow("linked MacOS folder") << true;
        QTest::newRow("linked program") << false;
    }
    void refusesAProgramOutsideTheBundle()
    {
        QFETCH(bool, linkFolder);
        const QString outside = test::isolatedDirectory() + QStringLiteral("/elsewhere");
        const QString outsideProgram = outside + QStringLiteral("/Tool");
        QVERIFY(writeFile(outsideProgram, "#!/bin/sh\ntouch \"$(dirname \"$0\")/ran\"\n"));
        QFile::setPermissions(outsideProgram, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        AppBundleFixture fixture;
        fixture.fileName = QStringLiteral("Linked");
        fixture.bundleIdentifier = QStringLiteral("org.example.linked");
        fixture.extraInfo.insert(QStringLiteral("CFBundleExecutable"), QStringLiteral("Tool"));
        const QString path = fixture.writeTo(applications());
        const QString macOS = path + QStringLiteral("/Contents/MacOS");
        // The fixture's own MacOS folder is replaced by one of two links, both leading to the Tool
        // in elsewhere.
        QDir(macOS).removeRecursively();
        if (linkFolder) {
            QVERIFY(QFile::link(outside, macOS));
        } else {
            QVERIFY(QDir().mkpath(macOS));
            QVERIFY(QFile::link(outsideProgram, macOS + QStringLiteral("/Tool")));
        }
        SystemWorkspace workspace;
        const auto error = workspace.openApplication(path, {});
        QVERIFY(error.has_value());
        QVERIFY(error->contains(QStringLiteral("Linked.app")));
        // The outside Tool would leave ran beside itself in elsewhere if it had run.
        QVERIFY(!QFileInfo::exists(outside + QStringLiteral("/ran")));
    }

    // A bundle whose file name is not valid UTF-8 is looked up, drawn and started under its own bytes.
    void aFileNameThatIsNotUtf8IsFoundDrawnAndStarted()
    {
        AppBundleFixture fixture;
        fixture.fileName = QStringLiteral("Cafe");
        fixture.bundleIdentifier = QStringLiteral("org.example.cafe");
        fixture.iconFile = QStringLiteral("AppIcon.png");
        fixture.iconColor = QColor(20, 160, 90);
        fixture.executable = QStringLiteral("Cafe");
        // Writes its working folder beside the bundle.
        fixture.script = QByteArrayLiteral("#!/bin/sh\n"
                                           "out=\"$(dirname \"$0\")/../../../started.txt\"\n"
                                           "pwd > \"$out.part\"\n"
                                           "mv \"$out.part\" \"$out\"\n");
        // renameToBytes gives the bundle a name in which the byte 0xE9 stands alone before .app,
        // which is not valid UTF-8. It returns the new path, or nothing on failure.
        const auto path = test::renameToBytes(fixture.writeTo(applications()), "Caf\xe9.app");
        QVERIFY(path);
        // Removed through std::filesystem by its encoded native bytes.
        const auto removeBundle =
            qScopeGuard([&] { std::filesystem::remove_all(NativePath::encode(*path).toStdString()); });

        SystemWorkspace workspace;
        QCOMPARE(workspace.urlForApplication(QStringLiteral("org.example.cafe")), *path);
        QCOMPARE(workspace.iconForFile(*path, 64).pixelColor(10, 10), fixture.iconColor);
        QCOMPARE(workspace.openApplication(*path), std::nullopt);
        const QString output = applications() + QStringLiteral("/started.txt");
        QTRY_VERIFY(QFileInfo::exists(output));
        // pwd prints the raw bytes of the canonical bundle path; NativePath::encode turns the
        // QString path back into those bytes for the comparison.
        QCOMPARE(readFile(output).trimmed(), NativePath::encode(*NativePath::canonical(*path)));
    }

    // Addresses and the file manager.

    void opensAddressesWithTheDefaultHandler()
    {
        SystemWorkspace workspace;
        const QUrl address(QStringLiteral("https://example.org/help?topic=a%20b"));
        // openUrl hands a valid address to the default handler, here recorder, and returns true;
        // an empty QUrl returns false and is not passed on.
        QVERIFY(workspace.openUrl(address));
        QVERIFY(!workspace.openUrl(QUrl()));
        QCOMPARE(recorder.urls, QList<QUrl>{address});
    }

    void revealOpensTheFolderWithoutAFileManager()
    {
        const QString path = writeApp(applications(), QStringLiteral("Files"), QStringLiteral("org.example.files"));
        // A connection named no bus that was never opened, so the file manager cannot be asked;
        // the folder holding the bundle, Applications, is opened instead.
        SystemWorkspace workspace(QDBusConnection(QStringLiteral("no bus")));
        workspace.revealInFileManager({path});
        QCOMPARE(recorder.urls, QList<QUrl>{QUrl::fromLocalFile(applications())});
    }

    void revealAsksTheFileManagerToSelect()
    {
        QProcess daemon;
        // A private session bus. --print-address writes the bus address as the first line of
        // output, and --nofork keeps the daemon as this QProcess, so kill stops it.
        daemon.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                                    QStringLiteral("--print-address")});
        if (!daemon.waitForStarted() || !daemon.waitForReadyRead())
            QSKIP("no dbus-daemon to run a private bus");
        const QString address = QString::fromUtf8(daemon.readLine()).trimmed();
        const auto stopDaemon = qScopeGuard([&] {
            daemon.kill();
            daemon.waitForFinished();
        });
        // Two connections under different names act as two programs on the bus: one owns the file
        // manager's service, and the other belongs to the workspace.
        QDBusConnection managerBus = QDBusConnection::connectToBus(address, QStringLiteral("file manager"));
        QDBusConnection workspaceBus = QDBusConnection::connectToBus(address, QStringLiteral("workspace"));
        QVERIFY(managerBus.isConnected() && workspaceBus.isConnected());
        const QString path = writeApp(applications(), QStringLiteral("Files"), QStringLiteral("org.example.files"));
        SystemWorkspace workspace(workspaceBus);

        // Nobody owns the file manager's name yet: the call fails and the folder opens instead.
        workspace.revealInFileManager({path});
        QTRY_COMPARE(recorder.urls, QList<QUrl>{QUrl::fromLocalFile(applications())});

        FakeFileManager manager;
        // Exports ShowItems at the file manager's object path, then takes its service name, so the
        // next reveal reaches manager.
        QVERIFY(managerBus.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &manager,
                                          QDBusConnection::ExportScriptableSlots));
        QVERIFY(managerBus.registerService(QStringLiteral("org.freedesktop.FileManager1")));
        recorder.urls.clear();
        workspace.revealInFileManager({path});
        // ShowItems receives the bundle as one fully encoded file URL.
        QTRY_COMPARE(manager.shown, QStringList{QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded)});
        // Let the successful reply arrive: it must not open the folder as well.
        QTest::qWait(50);
        QVERIFY(recorder.urls.isEmpty());
        // Connections made by name stay open until they are disconnected, so both are closed by
        // name before the scope guard kills the daemon.
        QDBusConnection::disconnectFromBus(QStringLiteral("file manager"));
        QDBusConnection::disconnectFromBus(QStringLiteral("workspace"));
    }

    // Last: the queues stay stopped. A picture still being decoded when the program ends is abandoned at the
    // decoder's next read of its bytes, so quitting does not wait for it; what is decoded after that is nothing.
    void iconsAreNotDecodedOnceTheWorkersStop()
    {
        const QString file = test::isolatedDirectory() + QStringLiteral("/Late.png");
        QVERIFY(writeFile(file, test::pngFile(64, Qt::red)));
        // Before the queues stop, the same file decodes to 64 x 64, so the null result below comes
        // only from stopping them.
        QCOMPARE(ApplicationIcons::decode(file, 64).size(), QSize(64, 64));
        stopGlobalQueues();
        QVERIFY(ApplicationIcons::decode(file, 64).isNull());
    }
};

QUILLSPAN_TEST_MAIN(TestWorkspace)
#include "tst_Workspace.moc"
