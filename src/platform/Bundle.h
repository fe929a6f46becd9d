#pragma once

// An application bundle on disk: a directory "Name.app" with Contents/Info.plist (XML or binary), resources in
// Contents/Resources and localized info values in Contents/Resources/<lang>.lproj/InfoPlist.strings. The main
// bundle is laid out flat (Info.plist and resources in one folder): the installed share/quillspan, or the build
// tree's copy of it when the program runs from the build tree.

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <optional>

namespace quill {

class Bundle {
public:
    // nullopt when there is no readable Info.plist with a dictionary at its root.
    static std::optional<Bundle> open(const QString& path);
    static const Bundle& main();
    // The main bundle's folder, for tests and tools that lay files beside it.
    static QString mainBundlePath();

    QString path() const { return m_path; }
    // CFBundleIdentifier; empty when there is none (or it is not text).
    QString bundleIdentifier() const;
    const QVariantMap& infoDictionary() const { return m_info; }
    // The info dictionary's value for `key` when it is text; empty otherwise (an integer or a boolean is no name).
    QString stringValue(const QString& key) const;
    // The text values of InfoPlist.strings for `preferredLanguages`: each key from the first localization that has
    // it, trying the preferred localizations in order, then the development region's and "Base".
    QVariantMap localizedInfoDictionary(const QStringList& preferredLanguages) const;
    // The localizations that localizedInfoDictionary reads for `preferredLanguages`, in the order it tries them.
    QStringList infoLocalizations(const QStringList& preferredLanguages) const;
    // The text values of the InfoPlist.strings of `localizations`: each key from the first one that has it.
    QVariantMap infoPlistStrings(const QStringList& localizations) const;
    // The localized value when there is one (for the user's preferred languages), else the info dictionary's.
    QVariant objectForInfoDictionaryKey(const QString& key) const;
    QString resourcePath() const;
    // The resource "name.ext" (ext may be empty), or empty when it does not exist.
    QString pathForResource(const QString& name, const QString& extension = {}) const;
    QStringList localizations() const;

private:
    Bundle(QString path, QString resourcePath, QVariantMap info);
    QString m_path;
    QString m_resourcePath;
    QVariantMap m_info;
};

// The key-value pairs of a ".strings" file: a property list (XML or binary), or the text form
// ("key" = "value"; with comments), UTF-8 or UTF-16. nullopt when it is neither.
std::optional<QVariantMap> parseStringsFile(const QByteArray& bytes);

} // namespace quill
