#pragma once

// The JSON form of layout items, and the text form of the documents that hold them.
//
//   item:      {"id": "…", "title": "…" (only when present), "content": content}
//   content:   exactly one of {"page": {"items": [item…]}}, {"folder": {"pages": [item…]}},
//              {"app": {"_0": app info}}, {"placeholder": {}}, {"unknown": {}}
//   app info:  {"bundleID": "…", "modificationDate": seconds since 2001-01-01 UTC, "bookmark": "Base64"}
//
// Documents are written pretty-printed (or compact, when asked) with the keys of every object in sorted order, numbers in their
// shortest form that reads back to the same value, bytes as Base64 with padding. Reading accepts any JSON text
// (any whitespace and key order, escapes such as "\/" and "\u00e9") and ignores members it does not know, at
// every level. The first failure ends a read: nothing is ever read in part. Items nested deeper than
// LauchpadItem::maximumDepth are neither written nor read.

#include "model/LauchpadItem.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QStringList>

#include <exception>
#include <initializer_list>
#include <optional>
#include <vector>

namespace quill::LayoutJson {

class Error : public std::exception {
public:
    enum class Kind {
        // Reading: a value of the wrong JSON type, a required member that is missing, a null where a value is
        // required, or a document that is not valid JSON, holds invalid Base64 or is nested too deeply.
        typeMismatch,
        keyNotFound,
        valueNotFound,
        dataCorrupted,
        // Writing: a value that has no JSON form (a non-finite date, a layout nested too deeply).
        invalidValue,
    };

    Error(Kind kind, QStringList codingPath, QString description);

    Kind kind() const { return m_kind; }
    // The member names and array indices from the document's root to the failing value.
    const QStringList& codingPath() const { return m_codingPath; }
    const QString& description() const { return m_description; }
    // The description, followed by the coding path when there is one.
    const char* what() const noexcept override { return m_what.constData(); }

private:
    Kind m_kind;
    QStringList m_codingPath;
    QString m_description;
    QByteArray m_what;
};

// Writing. Throws Error (invalidValue); the values are never changed.
QJsonObject encode(const LauchpadItem& item);
QJsonObject encode(const LauchpadItem::Content& content);
QJsonObject encode(const LauchpadItem::AppInfo& info);
QJsonArray encode(const std::vector<LauchpadItem>& items);

// Reading. `codingPath` is where the value sits in its document, for the errors. Throws Error.
LauchpadItem decodeItem(const QJsonValue& value, const QStringList& codingPath = {});
LauchpadItem::Content decodeContent(const QJsonValue& value, const QStringList& codingPath = {});
LauchpadItem::AppInfo decodeAppInfo(const QJsonValue& value, const QStringList& codingPath = {});
std::vector<LauchpadItem> decodeItems(const QJsonValue& value, const QStringList& codingPath = {});

// A whole document of items (its root an array): the same items, or the same error, as
// decodeItems(fromDocument(text)), read by the quick reader when it can. Throws Error.
std::vector<LauchpadItem> readDocument(const QByteArray& text);

// The quick reader: the item lists of a document read straight from its text, with no QJsonDocument in between:
// the root array's items when `members` is empty, else the item arrays of the root object's `members`, in that
// order (the object's other members ignored). It reads only well-formed layouts in plain JSON and gives nothing
// for anything else: a document with any error, and also duplicate members, a byte order mark, control
// characters, lone surrogates or noncharacters in strings, numbers out of range and nesting near the parser's
// limit. The caller then reads the text with fromDocument and the
// decode functions, which give the same items or the exact error.
std::optional<std::vector<std::vector<LauchpadItem>>> quickRead(const QByteArray& text,
                                                                std::initializer_list<QLatin1String> members = {});

// The document text of an object or an array, pretty-printed or compact. Throws Error (invalidValue) for any
// other value.
enum class Form { pretty, compact };
QByteArray toDocument(const QJsonValue& root, Form form = Form::pretty);
// The root object or array of a document. Throws Error (dataCorrupted) when the text is not valid JSON.
QJsonValue fromDocument(const QByteArray& text);

} // namespace quill::LayoutJson
