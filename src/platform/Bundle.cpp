#include "platform/Bundle.h"

#include "platform/FileStamp.h"
#include "platform/Locale.h"
#include "platform/LruCache.h"
#include "platform/NativePath.h"
#include "platform/OutsideFile.h"
#include "platform/PropertyList.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStringDecoder>

namespace quill {

Bundle::Bundle(QString path, QString resourcePath, QVariantMap info)
    : m_path(std::move(path)), m_resourcePath(std::move(resourcePath)), m_info(std::move(info))
{
}

namespace {

// An Info.plist as it was read, with the stamp its file had just before.
struct ReadInfoPlist {
    FileStamp stamp;
    QVariant info;
};

// The Info.plist files read last, by path: a bundle is often opened again soon after (a grid's cell verifies its
// application on the main thread, then its icon's worker looks up the icon file), and a file whose stamp has not
// changed since is not read and parsed again. Only a settled file is kept: a change within the file system's time
// granularity of the reading might keep the stamp. Any thread.
LruCache<QString, ReadInfoPlist>& recentInfoPlists()
{
    static auto* const cache = new LruCache<QString, ReadInfoPlist>(128);
    return *cache;
}

// An application bundle's Contents/Info.plist, as PropertyList::readFile reads it.
std::optional<QVariant> readContentsInfoPlist(const QString& path)
{
    const struct timespec now = FileStamp::currentTime();
    const FileStamp stamp = FileStamp::ofPath(path);
    if (!stamp.isFile())
        return PropertyList::readFile(path, PropertyList::Kind::infoPlist);
    if (const auto known = recentInfoPlists().object(path); known && known->stamp == stamp)
        return known->info;
    auto info = PropertyList::readFile(path, PropertyList::Kind::infoPlist);
    if (info && stamp.isSettled(now))
        recentInfoPlists().setObject(path, {stamp, *info});
    return info;
}

} // namespace

std::optional<Bundle> Bundle::open(const QString& path)
{
    const QString root = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    // An application bundle keeps everything in Contents/; the main bundle (and some bundles) are flat: that is
    // where Contents/Info.plist is not a file. A root that is not a folder has neither. The usual bundle is read
    // without looking first.
    const QString contentsInfo = root + QStringLiteral("/Contents/Info.plist");
    auto info = readContentsInfoPlist(contentsInfo);
    QString resources = root + QStringLiteral("/Contents/Resources");
    if (!info && NativePath::kindOf(contentsInfo) != NativePath::Kind::file) {
        info = PropertyList::readFile(root + QStringLiteral("/Info.plist"), PropertyList::Kind::infoPlist);
        resources = root;
    }
    if (!info || info->typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    return Bundle(root, resources, info->toMap());
}

QString Bundle::mainBundlePath()
{
    if (QCoreApplication::instance()) {
        const QString installed = QDir::cleanPath(QCoreApplication::applicationDirPath() +
                                                  QStringLiteral("/../" QUILLSPAN_INSTALL_BUNDLE_SUBDIR));
        if (QFileInfo(installed + QStringLiteral("/Info.plist")).isFile())
            return installed;
    }
    return QStringLiteral(QUILLSPAN_BUILD_BUNDLE_DIR);
}

const Bundle& Bundle::main()
{
    static const Bundle bundle = [] {
        const QString path = mainBundlePath();
        if (auto opened = open(path))
            return *opened;
        return Bundle(path, path, {});
    }();
    return bundle;
}

QString Bundle::stringValue(const QString& key) const
{
    const QVariant value = m_info.value(key);
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

QString Bundle::bundleIdentifier() const { return stringValue(QStringLiteral("CFBundleIdentifier")); }

QString Bundle::resourcePath() const { return m_resourcePath; }

QStringList Bundle::localizations() const
{
    QStringList names;
    const QString suffix = QStringLiteral(".lproj");
    for (const QString& name : NativePath::entries(m_resourcePath)) {
        if (name.size() > suffix.size() && name.endsWith(suffix) &&
            NativePath::kindOf(m_resourcePath + QLatin1Char('/') + name) == NativePath::Kind::directory)
            names << name.chopped(suffix.size());
    }
    names.sort();
    return names;
}

QVariantMap Bundle::localizedInfoDictionary(const QStringList& preferredLanguages) const
{
    return infoPlistStrings(infoLocalizations(preferredLanguages));
}

QStringList Bundle::infoLocalizations(const QStringList& preferredLanguages) const
{
    QString region = stringValue(QStringLiteral("CFBundleDevelopmentRegion"));
    if (region.isEmpty())
        region = QStringLiteral("en");
    return preferredLocalizations(localizations(), preferredLanguages, region);
}

QVariantMap Bundle::infoPlistStrings(const QStringList& localizations) const
{
    // A localization may have no strings file, or lack some keys: the next one fills in what it does not have.
    QVariantMap merged;
    for (const QString& localization : localizations) {
        const auto bytes = OutsideFile::read(
            m_resourcePath + QLatin1Char('/') + localization + QStringLiteral(".lproj/InfoPlist.strings"),
            OutsideFile::Kind::propertyList);
        const QVariantMap values = bytes ? parseStringsFile(*bytes).value_or(QVariantMap()) : QVariantMap();
        for (auto it = values.begin(); it != values.end(); ++it) {
            if (it.value().typeId() == QMetaType::QString && !merged.contains(it.key()))
                merged.insert(it.key(), it.value());
        }
    }
    return merged;
}

QVariant Bundle::objectForInfoDictionaryKey(const QString& key) const
{
    const QVariantMap localized = localizedInfoDictionary(preferredLanguages());
    auto it = localized.constFind(key);
    return it != localized.constEnd() ? *it : m_info.value(key);
}

QString Bundle::pathForResource(const QString& name, const QString& extension) const
{
    const QString file = extension.isEmpty() ? name : name + QLatin1Char('.') + extension;
    const QString path = m_resourcePath + QLatin1Char('/') + file;
    return NativePath::kindOf(path) != NativePath::Kind::missing ? path : QString();
}

namespace {

// The text form of a strings file: `"key" = "value";` pairs (quotes optional for plain words), `"key";` for a
// value equal to its key, C and C++ comments.
class StringsParser {
public:
    explicit StringsParser(QString text) : m_text(std::move(text)) {}

    std::optional<QVariantMap> parse()
    {
        QVariantMap result;
        for (;;) {
            skipSpaceAndComments();
            if (atEnd())
                return result;
            auto key = token();
            if (!key)
                return std::nullopt;
            skipSpaceAndComments();
            if (peek() == QLatin1Char(';')) {
                ++m_pos;
                result.insert(*key, *key);
                continue;
            }
            if (peek() != QLatin1Char('='))
                return std::nullopt;
            ++m_pos;
            skipSpaceAndComments();
            auto value = token();
            if (!value)
                return std::nullopt;
            skipSpaceAndComments();
            if (peek() != QLatin1Char(';'))
                return std::nullopt;
            ++m_pos;
            result.insert(*key, *value);
        }
    }

private:
    bool atEnd() const { return m_pos >= m_text.size(); }
    QChar peek() const { return atEnd() ? QChar() : m_text.at(m_pos); }

    void skipSpaceAndComments()
    {
        while (!atEnd()) {
            if (peek().isSpace()) {
                ++m_pos;
            } else if (m_text.mid(m_pos, 2) == QLatin1String("//")) {
                while (!atEnd() && peek() != QLatin1Char('\n'))
                    ++m_pos;
            } else if (m_text.mid(m_pos, 2) == QLatin1String("/*")) {
                const qsizetype end = m_text.indexOf(QLatin1String("*/"), m_pos + 2);
                m_pos = end < 0 ? m_text.size() : end + 2;
            } else {
                return;
            }
        }
    }

    std::optional<QString> token()
    {
        if (peek() != QLatin1Char('"')) {
            const qsizetype start = m_pos;
            while (!atEnd() && (peek().isLetterOrNumber() || QStringLiteral("_.-$:/").contains(peek())))
                ++m_pos;
            if (m_pos == start)
                return std::nullopt;
            return m_text.mid(start, m_pos - start);
        }
        ++m_pos;
        QString out;
        while (!atEnd()) {
            const QChar c = m_text.at(m_pos++);
            if (c == QLatin1Char('"'))
                return out;
            if (c != QLatin1Char('\\')) {
                out += c;
                continue;
            }
            if (atEnd())
                return std::nullopt;
            const QChar e = m_text.at(m_pos++);
            switch (e.unicode()) {
            case 'n': out += QLatin1Char('\n'); break;
            case 't': out += QLatin1Char('\t'); break;
            case 'r': out += QLatin1Char('\r'); break;
            case 'U':
            case 'u': {
                bool ok = false;
                const uint code = m_text.mid(m_pos, 4).toUInt(&ok, 16);
                if (!ok)
                    return std::nullopt;
                m_pos += 4;
                out += QChar(char16_t(code));
                break;
            }
            default:
                if (e >= QLatin1Char('0') && e <= QLatin1Char('7')) {
                    qsizetype len = 1;
                    while (len < 3 && m_pos - 1 + len < m_text.size() && m_text.at(m_pos - 1 + len) >= QLatin1Char('0') &&
                           m_text.at(m_pos - 1 + len) <= QLatin1Char('7'))
                        ++len;
                    out += QChar(char16_t(m_text.mid(m_pos - 1, len).toUInt(nullptr, 8)));
                    m_pos += len - 1;
                } else {
                    out += e; // \" \\ \' and any other escaped character stand for themselves
                }
            }
        }
        return std::nullopt; // unterminated text
    }

    QString m_text;
    qsizetype m_pos = 0;
};

} // namespace

std::optional<QVariantMap> parseStringsFile(const QByteArray& bytes)
{
    if (auto plist = PropertyList::parse(bytes, PropertyList::Kind::strings); plist && plist->typeId() == QMetaType::QVariantMap) {
        QVariantMap map = plist->toMap();
        return map;
    }
    QString text;
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        auto decode = QStringDecoder(QStringDecoder::Utf16, QStringDecoder::Flag::Stateless);
        text = decode(bytes);
        if (decode.hasError())
            return std::nullopt;
    } else {
        auto decode = QStringDecoder(QStringDecoder::Utf8);
        text = decode(bytes);
        if (decode.hasError())
            return std::nullopt;
    }
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    return StringsParser(text).parse();
}

} // namespace quill
