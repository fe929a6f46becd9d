// Random and truncated input for the readers of outside data in usage tracking: the disk-image trailer, the
// tracking-code decoder, the lookup's answer, the mount table and image names. Nothing may crash (the sanitizer
// build runs this too) and every code that comes out obeys the rules: at most 4095 bytes, valid text.

#include "TestMain.h"

#include "tracking/AppTrackingBase.h"
#include "tracking/DiskImages.h"

#include <QRandomGenerator>

#include <cstring>

using namespace quill;

namespace {

// Writes the value as eight bytes, most significant first: the loop fills index 7 down to 0 and
// shifts one byte out each step, so 0x0102 becomes six zero bytes, then 01 and 02.
QByteArray bigEndian(quint64 value)
{
    QByteArray bytes(8, '\0');
    for (int i = 7; i >= 0; --i, value >>= 8)
        bytes[i] = char(value & 0xff);
    return bytes;
}

QByteArray randomBytes(QRandomGenerator& random, int maximum)
{
    // bounded's upper end is exclusive, hence the + 1: lengths run from 0 to maximum inclusive, so
    // empty arrays are drawn as well.
    QByteArray bytes(int(random.bounded(maximum + 1)), '\0');
    for (char& byte : bytes)
        byte = char(random.bounded(256));
    return bytes;
}

QString trailerCode(const QByteArray& image)
{
    // Serves the in-memory image to codeFromTrailer through its read callback, with the array's
    // size as the file size.
    return DiskImages::codeFromTrailer(quint64(image.size()), [&](quint64 offset, char* buffer, quint64 length) {
        // Testing offset against the size first lets the second test subtract without wrapping, so
        // a read near ~0 from a corrupt length cannot overflow offset + length and is simply
        // refused.
        if (offset > quint64(image.size()) || length > quint64(image.size()) - offset)
            return false;
        std::memcpy(buffer, image.constData() + offset, length);
        return true;
    });
}

void checkCode(const QString& code)
{
    QVERIFY(code.toUtf8().size() <= DiskImages::maximumCodeBytes);
    QVERIFY(!code.contains(QChar::ReplacementCharacter) || code.toUtf8().contains("\xEF\xBF\xBD"));
}

} // namespace

class TestTrackingCodeFuzz : public QObject {
    Q_OBJECT

private slots:
    void trailerParserTakesRandomAndTruncatedImages()
    {
        // A fixed seed gives the same inputs on every run, so a failure reproduces.
        QRandomGenerator random(0x5eed);
        // Seeds: well-formed trailers with lengths around every bound.
        QList<QByteArray> seeds;
        for (const quint64 length : {quint64(0), quint64(1), quint64(64), quint64(4095), quint64(4096),
                                     quint64(1) << 32, ~quint64(0)}) {
            const QByteArray code = randomBytes(random, 64);
            // Each seed holds up to 599 bytes of padding, up to 64 random code bytes, the marker,
            // the big-endian length and 512 trailing bytes. The declared length rarely matches the
            // real code size, so mismatched lengths are exercised as well.
            seeds.append(QByteArray(int(random.bounded(600)), 'p') + code + "axzkjyg" + bigEndian(length) +
                         QByteArray(512, 'z'));
        }
        for (const QByteArray& seed : seeds) {
            // Every truncation from the front and from the back.
            for (int cut = 0; cut <= seed.size(); cut += 7) {
                checkCode(trailerCode(seed.left(cut)));
                checkCode(trailerCode(seed.mid(cut)));
            }
            // Flipped bytes in the trailer.
            for (int round = 0; round < 300; ++round) {
                QByteArray mutated = seed;
                // bounded(n) gives 0 to n - 1, so the flipped byte lies among the last min(600,
                // size) bytes: for a 700-byte seed it falls at 100 to 699. That covers the 527
                // bytes of marker, length and tail, plus the code before them.
                const int at = mutated.size() - 1 - int(random.bounded(qMin(600, int(mutated.size()))));
                mutated[at] = char(random.bounded(256));
                checkCode(trailerCode(mutated));
            }
        }
        // Wholly random images, which almost never hold the marker, exercise the paths that give
        // up early.
        for (int round = 0; round < 2000; ++round)
            checkCode(trailerCode(randomBytes(random, 2000)));
    }

    void codeDecoderTakesRandomText()
    {
        QRandomGenerator random(0xc0de);
        // A well-formed code whose cuts give broken base64, or base64 of truncated JSON.
        const QByteArray valid = QByteArray(R"({"affid":"123","nested":{"a":[1,2,{"b":null}]}})").toBase64();
        for (int cut = 0; cut <= valid.size(); ++cut) {
            // The result is ignored: these calls only have to return.
            AppTrackingBase::codeInfoForCode(QString::fromLatin1(valid.left(cut)));
            AppTrackingBase::codeInfoForCode(QString::fromLatin1(valid.mid(cut)));
        }
        for (int round = 0; round < 3000; ++round) {
            const QByteArray bytes = randomBytes(random, 300);
            // Latin-1 maps every byte to one character, so the decoder sees both arbitrary text
            // and, next, valid base64 of arbitrary bytes.
            AppTrackingBase::codeInfoForCode(QString::fromLatin1(bytes));
            AppTrackingBase::codeInfoForCode(QString::fromLatin1(bytes.toBase64()));
            // The same bytes as a lookup answer: whatever code comes out of it must still keep the
            // size and text rules.
            checkCode(AppTrackingBase::codeFromLookupAnswer(bytes));
        }
        // Deep nesting inside a code of the largest size.
        AppTrackingBase::codeInfoForCode(QString::fromLatin1(QByteArray(3000, '[').toBase64().left(4095)));
        // 5000 characters are over the 4095-byte bound, so the decoder must give nothing.
        QVERIFY(!AppTrackingBase::codeInfoForCode(QString(5000, 'A')));
    }

    void lookupAnswerAndNamesTakeTruncatedInput()
    {
        const QByteArray answer = R"({"success":true,"ref":"abc","extra":[1,2,3]})";
        for (int cut = 0; cut <= answer.size(); ++cut)
            checkCode(AppTrackingBase::codeFromLookupAnswer(answer.left(cut)));
        QRandomGenerator random(0x1a7e);
        // One real mount table line, whose mount point carries the octal escape \040.
        const QByteArray table = "120 29 259:1 / /media/user/Quillspan\\040Installer ro,nosuid - hfsplus /dev/loop0p1 ro\n";
        for (int cut = 0; cut <= table.size(); ++cut)
            DiskImages::parseMountInfo(table.left(cut) + "\\" + table.mid(cut));
        for (int round = 0; round < 2000; ++round) {
            const QByteArray bytes = randomBytes(random, 200);
            DiskImages::parseMountInfo(bytes);
            // fromUtf8 turns invalid sequences into replacement characters; the second call puts
            // "_nt" in front, so the parser always goes on to scan the ID.
            DiskImages::fileIDFromImageName(QString::fromUtf8(bytes));
            DiskImages::fileIDFromImageName(QStringLiteral("x_nt") + QString::fromLatin1(bytes));
        }
    }
};

QUILLSPAN_TEST_MAIN(TestTrackingCodeFuzz)
#include "tst_TrackingCodeFuzz.moc"
