#include "platform/ui/ApplicationIcons.h"

#include "platform/OutsideFile.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QImageReader>

#include <limits>
#include <optional>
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

QImage premultiplied(const QImage& image)
{
    return image.isNull() ? image : image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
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

// An .icns container: elements of a four-letter type and a big-endian length that counts its 8-byte header.
// Modern elements hold a PNG, which is decoded directly, so only the chosen representation is ever decoded.
// Anything else (older compressed pictures) is left to Qt's plugin. nullopt: not handled here.
std::optional<QImage> decodeIcns(const QByteArray& bytes, int pixels)
{
    const auto length = [&](qsizetype at) {
        return qsizetype(quint32(uchar(bytes[at])) << 24 | quint32(uchar(bytes[at + 1])) << 16 |
                         quint32(uchar(bytes[at + 2])) << 8 | quint32(uchar(bytes[at + 3])));
    };
    if (bytes.size() < 8 || !bytes.startsWith("icns"))
        return std::nullopt;
    const qsizetype end = std::min(bytes.size(), length(4));
    std::vector<int> widths;
    std::vector<QByteArray> pictures;
    for (qsizetype at = 8; at + 8 <= end;) {
        const qsizetype size = length(at + 4);
        if (size < 8 || at + size > end)
            break; // damaged: use what came before
        const QByteArray data = bytes.mid(at + 8, size - 8);
        if (data.startsWith("\x89PNG\r\n\x1a\n")) {
            widths.push_back(icnsSide(bytes.mid(at, 4)));
            pictures.push_back(data);
        }
        at += size;
    }
    const int best = bestFit(widths, pixels);
    if (best < 0)
        return std::nullopt;
    const QImage image = QImage::fromData(pictures[std::size_t(best)], "PNG");
    if (image.isNull())
        return std::nullopt;
    return premultiplied(image);
}

} // namespace

QImage decode(const QString& path, int pixels)
{
    const auto read = OutsideFile::read(path, OutsideFile::Kind::icon);
    if (!read)
        return {};
    const QByteArray& bytes = *read;
    if (const auto icon = decodeIcns(bytes, pixels))
        return *icon;
    // One picture, or representations only Qt's plugin can read: decode each and keep the best fit.
    QBuffer buffer;
    buffer.setData(bytes);
    QImageReader reader(&buffer);
    const int count = std::max(1, reader.imageCount());
    std::vector<QImage> images;
    std::vector<int> widths;
    for (int i = 0; i < count; ++i) {
        if (i > 0 && !reader.jumpToImage(i))
            break;
        images.push_back(reader.read());
        widths.push_back(images.back().width());
    }
    const int best = bestFit(widths, pixels);
    return best < 0 ? QImage() : premultiplied(images[std::size_t(best)]);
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
