#include "model/LayoutJson.h"

#include <QJsonDocument>
#include <QJsonParseError>

#include <array>
#include <cmath>

namespace quill::LayoutJson {

namespace {

using Kind = Error::Kind;

// Where a value sits in its document: a chain of stack frames, turned into text only for an error.
struct Path {
    const Path* parent = nullptr;
    const QStringList* root = nullptr;
    QLatin1String key;
    qsizetype index = -1;

    Path member(QLatin1String name) const { return {this, nullptr, name, -1}; }
    Path element(qsizetype position) const { return {this, nullptr, {}, position}; }

    QStringList components() const
    {
        QStringList list;
        const Path* step = this;
        for (; step->parent; step = step->parent)
            list.prepend(step->index >= 0 ? QString::number(step->index) : QString(step->key));
        if (step->root)
            list = *step->root + list;
        return list;
    }
};

[[noreturn]] void fail(Kind kind, const Path& path, const QString& description)
{
    throw Error(kind, path.components(), description);
}

void checkDepth(int depth, const Path& path, Kind kind)
{
    if (depth > LauchpadItem::maximumDepth)
        fail(kind, path, QStringLiteral("Items are nested deeper than %1 levels.").arg(LauchpadItem::maximumDepth));
}

QString describe(QJsonValue::Type type)
{
    switch (type) {
    case QJsonValue::Null: return QStringLiteral("null");
    case QJsonValue::Bool: return QStringLiteral("a boolean");
    case QJsonValue::Double: return QStringLiteral("a number");
    case QJsonValue::String: return QStringLiteral("a string");
    case QJsonValue::Array: return QStringLiteral("an array");
    case QJsonValue::Object: return QStringLiteral("an object");
    case QJsonValue::Undefined: break;
    }
    return QStringLiteral("nothing");
}

// `value` must have `type`: a null is a missing value (or `nullKind`), anything else of another type a type mismatch.
void expect(const QJsonValue& value, QJsonValue::Type type, const Path& path, Kind nullKind = Kind::valueNotFound)
{
    if (value.type() == type)
        return;
    fail(value.isNull() ? nullKind : Kind::typeMismatch, path,
         QStringLiteral("Expected %1 but found %2 instead.").arg(describe(type), describe(value.type())));
}

// The required member `name` of `object`, of the given type.
QJsonValue required(const QJsonObject& object, QLatin1String name, QJsonValue::Type type, const Path& path)
{
    const QJsonValue value = object.value(name);
    if (value.isUndefined())
        fail(Kind::keyNotFound, path, QStringLiteral("No value associated with key \"%1\".").arg(name));
    expect(value, type, path.member(name));
    return value;
}

QJsonObject objectValue(const QJsonValue& value, const Path& path, Kind nullKind = Kind::valueNotFound)
{
    expect(value, QJsonValue::Object, path, nullKind);
    return value.toObject();
}

// The member names of the content object, in case order.
constexpr std::array<QLatin1String, 5> caseNames{QLatin1String("page"), QLatin1String("folder"),
                                                 QLatin1String("app"), QLatin1String("placeholder"),
                                                 QLatin1String("unknown")};
constexpr QLatin1String itemsKey("items");
constexpr QLatin1String pagesKey("pages");
constexpr QLatin1String appKey("_0");
constexpr QLatin1String idKey("id");
constexpr QLatin1String titleKey("title");
constexpr QLatin1String contentKey("content");
constexpr QLatin1String bundleIDKey("bundleID");
constexpr QLatin1String dateKey("modificationDate");
constexpr QLatin1String bookmarkKey("bookmark");

LauchpadItem::AppInfo readAppInfo(const QJsonValue& value, const Path& path)
{
    const QJsonObject object = objectValue(value, path);
    LauchpadItem::AppInfo info;
    info.bundleID = required(object, bundleIDKey, QJsonValue::String, path).toString();
    info.modificationDate = required(object, dateKey, QJsonValue::Double, path).toDouble();
    const QString bookmark = required(object, bookmarkKey, QJsonValue::String, path).toString();
    auto decoded = QByteArray::fromBase64Encoding(bookmark.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        fail(Kind::dataCorrupted, path.member(bookmarkKey), QStringLiteral("Encountered data that is not valid Base64."));
    info.bookmark = std::move(decoded.decoded);
    return info;
}

std::vector<LauchpadItem> readItems(const QJsonValue& value, const Path& path, int depth);

LauchpadItem::Content readContent(const QJsonValue& value, const Path& path, int depth)
{
    const QJsonObject object = objectValue(value, path);
    // Only the case names count; a content object carries exactly one of them.
    qsizetype found = -1;
    int count = 0;
    for (qsizetype i = 0; i < qsizetype(caseNames.size()); ++i) {
        if (object.contains(caseNames[size_t(i)])) {
            found = i;
            ++count;
        }
    }
    if (count != 1)
        fail(Kind::typeMismatch, path, QStringLiteral("Invalid number of keys found, expected one."));
    const QLatin1String name = caseNames[size_t(found)];
    const Path casePath = path.member(name);
    // The case member is there, so a null in it is a value of the wrong type, not a missing one.
    const QJsonObject payload = objectValue(object.value(name), casePath, Kind::typeMismatch);
    switch (found) {
    case LauchpadItem::pageCase:
        return LauchpadItem::Page{readItems(required(payload, itemsKey, QJsonValue::Array, casePath),
                                            casePath.member(itemsKey), depth + 1)};
    case LauchpadItem::folderCase:
        return LauchpadItem::Folder{readItems(required(payload, pagesKey, QJsonValue::Array, casePath),
                                              casePath.member(pagesKey), depth + 1)};
    case LauchpadItem::appCase:
        return readAppInfo(required(payload, appKey, QJsonValue::Object, casePath), casePath.member(appKey));
    case LauchpadItem::placeholderCase:
        return LauchpadItem::Placeholder{};
    default:
        return LauchpadItem::Unknown{};
    }
}

LauchpadItem readItem(const QJsonValue& value, const Path& path, int depth)
{
    checkDepth(depth, path, Kind::dataCorrupted);
    const QJsonObject object = objectValue(value, path);
    QString id = required(object, idKey, QJsonValue::String, path).toString();
    std::optional<QString> title;
    const QJsonValue titleValue = object.value(titleKey);
    if (!titleValue.isUndefined() && !titleValue.isNull()) {
        expect(titleValue, QJsonValue::String, path.member(titleKey));
        title = titleValue.toString();
    }
    const QJsonValue content = required(object, contentKey, QJsonValue::Object, path);
    return LauchpadItem(std::move(id), std::move(title), readContent(content, path.member(contentKey), depth));
}

std::vector<LauchpadItem> readItems(const QJsonValue& value, const Path& path, int depth)
{
    expect(value, QJsonValue::Array, path);
    const QJsonArray array = value.toArray();
    std::vector<LauchpadItem> items;
    items.reserve(size_t(array.size()));
    for (qsizetype i = 0; i < array.size(); ++i)
        items.push_back(readItem(array.at(i), path.element(i), depth));
    return items;
}

QJsonArray writeItems(const std::vector<LauchpadItem>& items, const Path& path, int depth);

QJsonObject writeAppInfo(const LauchpadItem::AppInfo& info, const Path& path)
{
    // A non-finite date has no JSON number; written as null it would make the whole document unreadable.
    if (!std::isfinite(info.modificationDate))
        fail(Kind::invalidValue, path.member(dateKey), QStringLiteral("The modification date is not a finite number."));
    return QJsonObject{{bundleIDKey, info.bundleID},
                       {dateKey, info.modificationDate},
                       {bookmarkKey, QString::fromLatin1(info.bookmark.toBase64())}};
}

QJsonObject writeContent(const LauchpadItem::Content& content, const Path& path, int depth)
{
    const QLatin1String name = caseNames[content.index()];
    const Path casePath = path.member(name);
    QJsonObject payload;
    if (const auto* page = std::get_if<LauchpadItem::Page>(&content))
        payload.insert(itemsKey, writeItems(page->items, casePath.member(itemsKey), depth + 1));
    else if (const auto* folder = std::get_if<LauchpadItem::Folder>(&content))
        payload.insert(pagesKey, writeItems(folder->pages, casePath.member(pagesKey), depth + 1));
    else if (const auto* info = std::get_if<LauchpadItem::AppInfo>(&content))
        payload.insert(appKey, writeAppInfo(*info, casePath.member(appKey)));
    return QJsonObject{{name, payload}};
}

QJsonObject writeItem(const LauchpadItem& item, const Path& path, int depth)
{
    checkDepth(depth, path, Kind::invalidValue);
    QJsonObject object{{idKey, item.id()},
                       {contentKey, writeContent(item.content(), path.member(contentKey), depth)}};
    if (item.title())
        object.insert(titleKey, *item.title());
    return object;
}

QJsonArray writeItems(const std::vector<LauchpadItem>& items, const Path& path, int depth)
{
    QJsonArray array;
    for (size_t i = 0; i < items.size(); ++i)
        array.append(writeItem(items[i], path.element(qsizetype(i)), depth));
    return array;
}

} // namespace

Error::Error(Kind kind, QStringList codingPath, QString description)
    : m_kind(kind), m_codingPath(std::move(codingPath)), m_description(std::move(description))
{
    m_what = m_description.toUtf8();
    if (!m_codingPath.isEmpty())
        m_what += " (at " + m_codingPath.join(QLatin1Char('/')).toUtf8() + ')';
}

QJsonObject encode(const LauchpadItem& item) { return writeItem(item, {}, 1); }

QJsonObject encode(const LauchpadItem::Content& content) { return writeContent(content, {}, 1); }

QJsonObject encode(const LauchpadItem::AppInfo& info) { return writeAppInfo(info, {}); }

QJsonArray encode(const std::vector<LauchpadItem>& items) { return writeItems(items, {}, 1); }

LauchpadItem decodeItem(const QJsonValue& value, const QStringList& codingPath)
{
    return readItem(value, {nullptr, &codingPath, {}, -1}, 1);
}

LauchpadItem::Content decodeContent(const QJsonValue& value, const QStringList& codingPath)
{
    return readContent(value, {nullptr, &codingPath, {}, -1}, 1);
}

LauchpadItem::AppInfo decodeAppInfo(const QJsonValue& value, const QStringList& codingPath)
{
    return readAppInfo(value, {nullptr, &codingPath, {}, -1});
}

std::vector<LauchpadItem> decodeItems(const QJsonValue& value, const QStringList& codingPath)
{
    return readItems(value, {nullptr, &codingPath, {}, -1}, 1);
}

QByteArray toDocument(const QJsonValue& root)
{
    if (root.isObject())
        return QJsonDocument(root.toObject()).toJson(QJsonDocument::Indented);
    if (root.isArray())
        return QJsonDocument(root.toArray()).toJson(QJsonDocument::Indented);
    throw Error(Kind::invalidValue, {}, QStringLiteral("A document holds an object or an array."));
}

QJsonValue fromDocument(const QByteArray& text)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError)
        throw Error(Kind::dataCorrupted, {},
                    QStringLiteral("The given data was not valid JSON: %1 at offset %2.")
                        .arg(error.errorString())
                        .arg(error.offset));
    if (document.isArray())
        return document.array();
    return document.object();
}

} // namespace quill::LayoutJson
