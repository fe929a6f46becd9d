/*
 * Picks localization folders for the user's languages by turning each preferred tag into a chain
 * of ever broader candidate names and matching them against the folders on hand, ignoring case and
 * '_' against '-'. Chinese tags without a script gain one, and each step of the chain also tries
 * its legacy folder name. Preferred languages are tried in order, then the development region's
 * chain and "base".
 */
#include "platform/Locale.h"

#include <QLocale>

namespace quill {

QStringList preferredLanguages()
{
    QStringList languages;
    // Order is kept, and of two tags that differ only by '_' against '-' only the first stays.
    for (QString tag : QLocale::system().uiLanguages()) {
        tag.replace(QLatin1Char('_'), QLatin1Char('-'));
        if (!languages.contains(tag))
            languages.append(tag);
    }
    return languages;
}

namespace {

QString canonical(QString name)
{
    name.replace(QLatin1Char('_'), QLatin1Char('-'));
    return name.toLower();
}

// Old folder names that bundles still use for some languages.
QString legacyName(const QString& language)
{
    static const QHash<QString, QString> names = {
        {QStringLiteral("en"), QStringLiteral("english")},  {QStringLiteral("fr"), QStringLiteral("french")},
        {QStringLiteral("de"), QStringLiteral("german")},   {QStringLiteral("ja"), QStringLiteral("japanese")},
        {QStringLiteral("es"), QStringLiteral("spanish")},  {QStringLiteral("it"), QStringLiteral("italian")},
        {QStringLiteral("nl"), QStringLiteral("dutch")},    {QStringLiteral("zh-hans"), QStringLiteral("zh-cn")},
        {QStringLiteral("zh-hant"), QStringLiteral("zh-tw")},
    };
    return names.value(language);
}

// "zh-CN" and "zh-SG" are written in simplified script, "zh-TW", "zh-HK" and "zh-MO" in traditional.
QString withScript(const QString& tag)
{
    if (!tag.startsWith(QLatin1String("zh")) || tag.contains(QLatin1String("-hans")) ||
        tag.contains(QLatin1String("-hant")))
        return tag;
    // The region is dropped here: "zh-tw" becomes "zh-hant", which is why `candidates` adds the
    // unscripted tag first.
    if (tag.endsWith(QLatin1String("-tw")) || tag.endsWith(QLatin1String("-hk")) || tag.endsWith(QLatin1String("-mo")))
        return QStringLiteral("zh-hant");
    return QStringLiteral("zh-hans");
}

// Candidate names for one preferred language, most specific first: "zh-Hans-CN", "zh-Hans", "zh", and the legacy
// names of each.
QStringList candidates(const QString& preferred)
{
    QStringList result;
    // Example: "zh_TW" gives "zh-tw", "zh-hant", "zh-tw" (its legacy name), "zh"; "en-US" gives
    // "en-us", "en", "english".
    QString tag = withScript(canonical(preferred));
    const QString original = canonical(preferred);
    if (original != tag)
        result << original;
    while (!tag.isEmpty()) {
        result << tag;
        if (const QString legacy = legacyName(tag); !legacy.isEmpty())
            result << legacy;
        const int dash = tag.lastIndexOf(QLatin1Char('-'));
        // A tag without a dash, or with one only at its start, ends the chain.
        tag = dash > 0 ? tag.left(dash) : QString();
    }
    return result;
}

} // namespace

QStringList preferredLocalizations(const QStringList& available, const QStringList& preferred,
                                   const QString& developmentRegion)
{
    if (available.isEmpty())
        return {};
    const auto find = [&](const QString& name) -> QString {
        for (const QString& a : available) {
            // Returns the folder's own spelling, so "zh_CN" comes back as written although "zh-cn"
            // matched it.
            if (canonical(a) == name)
                return a;
        }
        return {};
    };
    QStringList result;
    for (const QString& language : preferred) {
        for (const QString& candidate : candidates(language)) {
            const QString match = find(candidate);
            // A folder reached by several candidates or languages is listed once, at its best
            // place.
            if (!match.isEmpty() && !result.contains(match))
                result << match;
        }
    }
    QStringList fallbacks = candidates(developmentRegion);
    fallbacks << QStringLiteral("base");
    for (const QString& fallback : fallbacks) {
        const QString match = find(fallback);
        if (!match.isEmpty() && !result.contains(match))
            result << match;
    }
    return result;
}

} // namespace quill
