#include "platform/ui/ApplicationIcons.h"

#include "platform/BytesUntilStopped.h"
#include "platform/OutsideFile.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QImageReader>

#include <climits>
#include <limits>
#include <utility>
#include <vector>
#include <mutex>

namespace quill::ApplicationIcons {

QString iconFilePath(const Bundle& bundle)
{
    const QString name = bundle.stringValue(QStringLiteral("CFBundleIconFile")).trimmed();
    // The name comes from someone else's Info.plist: it may only name a file inside the resources folder.
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) ||
        name.startsWith(QLatin1String("..")))
        return {};
    if (!QFileInfo(name).suffix().isEmpty()) {
        const QString path = bundle.pathForResource(name);
        if (!path.isEmpty())
            return path;
    }
    for (const char* extension : {"icns", "png"}) {
        const QString path = bundle.pathForResource(name, QLatin1String(extension));
        if (!path.isEmpty())
            return path;
    }
    return {};
}

namespace {

// The first bytes of every PNG file.
constexpr char kPngSignature[] = "\x89PNG\r\n\x1a\n";

// Hands PNG bytes to Qt's own PNG reader alone: finding a reader by asking every image plugin whether it reads the
// bytes loads all of them, a cost of the start that a launcher of PNG icons need not pay.
void readAsPng(QImageReader& reader)
{
    reader.setFormat("png");
    reader.setAutoDetectImageFormat(false);
}

// Of candidate widths, the index of the smallest at least `pixels` wide, else of the largest; -1 for none.
template <typename Widths>
int bestFit(const Widths& widths, int pixels)
{
    int best = -1;
    for (int i = 0; i < int(widths.size()); ++i) {
        const int width = widths[i];
        if (width <= 0)
            continue;
        const int bestWidth = best < 0 ? 0 : widths[best];
        if (best < 0 || (bestWidth < pixels ? width > bestWidth : width >= pixels && width < bestWidth))
            best = i;
    }
    return best;
}

// Converted in place where the format allows it: a decoded picture is not copied once more.
QImage premultiplied(QImage image)
{
    return image.isNull() ? image : std::move(image).convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// The side in pixels of an .icns element type that holds a picture (masks and metadata give 0).
int icnsSide(const QByteArray& type)
{
    static const QHash<QByteArray, int> sides{
        {"icp4", 16}, {"icp5", 32},  {"icp6", 64},  {"ic07", 128}, {"ic08", 256}, {"ic09", 512}, {"ic10", 1024},
        {"ic11", 32}, {"ic12", 64},  {"ic13", 256}, {"ic14", 512}, {"ic04", 16},  {"ic05", 32},  {"is32", 16},
        {"il32", 32}, {"ih32", 48},  {"it32", 128}, {"icsb", 18},  {"icsB", 36},  {"sb24", 24},  {"SB24", 48}};
    return sides.value(type, 0);
}

// The most pixels a picture may have to be decoded: twice the side of the largest icon representation (1024) each
// way. A picture beyond it is no icon; decoding it would cost a hundred megabytes and seconds for a file of a few
// kilobytes.
constexpr qint64 kMaxPicturePixels = qint64(2048) * 2048;

// The most pixels a picture larger than it is drawn may have to be decoded whole (the largest icon representation,
// 4 MB decoded) and then scaled down with its alpha premultiplied: several times faster than Qt's PNG reader
// scaling row by row as it reads, and without the dark fringe that reader gives edges against transparent pixels.
// A larger picture is scaled as it is read, so that its decoding never holds all of it.
constexpr qint64 kMaxWholePixels = qint64(1024) * 1024;

// Decodes the picture `reader` stands at, of `size` (read before): refused (null) when that cannot be told or is
// beyond the cap, and scaled down to the size it is drawn at when it is larger.
QImage decodePicture(QImageReader& reader, int pixels, QSize size)
{
    const qint64 area = qint64(size.width()) * size.height();
    if (size.isEmpty() || area > kMaxPicturePixels)
        return {};
    if (pixels <= 0 || (size.width() <= pixels && size.height() <= pixels))
        return premultiplied(reader.read());
    const QSize drawn = size.scaled(pixels, pixels, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
    if (area > kMaxWholePixels) {
        reader.setScaledSize(drawn);
        return premultiplied(reader.read());
    }
    const QImage whole = premultiplied(reader.read());
    return whole.isNull() ? whole : whole.scaled(drawn, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// The most elements an .icns file may have: far more than any icon holds (a few dozen), few enough that listing
// them costs next to nothing. A file of millions of empty elements is refused, not listed.
constexpr qsizetype kMaxIcnsElements = 65'536;

// An .icns container: elements of a four-letter type and a big-endian length that counts its 8-byte header. The
// type tells each picture's side, so one picture is chosen before anything is decoded, and only it is. A PNG
// element is decoded directly; any other picture (older compressed formats) goes to Qt's plugin alone, with its
// mask, in a container of its own. Null when the file is damaged before any picture, or the chosen one cannot be
// decoded.
QImage decodeIcns(const QByteArray& bytes, int pixels)
{
    const auto length = [&](qsizetype at) {
        return qsizetype(quint32(uchar(bytes[at])) << 24 | quint32(uchar(bytes[at + 1])) << 16 |
                         quint32(uchar(bytes[at + 2])) << 8 | quint32(uchar(bytes[at + 3])));
    };
    struct Element {
        QByteArray type;
        qsizetype at;
        qsizetype size;
    };
    const qsizetype end = std::min(bytes.size(), length(4));
    std::vector<Element> elements;
    std::vector<int> widths;
    for (qsizetype at = 8; at + 8 <= end;) {
        const qsizetype size = length(at + 4);
        if (size < 8 || at + size > end)
            break; // damaged: use what came before
        if (qsizetype(elements.size()) == kMaxIcnsElements)
            return {};
        elements.push_back({bytes.mid(at, 4), at, size});
        widths.push_back(icnsSide(elements.back().type));
        at += size;
    }
    const int best = bestFit(widths, pixels);
    if (best < 0)
        return {};
    const Element& chosen = elements[std::size_t(best)];
    QByteArray data = bytes.mid(chosen.at + 8, chosen.size - 8);
    const bool png = data.startsWith(kPngSignature);
    if (!png) {
        // The RLE pictures keep their alpha in a mask element of their own.
        static const QHash<QByteArray, QByteArray> masks{
            {"is32", "s8mk"}, {"il32", "l8mk"}, {"ih32", "h8mk"}, {"it32", "t8mk"}};
        QByteArray body = bytes.mid(chosen.at, chosen.size);
        const QByteArray maskType = masks.value(chosen.type);
        for (const Element& element : elements) {
            if (!maskType.isEmpty() && element.type == maskType) {
                body += bytes.mid(element.at, element.size);
                break;
            }
        }
        const quint32 total = quint32(body.size() + 8);
        data = QByteArray("icns") + char(total >> 24) + char(total >> 16 & 0xFF) + char(total >> 8 & 0xFF) +
               char(total & 0xFF) + body;
    }
    BytesUntilStopped buffer(data);
    QImageReader reader(&buffer);
    if (png)
        readAsPng(reader);
    else
        reader.setFormat("icns");
    const int side = widths[std::size_t(best)];
    return decodePicture(reader, pixels, reader.size().isValid() ? reader.size() : QSize(side, side));
}

// An .ico (or .cur) file: a directory of entries, each a PNG file or a bitmap without its file header. A PNG entry's
// size is read from its own header, not from the directory (which says what it likes, up to 256), and the entry is
// decoded by the PNG reader alone; a bitmap is decoded by Qt's plugin at the size the plugin reads for it. Null when
// the directory or the chosen picture is damaged.
QImage decodeIco(const QByteArray& bytes, int pixels)
{
    constexpr qsizetype headerSize = 6, entrySize = 16;
    const qsizetype count = qsizetype(uchar(bytes[4])) | qsizetype(uchar(bytes[5])) << 8;
    if (headerSize + count * entrySize > bytes.size())
        return {};
    BytesUntilStopped buffer(bytes);
    QImageReader reader(&buffer, "ico");
    reader.setAutoDetectImageFormat(false);
    struct Entry {
        qsizetype at;
        qsizetype length;
        QSize size;
        bool png;
    };
    std::vector<Entry> entries;
    std::vector<int> widths;
    for (qsizetype i = 0; i < count; ++i) {
        const auto field = [&](qsizetype offset) {
            const qsizetype at = headerSize + i * entrySize + offset;
            return qsizetype(uchar(bytes[at])) | qsizetype(uchar(bytes[at + 1])) << 8
                | qsizetype(uchar(bytes[at + 2])) << 16 | qsizetype(uchar(bytes[at + 3])) << 24;
        };
        const qsizetype length = field(8), at = field(12);
        if (at < headerSize || at >= bytes.size() || length > bytes.size() - at)
            return {};
        Entry entry{at, length, {}, bytes.sliced(at).startsWith(kPngSignature)};
        if (entry.png) {
            // The signature, then the header chunk's length and type, its width and its height.
            const auto side = [&](qsizetype offset) {
                const quint32 value = quint32(uchar(bytes[at + offset])) << 24 | uchar(bytes[at + offset + 1]) << 16
                    | uchar(bytes[at + offset + 2]) << 8 | uchar(bytes[at + offset + 3]);
                return int(std::min<quint32>(value, INT_MAX));
            };
            if (length < 24)
                return {};
            entry.size = QSize(side(16), side(20));
        } else {
            if (reader.jumpToImage(int(i)))
                entry.size = reader.size();
        }
        entries.push_back(entry);
        widths.push_back(entry.size.width());
    }
    const int best = bestFit(widths, pixels);
    if (best < 0)
        return {};
    const Entry& chosen = entries[std::size_t(best)];
    if (!chosen.png)
        return reader.jumpToImage(best) ? decodePicture(reader, pixels, chosen.size) : QImage();
    BytesUntilStopped png(bytes.mid(chosen.at, chosen.length));
    QImageReader pngReader(&png);
    readAsPng(pngReader);
    return decodePicture(pngReader, pixels, chosen.size);
}

// The most pictures of a file with several (a TIFF, an animation) whose sizes are read to choose one: some
// formats find a picture by walking the ones before it, so each further one costs more than the last.
constexpr int kMaxPictures = 64;

// Whether a TIFF file has more directories (one per picture) than are read, or a chain of them that loops: the
// chain is walked here, a few bytes a directory, where the decoder's own walk costs more with every directory.
bool hasTooManyTiffDirectories(const QByteArray& bytes)
{
    const bool little = bytes.startsWith("II");
    const auto number = [&](qsizetype at, int count) -> quint64 {
        quint64 value = 0;
        for (int i = 0; i < count; ++i)
            value |= quint64(uchar(bytes[at + (little ? i : count - 1 - i)])) << (little ? 8 * i : 8 * (count - 1 - i));
        return value;
    };
    const quint64 version = number(2, 2);
    if (version != 42 && version != 43)
        return false; // no TIFF
    const bool big = version == 43;
    const int offsetSize = big ? 8 : 4, countSize = big ? 8 : 2, entrySize = big ? 20 : 12;
    quint64 at = number(big ? 8 : 4, offsetSize);
    for (int directories = 0; at != 0; ++directories) {
        if (directories == kMaxPictures)
            return true;
        if (at > quint64(bytes.size()) || quint64(bytes.size()) - at < quint64(countSize))
            return false; // damaged: the decoder stops here too
        const quint64 entries = number(qsizetype(at), countSize);
        if (entries > quint64(bytes.size()) / entrySize)
            return false;
        const quint64 next = at + quint64(countSize) + entries * quint64(entrySize);
        if (next > quint64(bytes.size()) || quint64(bytes.size()) - next < quint64(offsetSize))
            return false;
        at = number(qsizetype(next), offsetSize);
    }
    return false;
}

} // namespace

QImage decode(const QString& path, int pixels)
{
    const auto read = OutsideFile::read(path, OutsideFile::Kind::icon);
    if (!read)
        return {};
    const QByteArray& bytes = *read;
    if (bytes.startsWith("icns"))
        return decodeIcns(bytes, pixels);
    // An icon or a cursor directory.
    if (bytes.size() >= 6 && bytes[0] == 0 && bytes[1] == 0 && (bytes[2] == 1 || bytes[2] == 2) && bytes[3] == 0)
        return decodeIco(bytes, pixels);
    const bool tiff = bytes.startsWith("II") || bytes.startsWith("MM");
    if (tiff && bytes.size() >= 16 && hasTooManyTiffDirectories(bytes))
        return {};
    // One picture, or several: their sizes are read first, and only the best fit is decoded.
    BytesUntilStopped buffer(bytes);
    QImageReader reader(&buffer);
    if (bytes.startsWith(kPngSignature))
        readAsPng(reader);
    const int count = std::clamp(reader.imageCount(), 1, kMaxPictures);
    std::vector<int> widths;
    for (int i = 0; i < count; ++i) {
        if (i > 0 && !reader.jumpToImage(i))
            break;
        widths.push_back(reader.size().width());
    }
    const int best = bestFit(widths, pixels);
    if (best < 0 || (count > 1 && !reader.jumpToImage(best)))
        return {};
    return decodePicture(reader, pixels, reader.size());
}

QImage imageNamed(const QString& name)
{
    static std::mutex mutex;
    static QHash<QString, QImage> images;
    std::lock_guard lock(mutex);
    const auto found = images.constFind(name);
    if (found != images.constEnd())
        return *found;
    const QString path = Bundle::main().pathForResource(name, QStringLiteral("png"));
    const QImage image = path.isEmpty() ? QImage() : decode(path, std::numeric_limits<int>::max());
    images.insert(name, image);
    return image;
}

std::map<int, QString> mainBundleIconFiles()
{
    std::map<int, QString> files;
    const QString theme = QDir::cleanPath(Bundle::mainBundlePath() + QStringLiteral("/../icons/hicolor"));
    const QString name = Bundle::main().bundleIdentifier() + QStringLiteral(".png");
    for (const QString& folder : QDir(theme).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QStringList sides = folder.split(QLatin1Char('x'));
        bool ok = false;
        const int side = sides.size() == 2 && sides[0] == sides[1] ? sides[0].toInt(&ok) : 0;
        const QString path = theme + QLatin1Char('/') + folder + QStringLiteral("/apps/") + name;
        if (ok && side > 0 && QFileInfo(path).isFile())
            files.emplace(side, path);
    }
    return files;
}

QImage mainBundleIcon(int pixels)
{
    const std::map<int, QString> files = mainBundleIconFiles();
    if (files.empty())
        return {};
    const auto fit = files.lower_bound(pixels);
    const QString& path = fit == files.end() ? files.rbegin()->second : fit->second;
    return decode(path, pixels);
}

} // namespace quill::ApplicationIcons
