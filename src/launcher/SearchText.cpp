/*
 * Decides which typed characters may start or extend a search, and matches titles against a query.
 * Both sides are compared as keys: lowered, then passed through canonicalText. titleMatchesSearch
 * builds the query's key on each call; a caller checking many titles can build it once with
 * searchKey and use titleMatchesSearchKey.
 */
#include "launcher/SearchText.h"

#include "model/LauchpadItem.h"

#include <QChar>
#include <QList>
#include <QStringView>

namespace quill {

namespace {

bool isSearchable(char32_t character)
{
    // U+0020 is the only space accepted, because the Separator categories are absent from the list
    // below.
    if (character == U' ')
        return true;
    switch (QChar::category(character)) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
    case QChar::Number_DecimalDigit:
    case QChar::Number_Letter:
    case QChar::Number_Other:
    case QChar::Punctuation_Connector:
    case QChar::Punctuation_Dash:
    case QChar::Punctuation_Open:
    case QChar::Punctuation_Close:
    case QChar::Punctuation_InitialQuote:
    case QChar::Punctuation_FinalQuote:
    case QChar::Punctuation_Other:
    case QChar::Symbol_Math:
    case QChar::Symbol_Currency:
    case QChar::Symbol_Modifier:
    case QChar::Symbol_Other:
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
        return true;
    default:
        return false;
    }
}

} // namespace

bool containsNonSearchableCharacter(const QString& text)
{
    // The text is read as code points, so a surrogate pair counts as one character and is judged
    // by its real category.
    for (const uint character : QStringView(text).toUcs4())
        if (!isSearchable(character))
            return true;
    return false;
}

QString searchKey(const QString& text)
{
    return canonicalText(text.toLower());
}

bool titleMatchesSearchKey(const std::optional<QString>& title, const QString& queryKey)
{
    return title && searchKey(*title).contains(queryKey);
}

bool titleMatchesSearch(const std::optional<QString>& title, const QString& query)
{
    return titleMatchesSearchKey(title, searchKey(query));
}

QString trimmedSearchText(const QString& text)
{
    return text.trimmed();
}

} // namespace quill
