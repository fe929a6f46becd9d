#pragma once

// Rules on the text of the search field.

#include <QString>

#include <optional>

namespace quill {

// True when some character of `text` is neither a letter, a mark, a number, a punctuation mark nor a symbol
// (Unicode categories L, M, N, P, S), nor the space U+0020: a control character, another kind of space, a private
// use character (the arrow keys' function-key characters), ... An empty text gives false. Only a key whose text
// gives false starts or extends a search.
bool containsNonSearchableCharacter(const QString& text);

// Whether a title matches a query: the title's lower case contains the query's, canonically equivalent
// characters being the same (nothing else is folded). No title never matches.
bool titleMatchesSearch(const std::optional<QString>& title, const QString& query);
// The form titles and queries are compared in: lower case, canonically composed. A search makes its query's key
// once and compares every title with it.
QString searchKey(const QString& text);
bool titleMatchesSearchKey(const std::optional<QString>& title, const QString& queryKey);

// The search query of a field's text: white space and line breaks trimmed at both ends.
QString trimmedSearchText(const QString& text);

} // namespace quill
