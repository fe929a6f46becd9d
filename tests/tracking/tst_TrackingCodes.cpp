/*
 * Checks every reader that can yield a tracking code, and how QuillspanTracking combines them. The
 * readers are the trailer at the end of a disk image, the file ID in an image's name and the
 * site's lookup answer for that ID. They also include the mount table and device tree that lead
 * from a mounted volume back to its image file, a file's first tag, and an older installer's
 * property list. Each test builds its files under the isolated directory and, for lookups, a local
 * HTTP server. TrackingFixture supplies the environment and the defaults, where a saved code is
 * read back under the key "Code".
 */
#include "TestMain.h"
#include "TrackingFixture.h"

#include "platform/PropertyList.h"
#include "tracking/DiskImages.h"
#include "tracking/QuillspanTracking.h"

#include <QDir>
#include <QFile>

#include <sys/xattr.h>

using namespace quill;
using quill::test::writeFile;
using quill::test::LoopbackHttpServer;
using quill::test::TrackingFixture;

namespace {

QString testPath(const QString& relative)
{
    return quill::test::isolatedDirectory() + QLatin1Char('/') + relative;
}

// How long the lookups of these tests wait for the site's answer (real time: the answer comes from a local server).
constexpr double lookupWait = 0.3 * quill::test::slowdown;

QByteArray bigEndian(quint64 value)
{
    QByteArray bytes(8, '\0');
    for (int i = 7; i >= 0; --i, value >>= 8)
        bytes[i] = char(value & 0xff);
    return bytes;
}

// An image of `padding` bytes, then the code, the marker, the length and 512 bytes.
QByteArray imageWithTrailer(const QByteArray& code, quint64 length, int padding = 100, QByteArray marker = "axzkjyg")
{
    // The trailer after the code is 7 + 8 + 512 = 527 bytes. The marker is a parameter only so
    // that a wrong one can be tried.
    return QByteArray(padding, 'p') + code + marker + bigEndian(length) + QByteArray(512, 'z');
}

// A device tree with loop0 (backing file `image`) and its partition loop0p1 as device 259:1, a second loop device
// 7:1 whose file was deleted, and a disk 8:1 that is no loop device.
QString makeSysfs(const QString& image)
{
    // The links are relative to sys/dev/block, so ../../ reaches sys itself, as in /sys.
    // backing_file ends in a newline, and loop1's file ends in " (deleted)".
    const QString sys = testPath("sys");
    QDir().mkpath(sys + "/dev/block");
    writeFile(sys + "/devices/virtual/block/loop0/loop/backing_file", image.toUtf8() + "\n");
    QDir().mkpath(sys + "/devices/virtual/block/loop0/loop0p1");
    QFile::link("../../devices/virtual/block/loop0/loop0p1", sys + "/dev/block/259:1");
    writeFile(sys + "/devices/virtual/block/loop1/loop/backing_file", "/tmp/gone_nt1.dmg (deleted)\n");
    QFile::link("../../devices/virtual/block/loop1", sys + "/dev/block/7:1");
    QDir().mkpath(sys + "/devices/pci0000:00/block/sda/sda1");
    QFile::link("../../devices/pci0000:00/block/sda/sda1", sys + "/dev/block/8:1");
    return sys;
}

} // namespace

class TestTrackingCodes : public QObject {
    Q_OBJECT

private slots:
    void trailers_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("code");
        // The code is the n bytes just before the marker: here the 8 bytes after 100 bytes of
        // padding.
        QTest::newRow("valid") << imageWithTrailer("abc*def.", 8) << "abc*def.";
        QTest::newRow("n = 0") << imageWithTrailer("abc", 0) << "";
        QTest::newRow("n = 4096") << imageWithTrailer(QByteArray(4096, 'a'), 4096) << "";
        QTest::newRow("n = 4095") << imageWithTrailer(QByteArray(4095, 'a'), 4095) << QString(4095, 'a');
        // With no padding the file is 3 + 527 = 530 bytes and yields nothing. One byte of padding
        // (531 = n + 528) is enough, so at least one byte must come before the code.
        QTest::newRow("n + 527 = size") << imageWithTrailer("abc", 3, 0) << "";
        QTest::newRow("n + 528 = size") << imageWithTrailer("abc", 3, 1) << "abc";
        QTest::newRow("huge n") << imageWithTrailer("abc", ~quint64(0)) << "";
        QTest::newRow("size 527") << imageWithTrailer("", 0, 0).right(527) << "";
        QTest::newRow("bad marker") << imageWithTrailer("abc", 3, 100, "axzkjyh") << "";
        QTest::newRow("invalid UTF-8") << imageWithTrailer("ab\xff", 3) << "";
        // Text ends at the first NUL: the 5 bytes "ab\0cd" give "ab", and a lone NUL gives
        // nothing.
        QTest::newRow("embedded NUL") << imageWithTrailer(QByteArray("ab\0cd", 5), 5) << "ab";
        QTest::newRow("only NUL") << imageWithTrailer(QByteArray("\0", 1), 1) << "";
        // n counts bytes, not characters: the two characters are six UTF-8 bytes.
        QTest::newRow("UTF-8") << imageWithTrailer("代码", 6) << "代码";
        QTest::newRow("empty file") << QByteArray() << "";
    }
    void trailers()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, code);
        const QString path = testPath("image.dmg");
        writeFile(path, file);
        QCOMPARE(DiskImages::codeFromTrailerOfFile(path), code);
    }

    void trailersOnlyFromRegularFiles()
    {
        // A directory, a character device and a missing path each give an empty code.
        QCOMPARE(DiskImages::codeFromTrailerOfFile(quill::test::isolatedDirectory()), QString());
        QCOMPARE(DiskImages::codeFromTrailerOfFile("/dev/zero"), QString());
        QCOMPARE(DiskImages::codeFromTrailerOfFile(testPath("missing.dmg")), QString());
    }

    void imageNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("fileID");
        // The ID is what follows the first "_nt", cut at the last dot after it, and only when all
        // digits. "a_nt1_nt2.dmg" leaves "1_nt2" and "Setup_nt12.3.dmg" leaves "12.3", both empty.
        // In "v1.0_nt77" the dot lies before the marker, so "77" stands whole.
        QTest::newRow("with extension") << "Setup_nt12345.dmg" << "12345";
        QTest::newRow("without extension") << "Setup_nt12345" << "12345";
        QTest::newRow("letter") << "Setup_nt12a45.dmg" << "";
        QTest::newRow("no digits") << "Setup_nt.dmg" << "";
        QTest::newRow("no marker") << "Setup.dmg" << "";
        QTest::newRow("first marker counts") << "a_nt1_nt2.dmg" << "";
        QTest::newRow("to the last dot") << "Setup_nt12.3.dmg" << "";
        QTest::newRow("dot before the marker") << "v1.0_nt77" << "77";
    }
    void imageNames()
    {
        QFETCH(QString, name);
        QFETCH(QString, fileID);
        QCOMPARE(DiskImages::fileIDFromImageName(name), fileID);
    }

    void mountTable()
    {
        const QByteArray table =
            "22 1 0:21 / /proc rw,nosuid - proc proc rw\n"
            "120 29 259:1 / /media/user/Quillspan\\040Installer ro,nosuid - hfsplus /dev/loop0p1 ro\n"
            "121 29 7:1 / /mnt/old rw - ext4 /dev/loop1 rw\n"
            "garbage line\n"
            "122 29 x:1 / /mnt/bad rw - ext4 /dev/bad rw\n"
            "123 29 8:1 / relative rw - ext4 /dev/sda1 rw\n";
        // Three of the six lines survive: /proc, the image's volume and /mnt/old. The line without
        // fields, the device "x:1" and the relative mount point are dropped. So index 1 is the
        // second line, its \040 decoded to a space.
        const auto volumes = DiskImages::parseMountInfo(table);
        QCOMPARE(volumes.size(), 3);
        QCOMPARE(volumes[1].mountPoint, QString("/media/user/Quillspan Installer"));
        QCOMPARE(volumes[1].device, QString("259:1"));
    }

    void deviceTree()
    {
        const QString image = testPath("images/Quillspan_nt42.dmg");
        const QString sys = makeSysfs(image);
        // The 259:1 link leads to loop0p1 inside loop0, so the backing file is read from the
        // parent loop device.
        QCOMPARE(DiskImages::backingFileForDevice(sys, "259:1"), image); // a partition of the loop device
        QCOMPARE(DiskImages::backingFileForDevice(sys, "7:1"), QString()); // deleted
        QCOMPARE(DiskImages::backingFileForDevice(sys, "8:1"), QString()); // no loop device
        QCOMPARE(DiskImages::backingFileForDevice(sys, "9:9"), QString());
        // A device name that would climb out of dev/block gives nothing, like an unknown device.
        QCOMPARE(DiskImages::backingFileForDevice(sys, "../../etc"), QString());
    }

    void lookupAnswers_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<double>("delay");
        QTest::addColumn<QString>("code");
        // A code counts only when the answer is a JSON object with success being boolean true and
        // ref being a non-empty string. A 1 for true, a number for ref, HTML and a wrapping array
        // each give nothing.
        QTest::newRow("valid") << QByteArray(R"({"success":true,"ref":"abc"})") << 0.0 << "abc";
        QTest::newRow("empty ref") << QByteArray(R"({"success":true,"ref":""})") << 0.0 << "";
        QTest::newRow("false") << QByteArray(R"({"success":false,"ref":"abc"})") << 0.0 << "";
        QTest::newRow("success 1") << QByteArray(R"({"success":1,"ref":"abc"})") << 0.0 << "";
        QTest::newRow("ref not text") << QByteArray(R"({"success":true,"ref":5})") << 0.0 << "";
        QTest::newRow("not JSON") << QByteArray("<html>") << 0.0 << "";
        QTest::newRow("array") << QByteArray(R"([{"success":true,"ref":"abc"}])") << 0.0 << "";
        // The server answers only after twice the wait, so the lookup gives up and returns nothing
        // although the body is valid.
        QTest::newRow("late") << QByteArray(R"({"success":true,"ref":"abc"})") << 2 * lookupWait << "";
    }
    void lookupAnswers()
    {
        QFETCH(QByteArray, body);
        QFETCH(double, delay);
        QFETCH(QString, code);
        LoopbackHttpServer server;
        server.setReply("/download/getref.php", LoopbackHttpServer::Reply::late(delay, 200, body));
        TrackingFixture fixture;
        TrackingEnvironment environment = fixture.environment(&server);
        // Replaces the fixture's wait, so that the late row really outlasts it.
        environment.timeouts.lookupWait = lookupWait;
        QuillspanTracking tracking({}, environment);
        QCOMPARE(tracking.trackingCodeFromDMGFilename("/media/Setup_nt12345.dmg"), code);
        // The request is checked in every row, including the late one, whose answer is not used.
        QVERIFY(server.waitForRequests(1));
        const auto request = server.requests().first();
        // The "_nt12345" in the name becomes the fileId query parameter.
        QCOMPARE(request.requestLine, QByteArray("GET /download/getref.php?fileId=12345 HTTP/1.1"));
        // The late answer arrives after the waiter gave up: shutting down aborts it, touching nothing freed.
        fixture.network->shutdown();
    }

    void theLookupUsesTheSiteOfTheEdition()
    {
        LoopbackHttpServer server;
        TrackingFixture fixture;
        QuillspanTracking tracking({}, fixture.environment(&server));
        QCOMPARE(tracking.lookupURLForFileID("12345"), server.url("/download/getref.php?fileId=12345"));
        // The qualified call reaches AppTrackingBase's own version, whose path has /intl/. The URL
        // above shows that QuillspanTracking builds on /download/ instead.
        QCOMPARE(tracking.AppTrackingBase::trackingCodeLookupBaseURL(), server.url("/intl/download/getref.php"));
        // An empty file ID gives no URL, so no lookup is made.
        QVERIFY(tracking.lookupURLForFileID("").isEmpty());
        // No site: no lookup, and nothing is asked.
        QuillspanTracking unconfigured({}, fixture.environment());
        QVERIFY(unconfigured.lookupURLForFileID("12345").isEmpty());
        QCOMPARE(unconfigured.trackingCodeFromDMGFilename("/media/Setup_nt12345.dmg"), QString());
        QCOMPARE(server.requests().size(), 0);
    }

    void aCodeFoundOnAMountedImageIsSaved()
    {
        const QString image = testPath("images/Quillspan_nt42.dmg");
        writeFile(image, imageWithTrailer("trailer-code", 12));
        const QString sys = makeSysfs(image);
        const QString mountInfo = testPath("mountinfo");
        // The first volume's loop device has a deleted file, so only the second volume leads,
        // through 259:1 and loop0, to the image. The image's name gives file ID 42 for the lookup,
        // and its trailer holds the 12-byte code.
        writeFile(mountInfo, "121 29 7:1 / /mnt/old rw - ext4 /dev/loop1 rw\n"
                             "120 29 259:1 / /media/Quillspan ro - hfsplus /dev/loop0p1 ro\n");
        LoopbackHttpServer server;
        server.setReply("/download/getref.php", LoopbackHttpServer::Reply::answer(200, R"({"success":false})"));
        TrackingFixture fixture;
        TrackingEnvironment environment = fixture.environment(&server);
        environment.mountInfoPath = mountInfo;
        environment.sysfsRoot = sys;
        // No file exists at this path, so no older installer's code competes with the search.
        QuillspanTracking tracking(testPath("no-legacy.plist"), environment);

        QCOMPARE(tracking.code(), QString());
        tracking.updateTrackingCode();
        // The name's lookup said no, so the trailer's code counts.
        QCOMPARE(server.requests().size(), 1);
        QCOMPARE(tracking.code(), QString("trailer-code"));
        QCOMPARE(fixture.defaults.stringForKey("Code"), QString("trailer-code"));
        // A given code wins over the search; an empty search saves nothing.
        tracking.updateTrackingCode("given");
        QCOMPARE(tracking.code(), QString("given"));
        // 4096 bytes are one over the bound, so this code is not saved and "given" stays.
        tracking.updateTrackingCode(QString(4096, 'x'));
        QCOMPARE(tracking.code(), QString("given"));
    }

    void theFirstTagIsTheLastSource()
    {
        const QString image = testPath("tagged.dmg");
        writeFile(image, "no trailer");
        const QByteArray tags = "tag-code,other";
        if (::setxattr(QFile::encodeName(image).constData(), "user.xdg.tags", tags.constData(), size_t(tags.size()), 0) != 0)
            QSKIP("This file system keeps no user attributes");
        // The attribute is a comma-separated list, and the code is the text before the first
        // comma. A missing file gives nothing.
        QCOMPARE(DiskImages::codeFromFirstTag(image), QString("tag-code"));
        QCOMPARE(DiskImages::codeFromFirstTag(testPath("missing")), QString());
    }

    void theOlderInstallersFileIsUsedOnceThenCopied_data()
    {
        QTest::addColumn<bool>("binary");
        QTest::newRow("xml") << false;
        QTest::newRow("binary") << true;
    }
    void theOlderInstallersFileIsUsedOnceThenCopied()
    {
        QFETCH(bool, binary);
        const QString legacy = testPath(binary ? "legacy-binary.plist" : "legacy.plist");
        const QVariantMap contents{{"Code", "legacy-code"}};
        writeFile(legacy, binary ? PropertyList::toBinary(contents) : PropertyList::toXml(contents));
        TrackingFixture fixture;
        // code() finds nothing saved, reads the older file and copies its code into the defaults.
        QuillspanTracking tracking(legacy, fixture.environment());
        QCOMPARE(tracking.legacyTrackingCode(), QString("legacy-code"));
        QCOMPARE(tracking.code(), QString("legacy-code"));
        QCOMPARE(fixture.defaults.stringForKey("Code"), QString("legacy-code"));
        // With the file gone the code still comes from the defaults copy: the older file is needed
        // only once.
        QFile::remove(legacy);
        QCOMPARE(tracking.code(), QString("legacy-code"));

        writeFile(legacy, PropertyList::toXml(QVariantMap{{"Code", 42}}));
        // A Code that is a number, not a string, is not taken.
        QCOMPARE(tracking.legacyTrackingCode(), QString());
        // An empty path falls back to the fixed location under the system root.
        QCOMPARE(QuillspanTracking("", fixture.environment()).legacyTrackingPath(),
                 quill::test::systemRoot() + "/Library/Application Support/Quillspan/tracking.plist");
    }

    void codeContent_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("affiliate");
        // The "?>?" is there so that the encoding holds some of '+', '/' and '='; the check below
        // fails the data otherwise.
        const QByteArray json = R"({"affid":"123","x":"?>?"})";
        QString encoded = QString::fromLatin1(json.toBase64());
        QVERIFY(encoded.contains('+') || encoded.contains('/') || encoded.contains('='));
        QString substituted = encoded;
        // The code alphabet swaps '+', '/' and '=' for '*', '-' and '.'; the next row shows that
        // plain base64 decodes as well.
        substituted.replace('+', '*').replace('/', '-').replace('=', '.');
        QTest::newRow("substituted characters") << substituted << "123";
        QTest::newRow("plain base64") << encoded << "123";
        // affid must be a JSON string; a number gives no affiliate.
        QTest::newRow("number affid") << QString::fromLatin1(QByteArray(R"({"affid":123})").toBase64()) << "";
        QTest::newRow("not JSON") << "bm90IGpzb24." << "";
        QTest::newRow("array") << QString::fromLatin1(QByteArray(R"(["affid"])").toBase64()) << "";
    }
    void codeContent()
    {
        QFETCH(QString, code);
        QFETCH(QString, affiliate);
        TrackingFixture fixture;
        QuillspanTracking tracking(testPath("none.plist"), fixture.environment());
        // affiliateID comes from the "affid" field of the decoded, saved code.
        tracking.saveTrackingCode(code);
        QCOMPARE(tracking.affiliateID(), affiliate);
        // An empty key finds no value and gives an invalid QVariant.
        QCOMPARE(tracking.trackingValueForKey(""), QVariant());
    }
};

QUILLSPAN_TEST_MAIN(TestTrackingCodes)
#include "tst_TrackingCodes.moc"
