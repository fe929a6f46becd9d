#pragma once

// Application bundles on disk for tests, benchmarks and the demo system root: "<Name>.app/Contents/Info.plist"
// (XML or binary), localized names in "Contents/Resources/<lang>.lproj/InfoPlist.strings", an icon file in
// Contents/Resources and an executable script in Contents/MacOS.

#include <QByteArray>
#include <QColor>
#include <QDateTime>
#include <QImage>
#include <QMap>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace quill::test {

struct AppBundleFixture {
    // The bundle's file name without ".app" (its extension is given by `extension`).
    QString fileName;
    QString extension = QStringLiteral("app");
    // Info.plist values; an empty text leaves its key out.
    QString bundleIdentifier;
    QString bundleName;        // CFBundleName
    QString displayName;       // CFBundleDisplayName
    QString category;          // LSApplicationCategoryType, e.g. "public.app-category.productivity"
    bool binaryInfoPlist = false;
    QVariantMap extraInfo;     // further Info.plist entries; they override the ones above
    // Localized CFBundleDisplayName per localization folder name ("en", "zh-Hans", "de", ...).
    QMap<QString, QString> localizedDisplayNames;
    // Icon file name in Contents/Resources including its extension ("AppIcon.png", "AppIcon.icns"); written
    // as a square picture of `iconColor` and named in CFBundleIconFile. Empty: no icon.
    QString iconFile;
    QColor iconColor = QColor(0x33, 0x77, 0xcc);
    int iconSize = 64;
    // When set, the picture written in place of the one-colour square.
    QImage iconPicture;
    // CFBundleExecutable and the script written to Contents/MacOS under that name (mode 0755). Empty: none.
    QString executable;
    QByteArray script = QByteArrayLiteral("#!/bin/sh\nexit 0\n");
    // The bundle folder's modification time, set after everything inside it is written.
    std::optional<QDateTime> modificationDate;

    // Writes the bundle into `directory` (created when missing) and returns the bundle's path; replaces files
    // of an earlier bundle of the same name. Returns an empty text when something cannot be written.
    QString writeTo(const QString& directory) const;
};

// A bundle's Info.plist as an update leaves it for a moment: emptied or cut short in place (the file rewritten where
// it is), or missing; then put back as it was.
class DamagedInfoPlist {
public:
    // Reads the Info.plist of the bundle at `bundlePath` as it is now.
    explicit DamagedInfoPlist(const QString& bundlePath);
    // `how`: "empty", "cut" (half of it left) or "missing". False when it cannot be done (or nothing was read).
    bool damage(const QString& how);
    bool restore();

private:
    QString m_path;
    QByteArray m_whole;
};

// Renames a written bundle (or any file) to `fileName`, given as the file system's bytes so that it may be a name
// that is not valid UTF-8; the new path as the system's paths are read (NativePath), or nullopt on failure.
std::optional<QString> renameToBytes(const QString& path, const QByteArray& fileName);

// Sets a file's or folder's modification time (seconds since 1970, fraction kept). False on failure.
bool setModificationTime(const QString& path, const QDateTime& time);

} // namespace quill::test
