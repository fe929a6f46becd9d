/*
 * Writes an application bundle folder from an AppBundleFixture, cuts or removes a bundle's
 * Info.plist and puts it back, renames a file to raw name bytes, and sets modification times.
 * writeTo builds the Info.plist map, then writes the plist, the strings files, the icon and the
 * script, and sets the folder's time last. DamagedInfoPlist keeps the bytes it read at
 * construction so that restore can rewrite them after damage.
 */
#include "AppBundleFixture.h"

#include "platform/NativePath.h"
#include "platform/PropertyList.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>

#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>

namespace quill::test {

namespace {

// Creates the parent folders first; a short write counts as failure.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// The text form of a strings file, with the escapes the readers understand.
QByteArray stringsFile(const QString& key, const QString& value)
{
    QString escaped = value;
    // Backslashes are escaped before quotes, or the backslash added for each quote would be
    // doubled: a"b becomes a\"b.
    escaped.replace(QLatin1Char('\\'), QLatin1String("\\\\")).replace(QLatin1Char('"'), QLatin1String("\\\""));
    escaped.replace(QLatin1Char('\n'), QLatin1String("\\n"));
    return QStringLiteral("/* Localized info values */\n\"%1\" = \"%2\";\n").arg(key, escaped).toUtf8();
}

bool writeIcon(const QString& path, const QColor& color, int size, QImage image)
{
    if (image.isNull()) {
        image = QImage(size, size, QImage::Format_ARGB32);
        image.fill(color);
    }
    // The writer's format follows the file's suffix, lower-cased; a name without a suffix is
    // written as PNG.
    const QByteArray format = QFileInfo(path).suffix().toLower().toLatin1();
    QImageWriter writer(path, format.isEmpty() ? QByteArrayLiteral("png") : format);
    return writer.write(image);
}

} // namespace

QString AppBundleFixture::writeTo(const QString& directory) const
{
    // No dot is added for an empty extension: "Notes" with "app" gives directory/Notes.app.
    const QString path = QDir::cleanPath(directory + QLatin1Char('/') + fileName +
                                         (extension.isEmpty() ? QString() : QLatin1Char('.') + extension));
    const QString contents = path + QStringLiteral("/Contents");
    const QString resources = contents + QStringLiteral("/Resources");

    QVariantMap info;
    const auto put = [&info](const char* key, const QString& value) {
        if (!value.isEmpty())
            info.insert(QLatin1String(key), value);
    };
    put("CFBundleIdentifier", bundleIdentifier);
    put("CFBundleName", bundleName);
    put("CFBundleDisplayName", displayName);
    put("LSApplicationCategoryType", category);
    put("CFBundleExecutable", executable);
    put("CFBundleIconFile", iconFile);
    info.insert(QStringLiteral("CFBundlePackageType"), QStringLiteral("APPL"));
    // Inserted after the fixed keys, so an extraInfo entry replaces any of them,
    // CFBundlePackageType included.
    for (auto it = extraInfo.constBegin(); it != extraInfo.constEnd(); ++it)
        info.insert(it.key(), it.value());

    const QByteArray plist = binaryInfoPlist ? PropertyList::toBinary(info) : PropertyList::toXml(info);
    // A failed step returns an empty path but leaves whatever was already written on disk.
    if (!writeFile(contents + QStringLiteral("/Info.plist"), plist))
        return {};
    for (auto it = localizedDisplayNames.constBegin(); it != localizedDisplayNames.constEnd(); ++it) {
        const QString strings = resources + QLatin1Char('/') + it.key() + QStringLiteral(".lproj/InfoPlist.strings");
        if (!writeFile(strings, stringsFile(QStringLiteral("CFBundleDisplayName"), it.value())))
            return {};
    }
    if (!iconFile.isEmpty()) {
        // writeIcon does not create folders, so Resources is made here even when no strings file
        // created it.
        if (!QDir().mkpath(resources) ||
            !writeIcon(resources + QLatin1Char('/') + iconFile, iconColor, iconSize, iconPicture))
            return {};
    }
    if (!executable.isEmpty()) {
        const QString program = contents + QStringLiteral("/MacOS/") + executable;
        if (!writeFile(program, script) || ::chmod(QFile::encodeName(program).constData(), 0755) != 0)
            return {};
    }
    // Runs last because writing entries inside the folder changes its modification time.
    if (modificationDate && !setModificationTime(path, *modificationDate))
        return {};
    return path;
}

DamagedInfoPlist::DamagedInfoPlist(const QString& bundlePath)
    : m_path(bundlePath + QStringLiteral("/Contents/Info.plist"))
{
    QFile file(m_path);
    // An unreadable or empty file leaves m_whole empty, and damage then refuses.
    if (file.open(QIODevice::ReadOnly))
        m_whole = file.readAll();
}

bool DamagedInfoPlist::damage(const QString& how)
{
    if (m_whole.isEmpty())
        return false;
    QFile file(m_path);
    if (how == QLatin1String("missing"))
        return file.remove();
    // Any text other than "missing" or "empty" keeps half: 101 bytes become 50. The file is
    // resized where it is, not replaced.
    return file.open(QIODevice::ReadWrite) && file.resize(how == QLatin1String("empty") ? 0 : m_whole.size() / 2);
}

bool DamagedInfoPlist::restore()
{
    QFile file(m_path);
    // WriteOnly truncates the file or creates it again after "missing".
    return file.open(QIODevice::WriteOnly) && file.write(m_whole) == m_whole.size();
}

std::optional<QString> renameToBytes(const QString& path, const QByteArray& fileName)
{
    // The new name stays in the same folder; only the last part is raw bytes.
    const QByteArray to = NativePath::encode(QFileInfo(path).path()) + '/' + fileName;
    if (::rename(NativePath::encode(path).constData(), to.constData()) != 0)
        return std::nullopt;
    return NativePath::decode(to);
}

bool setModificationTime(const QString& path, const QDateTime& time)
{
    const qint64 msecs = time.toMSecsSinceEpoch();
    struct timespec times[2];
    times[0].tv_sec = 0;
    // UTIME_OMIT leaves the access time as it is.
    times[0].tv_nsec = UTIME_OMIT;
    // floor keeps the nanoseconds non-negative before 1970: -1500 ms gives -2 s and 500000000 ns.
    times[1].tv_sec = time_t(std::floor(double(msecs) / 1000.0));
    times[1].tv_nsec = long((msecs - qint64(times[1].tv_sec) * 1000) * 1000000);
    return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0;
}

} // namespace quill::test
