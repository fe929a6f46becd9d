#pragma once

// Property lists (XML or binary) to and from Qt values: bool, qint64, double, QString, QDateTime, QByteArray,
// QVariantList, QVariantMap.

#include <QByteArray>
#include <QVariant>

#include <optional>

namespace quill::PropertyList {

// What a document is read as; each kind has its own cap on the values a document expands to.
enum class Kind {
    // Info.plist, and the other small property lists installed beside the program (tracking code and endpoints).
    infoPlist,
    // InfoPlist.strings in property-list form.
    strings,
    // The user defaults; also the cap for a document of no particular kind.
    userDefaults,
};

// Parses XML or binary property-list bytes; nullopt for anything that is not a property list, one nested deeper
// than a fixed limit, or one that would expand to more values than `kind` allows.
std::optional<QVariant> parse(const QByteArray& bytes, Kind kind = Kind::userDefaults);
std::optional<QVariant> readFile(const QString& path, Kind kind);
// XML text of `value`; values of other types are left out.
QByteArray toXml(const QVariant& value);
QByteArray toBinary(const QVariant& value);

} // namespace quill::PropertyList
