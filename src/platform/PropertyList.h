#pragma once

// Property lists (XML or binary) to and from Qt values: bool, qint64, double, QString, QDateTime, QByteArray,
// QVariantList, QVariantMap.

#include <QByteArray>
#include <QVariant>

#include <optional>

namespace quill::PropertyList {

// Parses XML or binary property-list bytes; nullopt for anything that is not a property list, or one nested
// deeper than a fixed limit.
std::optional<QVariant> parse(const QByteArray& bytes);
std::optional<QVariant> readFile(const QString& path);
// XML text of `value`; values of other types are left out.
QByteArray toXml(const QVariant& value);
QByteArray toBinary(const QVariant& value);

} // namespace quill::PropertyList
