/*
 * Defines the accessors declared by the header's two string lists, each of which translates its
 * English key once and keeps the result, along with the table of all entries and the placeholder
 * filler. The first accessor read after the application object exists installs one translator,
 * chosen from the bundle's localizations in the user's language order. The mutex and flag make
 * that choice happen once across threads. notSaved and notRead only pick among existing accessors,
 * so their first use also triggers the translation choice.
 */
#include "model/LocalizedStrings.h"

#include "platform/Bundle.h"
#include "platform/Locale.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QThread>
#include <QTranslator>

#include <mutex>

namespace quill {

namespace {

// Recursive: installing the translator sends a language-change event whose receivers may read entries.
std::recursive_mutex g_translationMutex;
// Set before the translator is installed, so a reading made during the language-change event on
// the same thread passes the recursive lock and returns early instead of installing a second
// translator.
bool g_translationChosen = false;

// The translations live in the main bundle as "<localization>.lproj/Localizable.qm", compiled from the
// translators' .ts files at build time.
void installTranslation(const QStringList& languages)
{
    const Bundle& bundle = Bundle::main();
    // Localizations are tried in the order preferredLocalizations gives, and the first with a file
    // that exists and loads is installed. With none, the keys show untranslated.
    for (const QString& localization : preferredLocalizations(bundle.localizations(), languages)) {
        const QString path =
            bundle.resourcePath() + QLatin1Char('/') + localization + QStringLiteral(".lproj/Localizable.qm");
        if (!QFileInfo::exists(path))
            continue;
        // Lives as long as the application; a reading on another thread cannot give it the application as parent.
        QCoreApplication* app = QCoreApplication::instance();
        // Parented to the application only when created on its thread; otherwise it has no parent
        // and, once installed, is not deleted here.
        auto* translator = new QTranslator(QThread::currentThread() == app->thread() ? app : nullptr);
        if (translator->load(path)) {
            QCoreApplication::installTranslator(translator);
            return;
        }
        // A file that exists but fails to load is dropped, and the next localization is tried.
        delete translator;
    }
}

// The translation is chosen once, by the first reading of any entry after the application object exists; a
// reading before that shows the English text.
void chooseTranslation()
{
    std::lock_guard lock(g_translationMutex);
    // Before the application object exists nothing is recorded, so a later reading still chooses.
    // The entry being read now keeps its English text, because its accessor caches the first
    // result.
    if (g_translationChosen || !QCoreApplication::instance())
        return;
    g_translationChosen = true;
    installTranslation(preferredLanguages());
}

QString lookUp(const char* key, const char* comment)
{
    chooseTranslation();
    // An empty comment is passed as no disambiguation, so only the category entries are looked up
    // with one.
    return QCoreApplication::translate(LocalizedStrings::context, key, *comment ? comment : nullptr);
}

// Only '0' to '9' count, not the wider set that QChar::isDigit accepts.
bool isAsciiDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

} // namespace

// Each accessor's function-local static is initialized once even under concurrent first calls, as
// the language guarantees. The lookup therefore runs on the first read only, and later reads
// return the same object.
#define QUILLSPAN_DEFINE_LOCALIZED_STRING(accessor, key, comment)                                                 \
    const QString& LocalizedStrings::accessor()                                                                    \
    {                                                                                                              \
        static const QString text = lookUp(key, comment);                                                          \
        return text;                                                                                               \
    }
#define QUILLSPAN_DEFINE_TEXT(accessor, key) QUILLSPAN_DEFINE_LOCALIZED_STRING(accessor, key, "")
#define QUILLSPAN_DEFINE_CATEGORY(accessor, key) QUILLSPAN_DEFINE_LOCALIZED_STRING(accessor, key, appCategoryComment)
QUILLSPAN_LOCALIZED_STRINGS(QUILLSPAN_DEFINE_TEXT)
QUILLSPAN_APP_CATEGORY_STRINGS(QUILLSPAN_DEFINE_CATEGORY)
#undef QUILLSPAN_DEFINE_CATEGORY
#undef QUILLSPAN_DEFINE_TEXT
#undef QUILLSPAN_DEFINE_LOCALIZED_STRING

std::span<const LocalizedStrings::Entry> LocalizedStrings::entries()
{
// #accessor turns the accessor's name into a string, so ok becomes "ok".
#define QUILLSPAN_TEXT_ENTRY(accessor, key) {#accessor, key, "", &LocalizedStrings::accessor},
#define QUILLSPAN_CATEGORY_ENTRY(accessor, key) {#accessor, key, appCategoryComment, &LocalizedStrings::accessor},
    // Texts come first, then categories, in the same order as the declarations. The table is built
    // once, and the returned span stays valid for the program's life.
    static const Entry all[] = {QUILLSPAN_LOCALIZED_STRINGS(QUILLSPAN_TEXT_ENTRY)
                                    QUILLSPAN_APP_CATEGORY_STRINGS(QUILLSPAN_CATEGORY_ENTRY)};
#undef QUILLSPAN_CATEGORY_ENTRY
#undef QUILLSPAN_TEXT_ENTRY
    return all;
}

QString LocalizedStrings::format(const QString& text, const QStringList& arguments)
{
    QString result;
    result.reserve(text.size());
    qsizetype nextArgument = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A '%' at the very end has nothing after it and is copied as it is.
        if (text[i] != QLatin1Char('%') || i + 1 == text.size()) {
            result += text[i];
            continue;
        }
        if (text[i + 1] == QLatin1Char('%')) {
            result += QLatin1Char('%');
            ++i;
            continue;
        }
        // An optional position "n$", then the conversion.
        qsizetype conversion = i + 1;
        qsizetype position = -1;
        qsizetype digitsEnd = conversion;
        while (digitsEnd < text.size() && isAsciiDigit(text[digitsEnd]))
            ++digitsEnd;
        // Digits count as a position only when a '$' follows. In "%5d" the digits end at 'd', so
        // the conversion is taken to be '5', which matches nothing, and the text is kept.
        if (digitsEnd > conversion && digitsEnd < text.size() && text[digitsEnd] == QLatin1Char('$')) {
            bool ok = false;
            const qlonglong n = text.sliced(conversion, digitsEnd - conversion).toLongLong(&ok);
            // Positions count from 1. "%0$@", or a number too large for toLongLong, gets the
            // out-of-range index arguments.size(), so its placeholder is kept. Example: "%2$@
            // %1$@" with ["a", "b"] gives "b a".
            position = ok && n >= 1 ? n - 1 : arguments.size();
            conversion = digitsEnd + 1;
        }
        if (conversion < text.size() && (text[conversion] == QLatin1Char('@') || text[conversion] == QLatin1Char('d'))) {
            // A positional placeholder leaves the running count alone, while an unnumbered one
            // uses up its slot even when no argument is left for it.
            const qsizetype index = position >= 0 ? position : nextArgument++;
            if (index < arguments.size()) {
                result += arguments[index];
                // Jumps to the conversion character; the loop's increment then moves past it.
                i = conversion;
                continue;
            }
        }
        // Only the '%' is emitted here, and the characters after it are copied by the next
        // iterations. So "%x", and "%3$@" with two arguments, stay as written.
        result += text[i];
    }
    return result;
}

// With both flags false this falls through to "Layout Not Saved", and settingsUnread matters only
// when settings is true. Example: (true, true, true) gives "Layout Not Saved, Settings Not Read".
const QString& LocalizedStrings::notSaved(bool layout, bool settings, bool settingsUnread)
{
    if (layout && settings)
        return settingsUnread ? layoutNotSavedSettingsNotRead() : layoutAndSettingsNotSaved();
    if (settings)
        return settingsUnread ? settingsNotRead() : settingsNotSaved();
    return layoutNotSaved();
}

// Both false gives "Layout Not Read".
const QString& LocalizedStrings::notRead(bool layout, bool settings)
{
    if (layout && settings)
        return layoutAndSettingsNotRead();
    return settings ? settingsNotRead() : layoutNotRead();
}

} // namespace quill
