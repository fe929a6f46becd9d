/*
 * Finds where an installation came from and the tracking code it carries. The mount table and the
 * kernel device tree lead to a loop device's backing file, the image's file name yields a numeric
 * file id, and the code comes either from a trailer block at the image's end or from its first
 * extended-attribute tag. Data flows from mountedVolumes into backingFileForDevice, whose path
 * feeds the name and code readers. Every outside byte passes through strictUtf8 and size checks
 * before use, and every failure yields an empty string or list rather than an error.
 */
#include "tracking/DiskImages.h"

#include "platform/NativePath.h"
#include "platform/OutsideFile.h"

#include <QDir>
#include <QFileInfo>
#include <QStringDecoder>

#include <algorithm>
#include <array>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace quill::DiskImages {

namespace {

// 7 marker bytes + 8 length bytes + 512 = 527.
constexpr quint64 trailerSize = 527; // marker, length and the image's last 512 bytes
constexpr char marker[] = "axzkjyg";

// UTF-8 text up to the first zero byte; nullopt when the bytes are not valid UTF-8.
std::optional<QString> strictUtf8(QByteArrayView bytes)
{
    // Text after a zero byte is dropped, so "ab\0cd" decodes as "ab"; the stateless decoder
    // reports any invalid or truncated sequence through hasError.
    const qsizetype end = bytes.indexOf('\0');
    if (end >= 0)
        bytes = bytes.first(end);
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

QString usableOrEmpty(const std::optional<QString>& code)
{
    return code && isUsableCode(*code) ? *code : QString();
}

QByteArray unescapeMountField(const QByteArray& field)
{
    QByteArray result;
    result.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        // An escape needs a backslash and three more bytes, so "\040" becomes one space byte
        // (octal 40 = 32); a backslash not followed by three octal digits is copied as is.
        if (field[i] == '\\' && i + 3 < field.size()) {
            const QByteArray digits = field.mid(i + 1, 3);
            if (std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '7'; })) {
                result.append(char(digits.toInt(nullptr, 8)));
                i += 3;
                continue;
            }
        }
        result.append(field[i]);
    }
    return result;
}

bool isDeviceNumber(const QString& device)
{
    const int colon = device.indexOf(QLatin1Char(':'));
    // Accepts digits, one colon and digits, at most 24 characters in all: "8:1" passes, while
    // ":1", "8:" and "8:1:2" fail, the last because its second colon is not a digit.
    if (colon <= 0 || colon == device.size() - 1 || device.size() > 24)
        return false;
    for (int i = 0; i < device.size(); ++i) {
        if (i != colon && !device[i].isDigit())
            return false;
    }
    return true;
}

} // namespace

bool isUsableCode(const QString& code)
{
    return !code.isEmpty() && code.toUtf8().size() <= maximumCodeBytes;
}

QList<MountedVolume> parseMountInfo(const QByteArray& table)
{
    QList<MountedVolume> volumes;
    for (const QByteArray& line : table.split('\n')) {
        // id parent major:minor root mount-point options ...
        const QList<QByteArray> fields = line.split(' ');
        // Lines with fewer than five space-separated fields are skipped, including the empty piece
        // after the final newline.
        if (fields.size() < 5)
            continue;
        const QString device = QString::fromLatin1(fields[2]);
        const auto mountPoint = strictUtf8(unescapeMountField(fields[4]));
        // Only numeric device ids with absolute mount points in valid UTF-8 are kept.
        if (!isDeviceNumber(device) || !mountPoint || !mountPoint->startsWith(QLatin1Char('/')))
            continue;
        volumes.append({*mountPoint, device});
    }
    return volumes;
}

QList<MountedVolume> mountedVolumes(const QString& mountInfoPath)
{
    const auto table = OutsideFile::read(mountInfoPath, OutsideFile::Kind::propertyList);
    return table ? parseMountInfo(*table) : QList<MountedVolume>();
}

QString backingFileForDevice(const QString& sysfsRoot, const QString& device)
{
    if (!isDeviceNumber(device))
        return {};
    const QString devices = QDir(sysfsRoot).filePath(QStringLiteral("devices"));
    const QString canonicalDevices = QFileInfo(devices).canonicalFilePath();
    // Canonical paths resolve the /sys/dev/block link into the devices tree, so the prefix test
    // below rejects a link that leads anywhere else.
    QString directory = QFileInfo(QDir(sysfsRoot).filePath(QStringLiteral("dev/block/") + device)).canonicalFilePath();
    if (canonicalDevices.isEmpty())
        return {};
    // From the device up to the device tree's root: a partition's loop device is its parent.
    while (!directory.isEmpty() && directory.startsWith(canonicalDevices + QLatin1Char('/'))) {
        if (const auto backing = OutsideFile::read(directory + QStringLiteral("/loop/backing_file"), OutsideFile::Kind::propertyList)) {
            // A trailing newline is stripped before decoding; an empty or relative path is refused
            // like a deleted one.
            const auto path = strictUtf8(backing->endsWith('\n') ? backing->chopped(1) : *backing);
            // A deleted file's path may name another file by now.
            if (!path || path->isEmpty() || path->endsWith(QStringLiteral(" (deleted)")) || !path->startsWith(QLatin1Char('/')))
                return {};
            return *path;
        }
        // Moving to the parent directory lets a partition find its loop device's backing_file one
        // level up; the loop ends once the path leaves the devices tree.
        directory = QFileInfo(directory).path();
    }
    return {};
}

QString fileIDFromImageName(const QString& fileName)
{
    const int start = fileName.indexOf(QStringLiteral("_nt"));
    if (start < 0)
        return {};
    const int digitsStart = start + 3;
    const int lastDot = fileName.lastIndexOf(QLatin1Char('.'));
    // The digits run to the last dot only if it lies after "_nt": "img_nt1234.dmg" gives "1234"
    // and "a.b_nt77" gives "77", while "x_nt12.3.dmg" gives "12.3", which is refused as not all
    // digits.
    const int digitsEnd = lastDot >= digitsStart ? lastDot : fileName.size();
    const QString digits = fileName.mid(digitsStart, digitsEnd - digitsStart);
    if (digits.isEmpty() || !std::all_of(digits.begin(), digits.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        return {};
    return digits;
}

QString codeFromTrailer(quint64 size, const ReadAt& readAt)
{
    // A size below 528 cannot hold the trailer plus at least one code byte.
    if (size < trailerSize + 1)
        return {};
    std::array<char, 15> header{};
    if (!readAt(size - trailerSize, header.data(), header.size()))
        return {};
    if (QByteArrayView(header.data(), 7) != QByteArrayView(marker, 7))
        return {};
    quint64 length = 0;
    for (int i = 7; i < 15; ++i)
        length = (length << 8) | quint8(header[size_t(i)]);
    // Checked before anything is subtracted from the size.
    if (length < 1 || length > quint64(maximumCodeBytes) || length + trailerSize >= size)
        return {};
    // The length is at most 4095, so the 4096-byte buffer holds it; with size 1000 and length 5
    // the code occupies offsets 468 to 472, right before the marker at 473.
    std::array<char, maximumCodeBytes + 1> buffer{};
    if (!readAt(size - length - trailerSize, buffer.data(), length))
        return {};
    return usableOrEmpty(strictUtf8(QByteArrayView(buffer.data(), qsizetype(length))));
}

QString codeFromTrailerOfFile(const QString& path)
{
    // O_NONBLOCK keeps the open from blocking on a FIFO or device, and the S_ISREG test below then
    // rejects anything but a regular file.
    const int fd = ::open(NativePath::encode(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return {};
    QString code;
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
        code = codeFromTrailer(quint64(info.st_size), [fd](quint64 offset, char* buffer, quint64 length) {
            quint64 done = 0;
            while (done < length) {
                // pread may return fewer bytes than asked, so the loop resumes where it stopped;
                // EINTR retries, while an error or end of file (0) fails the read.
                const ssize_t got = ::pread(fd, buffer + done, length - done, off_t(offset + done));
                if (got < 0 && errno == EINTR)
                    continue;
                if (got <= 0)
                    return false;
                done += quint64(got);
            }
            return true;
        });
    }
    ::close(fd);
    return code;
}

QString codeFromFirstTag(const QString& path)
{
    std::array<char, maximumCodeBytes + 1> buffer{};
    // A tag list longer than the 4096-byte buffer makes getxattr fail, which yields no code, as
    // does a missing attribute.
    const ssize_t got = ::getxattr(NativePath::encode(path).constData(), "user.xdg.tags", buffer.data(), buffer.size());
    if (got <= 0)
        return {};
    const QByteArrayView tags(buffer.data(), got);
    const qsizetype comma = tags.indexOf(',');
    // Only the text before the first comma counts, so "abc,def" gives "abc"; with no comma the
    // whole value is used.
    return usableOrEmpty(strictUtf8(comma < 0 ? tags : tags.first(comma)));
}

} // namespace quill::DiskImages
