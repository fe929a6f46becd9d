/*
 * Converts the Launchpad item tree to and from JSON, and reports failures as Error values that
 * carry a coding path. The read and write functions recurse through each other. Each call passes
 * down a Path frame on the stack and the item depth, starting at 1 for top-level items, and every
 * direction refuses trees deeper than LauchpadItem::maximumDepth. readDocument first tries
 * QuickReader, which makes one pass over the raw bytes and throws Decline whenever it is unsure.
 * Only then does it parse with QJsonDocument through fromDocument and decodeItems, so any error
 * reaches the caller from that exact path.
 */
#include "model/LayoutJson.h"

#include <QJsonDocument>
#include <QJsonParseError>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

namespace quill::LayoutJson {

namespace {

using Kind = Error::Kind;

// Where a value sits in its document: a chain of stack frames, turned into text only for an error.
struct Path {
    // The enclosing frame; null marks the bottom frame. Each frame points into its caller's stack
    // frame, so a Path made by member or element must not outlive the Path it came from.
    const Path* parent = nullptr;
    // The caller's prefix; it is read only at the bottom frame, where components puts it in front
    // of the rest.
    const QStringList* root = nullptr;
    QLatin1String key;
    // An index of 0 or more marks an array element; otherwise key names an object member.
    qsizetype index = -1;

    Path member(QLatin1String name) const { return {this, nullptr, name, -1}; }
    Path element(qsizetype position) const { return {this, nullptr, {}, position}; }

    // The walk prepends each frame from the innermost outward and stops at the bottom frame, whose
    // own key and index are never used. For example, root ["layout"], then member "items", element
    // 2 and member "content" give ["layout", "items", "2", "content"].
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

// The path text is built only here, so reads that succeed never pay for path strings.
[[noreturn]] void fail(Kind kind, const Path& path, const QString& description)
{
    throw Error(kind, path.components(), description);
}

// The same limit serves reading (kind dataCorrupted) and writing (kind invalidValue). An item at
// depth maximumDepth + 1 fails at that item's own path.
void checkDepth(int depth, const Path& path, Kind kind)
{
    if (depth > LauchpadItem::maximumDepth)
        fail(kind, path, QStringLiteral("Items are nested deeper than %1 levels.").arg(LauchpadItem::maximumDepth));
}

// Undefined and any value outside the switch fall through to "nothing".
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
    // For example, expecting a string and finding 5 gives typeMismatch with "Expected a string but
    // found a number instead."; finding null gives nullKind.
    if (value.type() == type)
        return;
    fail(value.isNull() ? nullKind : Kind::typeMismatch, path,
         QStringLiteral("Expected %1 but found %2 instead.").arg(describe(type), describe(value.type())));
}

// The required member `name` of `object`, of the given type.
QJsonValue required(const QJsonObject& object, QLatin1String name, QJsonValue::Type type, const Path& path)
{
    // A missing key is reported at the object's path, but a value of the wrong type is reported at
    // the member's own path.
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
// The reader, the writer and QuickReader all share these names, so the three agree on spelling.
constexpr QLatin1String itemsKey("items");
constexpr QLatin1String pagesKey("pages");
constexpr QLatin1String appKey("_0");
constexpr QLatin1String idKey("id");
constexpr QLatin1String titleKey("title");
constexpr QLatin1String contentKey("content");
constexpr QLatin1String bundleIDKey("bundleID");
constexpr QLatin1String dateKey("modificationDate");
constexpr QLatin1String bookmarkKey("bookmark");

// The date accepts any JSON number. The bookmark must be strict Base64, and a decoding failure is
// reported at path/bookmark.
LauchpadItem::AppInfo readAppInfo(const QJsonValue& value, const Path& path)
{
    const QJsonObject object = objectValue(value, path);
    LauchpadItem::AppInfo info;
    info.bundleID = required(object, bundleIDKey, QJsonValue::String, path).toString();
    info.modificationDate = required(object, dateKey, QJsonValue::Double, path).toDouble();
    const QString bookmark = required(object, bookmarkKey, QJsonValue::String, path).toString();
    // AbortOnBase64DecodingErrors makes invalid characters fail the decode instead of being
    // skipped.
    auto decoded = QByteArray::fromBase64Encoding(bookmark.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        fail(Kind::dataCorrupted, path.member(bookmarkKey), QStringLiteral("Encountered data that is not valid Base64."));
    info.bookmark = std::move(decoded.decoded);
    return info;
}

// Declared ahead because readContent and readItems recurse into each other.
std::vector<LauchpadItem> readItems(const QJsonValue& value, const Path& path, int depth);

LauchpadItem::Content readContent(const QJsonValue& value, const Path& path, int depth)
{
    const QJsonObject object = objectValue(value, path);
    // Only the case names count; a content object carries exactly one of them.
    qsizetype found = -1;
    int count = 0;
    // Members other than case names are ignored. {"page":{…},"x":1} passes, while
    // {"page":…,"app":…} (count 2) and {} (count 0) both fail.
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
    // found is a position in caseNames. It is compared with LauchpadItem's case constants here,
    // and writeContent indexes caseNames by the variant index, so the order of caseNames must
    // match both.
    switch (found) {
    // A page's items sit one level below the page, hence depth + 1; the content itself keeps its
    // item's depth.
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
    // Reached for "unknown"; its payload must still be an object, but its members are not read.
    default:
        return LauchpadItem::Unknown{};
    }
}

LauchpadItem readItem(const QJsonValue& value, const Path& path, int depth)
{
    // The depth is checked before anything else, so an item nested too deep fails at its own path
    // even if it is also malformed.
    checkDepth(depth, path, Kind::dataCorrupted);
    const QJsonObject object = objectValue(value, path);
    QString id = required(object, idKey, QJsonValue::String, path).toString();
    std::optional<QString> title;
    const QJsonValue titleValue = object.value(titleKey);
    // A missing title and a null title both mean no title; any other non-string value is a
    // typeMismatch.
    if (!titleValue.isUndefined() && !titleValue.isNull()) {
        expect(titleValue, QJsonValue::String, path.member(titleKey));
        title = titleValue.toString();
    }
    const QJsonValue content = required(object, contentKey, QJsonValue::Object, path);
    return LauchpadItem(std::move(id), std::move(title), readContent(content, path.member(contentKey), depth));
}

std::vector<LauchpadItem> readItems(const QJsonValue& value, const Path& path, int depth)
{
    // Each element is read at path.element(i), so an error names its array index.
    expect(value, QJsonValue::Array, path);
    const QJsonArray array = value.toArray();
    std::vector<LauchpadItem> items;
    items.reserve(size_t(array.size()));
    for (qsizetype i = 0; i < array.size(); ++i)
        items.push_back(readItem(array.at(i), path.element(i), depth));
    return items;
}

QJsonArray writeItems(const std::vector<LauchpadItem>& items, const Path& path, int depth);

// The check runs before anything is built, so encoding either fails or produces a date that
// readAppInfo accepts.
QJsonObject writeAppInfo(const LauchpadItem::AppInfo& info, const Path& path)
{
    // A non-finite date has no JSON number; written as null it would make the whole document unreadable.
    if (!std::isfinite(info.modificationDate))
        fail(Kind::invalidValue, path.member(dateKey), QStringLiteral("The modification date is not a finite number."));
    // The bookmark goes out as Base64 text, which readAppInfo decodes back to the same bytes.
    return QJsonObject{{bundleIDKey, info.bundleID},
                       {dateKey, info.modificationDate},
                       {bookmarkKey, QString::fromLatin1(info.bookmark.toBase64())}};
}

QJsonObject writeContent(const LauchpadItem::Content& content, const Path& path, int depth)
{
    const QLatin1String name = caseNames[content.index()];
    const Path casePath = path.member(name);
    QJsonObject payload;
    // Placeholder and Unknown get an empty payload, for example {"placeholder":{}}, which
    // readContent accepts because their members are never read.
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
    // Writing refuses the same depths that reading refuses, so everything encoded can be decoded
    // again.
    checkDepth(depth, path, Kind::invalidValue);
    QJsonObject object{{idKey, item.id()},
                       {contentKey, writeContent(item.content(), path.member(contentKey), depth)}};
    // The title is written only when present, matching the reader, which treats absent and null
    // alike.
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

// The message is the UTF-8 description, followed by the path joined with slashes when there is
// one, for example "Expected a string but found a number instead. (at items/0/id)".
Error::Error(Kind kind, QStringList codingPath, QString description)
    : m_kind(kind), m_codingPath(std::move(codingPath)), m_description(std::move(description))
{
    m_what = m_description.toUtf8();
    if (!m_codingPath.isEmpty())
        m_what += " (at " + m_codingPath.join(QLatin1Char('/')).toUtf8() + ')';
}

// Each overload starts with an empty path at depth 1, so the value given is treated as the top
// level; for encode(content), the nested items count as depth 2.
QJsonObject encode(const LauchpadItem& item) { return writeItem(item, {}, 1); }

QJsonObject encode(const LauchpadItem::Content& content) { return writeContent(content, {}, 1); }

QJsonObject encode(const LauchpadItem::AppInfo& info) { return writeAppInfo(info, {}); }

QJsonArray encode(const std::vector<LauchpadItem>& items) { return writeItems(items, {}, 1); }

LauchpadItem decodeItem(const QJsonValue& value, const QStringList& codingPath)
{
    // The caller's codingPath becomes the root of the bottom frame, so every error path begins
    // with it; it is held by pointer only for this call.
    return readItem(value, {nullptr, &codingPath, {}, -1}, 1);
}

LauchpadItem::Content decodeContent(const QJsonValue& value, const QStringList& codingPath)
{
    return readContent(value, {nullptr, &codingPath, {}, -1}, 1);
}

LauchpadItem::AppInfo decodeAppInfo(const QJsonValue& value, const QStringList& codingPath)
{
    // AppInfo has no nested items, so no depth is passed.
    return readAppInfo(value, {nullptr, &codingPath, {}, -1});
}

std::vector<LauchpadItem> decodeItems(const QJsonValue& value, const QStringList& codingPath)
{
    return readItems(value, {nullptr, &codingPath, {}, -1}, 1);
}

namespace {

// The quick reader walks the text once, building the items as it goes. Whatever it is not sure to read exactly
// as QJsonDocument and the decode functions would, it declines (throws Decline), and the exact path reads the
// text instead, so every error comes from there.
struct Decline {};

// m_at is the cursor into the text, which must outlive the reader. Views returned by plainString
// point into that text.
class QuickReader {
public:
    explicit QuickReader(const QByteArray& text) : m_at(text.constData()), m_end(text.constData() + text.size()) {}

    // With no members, the document must be one array of items. With members, it must be an object
    // in which each named member appears exactly once and holds an item array; other members are
    // checked and skipped. The lists come back in the order of members, so read({"a","b"}) on
    // {"b":[],"a":[…]} puts "a" first.
    std::vector<std::vector<LauchpadItem>> read(std::initializer_list<QLatin1String> members)
    {
        std::vector<std::vector<LauchpadItem>> lists;
        space();
        if (members.size() == 0) {
            // Nesting 1 for the top-level array, and depth 1 for its items, as in decodeItems.
            lists.push_back(items(1, 1));
        } else {
            lists.resize(members.size());
            std::vector<int> found(members.size());
            object(1, [&](std::string_view key, int nesting) {
                const auto member = std::find_if(members.begin(), members.end(),
                                                 [key](QLatin1String name) { return is(key, name); });
                if (member == members.end())
                    return skip(nesting);
                const auto i = size_t(member - members.begin());
                // A repeated member is declined, so the exact path decides how it is handled.
                if (found[i]++)
                    throw Decline{};
                lists[i] = items(nesting, 1);
            });
            if (std::find(found.begin(), found.end(), 0) != found.end())
                throw Decline{};
        }
        space();
        // Any byte other than whitespace after the root value declines.
        if (m_at != m_end)
            throw Decline{};
        return lists;
    }

private:
    // QJsonDocument refuses nesting beyond 1024; anything near that is left to it.
    static constexpr int maximumNesting = 1000;

    const char* m_at;
    const char* m_end;
    // key() may return a view into m_key, which is valid only until the next escaped key. Every
    // callback compares the key before reading anything nested.
    std::string m_key;        // a key that needed unescaping
    // Reused by each decodeString; decodedText copies it out into a QString before it can be
    // overwritten.
    std::u16string m_text;    // a string that needed unescaping or decoding

    static bool is(std::string_view key, QLatin1String name)
    {
        return key == std::string_view(name.data(), size_t(name.size()));
    }

    // A member seen twice declines.
    static void once(bool& seen)
    {
        if (seen)
            throw Decline{};
        seen = true;
    }

    // Only the four JSON whitespace characters are skipped.
    void space()
    {
        while (m_at != m_end && (*m_at == ' ' || *m_at == '\n' || *m_at == '\r' || *m_at == '\t'))
            ++m_at;
    }

    // '\0' at the end never starts a valid token, so each check against it fails.
    char peek() const { return m_at != m_end ? *m_at : '\0'; }

    void take(char c)
    {
        if (peek() != c)
            throw Decline{};
        ++m_at;
    }

    // `open`, the entries separated by commas (the callback reads each one, given its nesting), `close`.
    template <class Entry>
    void sequence(int nesting, char open, char close, Entry&& entry)
    {
        // The check comes before the bracket is taken, so nesting is limited to maximumNesting
        // open containers.
        if (nesting > maximumNesting)
            throw Decline{};
        take(open);
        space();
        // Handles an empty container. A trailing comma, as in "[1,]", reaches entry with ']' and
        // declines there.
        if (peek() == close) {
            ++m_at;
            return;
        }
        for (;;) {
            entry(nesting + 1);
            space();
            if (peek() != ',')
                return take(close);
            ++m_at;
            space();
        }
    }

    // An object: the callback reads each member's value, given its name and nesting.
    template <class Member>
    void object(int nesting, Member&& member)
    {
        sequence(nesting, '{', '}', [&](int inner) {
            const std::string_view name = key();
            space();
            take(':');
            space();
            member(name, inner);
        });
    }

    // An array: the callback reads each element, given its nesting.
    template <class Element>
    void array(int nesting, Element&& element)
    {
        sequence(nesting, '[', ']', element);
    }

    // Any value, checked and dropped.
    void skip(int nesting)
    {
        // Anything that does not start an object, array, string or literal goes to number, which
        // declines unless it sees a number.
        switch (peek()) {
        case '{':
            object(nesting, [this](std::string_view, int inner) { skip(inner); });
            return;
        case '[':
            array(nesting, [this](int inner) { skip(inner); });
            return;
        case '"':
            string();
            return;
        case 't':
            return literal("true");
        case 'f':
            return literal("false");
        case 'n':
            return literal("null");
        default:
            number();
        }
    }

    void literal(std::string_view word)
    {
        // The length is checked first, so a truncated "nul" at the end of the text declines
        // instead of reading past it.
        if (size_t(m_end - m_at) < word.size() || std::string_view(m_at, word.size()) != word)
            throw Decline{};
        m_at += word.size();
    }

    // Consumes a null only when one starts here; other values are left for the caller to read.
    bool null()
    {
        if (peek() != 'n')
            return false;
        literal("null");
        return true;
    }

    // A number in the strict JSON form. Integers that fit 64 bits are read as integers, as QJsonDocument keeps
    // them (so "-0" is 0); others are read correctly rounded, as QJsonDocument reads them.
    double number()
    {
        // "-0" parses as the int64 0 and returns 0.0, while "1.5e3" takes the double path and
        // returns 1500. "99999999999999999999" overflows int64, so from_chars reports an error and
        // the double path reads it. With "01", only the '0' is consumed, and the caller then
        // declines on the '1'.
        const char* start = m_at;
        bool integer = true;
        if (peek() == '-')
            ++m_at;
        if (peek() == '0')
            ++m_at;
        else if (!digits())
            throw Decline{};
        if (peek() == '.') {
            ++m_at;
            integer = false;
            if (!digits())
                throw Decline{};
        }
        if (peek() == 'e' || peek() == 'E') {
            ++m_at;
            integer = false;
            if (peek() == '+' || peek() == '-')
                ++m_at;
            if (!digits())
                throw Decline{};
        }
        if (integer) {
            std::int64_t value = 0;
            const auto [end, error] = std::from_chars(start, m_at, value);
            if (error == std::errc() && end == m_at)
                return double(value);
        }
        double value = 0;
        const auto [end, error] = std::from_chars(start, m_at, value);
        // A number too large for a double, such as 1e999, declines.
        if (error != std::errc() || end != m_at || !std::isfinite(value))
            throw Decline{};
        return value;
    }

    bool digits()
    {
        const char* start = m_at;
        while (m_at != m_end && *m_at >= '0' && *m_at <= '9')
            ++m_at;
        return m_at != start;
    }

    // The raw bytes of a string that holds only printable ASCII without escapes, and the closing quote taken;
    // nothing (and nothing taken) for any other string.
    std::optional<std::string_view> plainString()
    {
        // Bytes from 0x80 up fail the range test whether char is signed or unsigned, so only
        // printable ASCII passes.
        take('"');
        const char* start = m_at;
        while (m_at != m_end && *m_at != '"' && *m_at != '\\' && *m_at >= 0x20 && *m_at < 0x7f)
            ++m_at;
        if (peek() == '"') {
            ++m_at;
            return std::string_view(start, size_t(m_at - 1 - start));
        }
        // Moves the cursor back to the opening quote, so decodeString can read the string again
        // from the start.
        m_at = start - 1;
        return std::nullopt;
    }

    QString string()
    {
        if (const auto plain = plainString())
            return QString::fromLatin1(plain->data(), qsizetype(plain->size()));
        decodeString();
        return decodedText();
    }

    QString decodedText() const
    {
        return QString(reinterpret_cast<const QChar*>(m_text.data()), qsizetype(m_text.size()));
    }

    // A member name: the bytes themselves when plain, else its UTF-8 form after unescaping.
    std::string_view key()
    {
        // Plain keys are views into the text; others become UTF-8 so they can be compared with the
        // ASCII member names.
        if (const auto plain = plainString())
            return *plain;
        decodeString();
        const QByteArray utf8 = decodedText().toUtf8();
        m_key.assign(utf8.constData(), size_t(utf8.size()));
        return m_key;
    }

    // Covers U+FDD0 to U+FDEF and every code point whose low 16 bits are FFFE or FFFF. These are
    // declined and left to the exact path.
    static bool noncharacter(char32_t c) { return (c >= 0xfdd0 && c <= 0xfdef) || (c & 0xfffe) == 0xfffe; }

    void append(char32_t c)
    {
        if (noncharacter(c))
            throw Decline{};
        // Encodes the code point as a UTF-16 surrogate pair. For U+1F600, 0xF600 >> 10 = 0x3D
        // gives 0xD83D, and 0xF600 & 0x3FF = 0x200 gives 0xDE00.
        if (c >= 0x10000) {
            m_text.push_back(char16_t(0xd800 + ((c - 0x10000) >> 10)));
            m_text.push_back(char16_t(0xdc00 + ((c - 0x10000) & 0x3ff)));
        } else {
            m_text.push_back(char16_t(c));
        }
    }

    // Exactly four hex digits in either case, so "00e9" gives 0xE9. A sign or any non-digit
    // declines.
    unsigned hex4()
    {
        if (m_end - m_at < 4)
            throw Decline{};
        unsigned value = 0;
        const auto [end, error] = std::from_chars(m_at, m_at + 4, value, 16);
        if (error != std::errc() || end != m_at + 4)
            throw Decline{};
        m_at += 4;
        return value;
    }

    // Any string, into m_text as UTF-16: escapes read, UTF-8 decoded strictly (no overlong forms, surrogates or
    // values beyond U+10FFFF).
    void decodeString()
    {
        take('"');
        m_text.clear();
        for (;;) {
            if (m_at == m_end)
                throw Decline{};
            const auto byte = static_cast<unsigned char>(*m_at++);
            if (byte == '"')
                return;
            // Raw control bytes and DEL inside a string decline.
            if (byte < 0x20 || byte == 0x7f)
                throw Decline{};
            if (byte == '\\') {
                const char escape = peek();
                ++m_at;
                switch (escape) {
                case '"': case '\\': case '/': m_text.push_back(char16_t(escape)); break;
                case 'b': m_text.push_back(u'\b'); break;
                case 'f': m_text.push_back(u'\f'); break;
                case 'n': m_text.push_back(u'\n'); break;
                case 'r': m_text.push_back(u'\r'); break;
                case 't': m_text.push_back(u'\t'); break;
                case 'u': {
                    const unsigned unit = hex4();
                    if (unit >= 0xdc00 && unit <= 0xdfff)
                        throw Decline{};
                    if (unit >= 0xd800 && unit <= 0xdbff) {
                        take('\\');
                        take('u');
                        const unsigned low = hex4();
                        if (low < 0xdc00 || low > 0xdfff)
                            throw Decline{};
                        append(0x10000 + ((char32_t(unit) - 0xd800) << 10) + (low - 0xdc00));
                    } else {
                        append(unit);
                    }
                    break;
                }
                default: throw Decline{};
                }
            } else if (byte < 0x80) {
                m_text.push_back(char16_t(byte));
            } else {
                int more = 0;
                char32_t c = 0;
                char32_t least = 0;
                // The lead byte sets how many continuation bytes follow, and least rejects
                // overlong forms. C3 A9 gives (0x03 << 6) | 0x29 = 0xE9, which passes, while C0 80
                // gives 0 < 0x80 and declines.
                if ((byte & 0xe0) == 0xc0) {
                    more = 1, c = byte & 0x1f, least = 0x80;
                } else if ((byte & 0xf0) == 0xe0) {
                    more = 2, c = byte & 0x0f, least = 0x800;
                } else if ((byte & 0xf8) == 0xf0) {
                    more = 3, c = byte & 0x07, least = 0x10000;
                } else {
                    throw Decline{};
                }
                for (; more > 0; --more) {
                    if (m_at == m_end || (static_cast<unsigned char>(*m_at) & 0xc0) != 0x80)
                        throw Decline{};
                    c = (c << 6) | (static_cast<unsigned char>(*m_at++) & 0x3f);
                }
                if (c < least || c > 0x10ffff || (c >= 0xd800 && c <= 0xdfff))
                    throw Decline{};
                append(c);
            }
        }
    }

    // The nesting applies to the array's brackets, while depth is the level of the items inside
    // it.
    std::vector<LauchpadItem> items(int nesting, int depth)
    {
        std::vector<LauchpadItem> list;
        array(nesting, [&](int inner) { list.push_back(item(inner, depth)); });
        return list;
    }

    LauchpadItem item(int nesting, int depth)
    {
        // The same limit as readItem, but exceeding it declines instead of failing.
        if (depth > LauchpadItem::maximumDepth)
            throw Decline{};
        std::optional<QString> id;
        std::optional<QString> title;
        std::optional<LauchpadItem::Content> found;
        bool sawTitle = false;
        object(nesting, [&](std::string_view key, int inner) {
            if (is(key, idKey)) {
                // The id must be a string and appear once; anything else declines.
                if (id || peek() != '"')
                    throw Decline{};
                id = string();
            } else if (is(key, titleKey)) {
                once(sawTitle);
                if (!null()) {
                    if (peek() != '"')
                        throw Decline{};
                    title = string();
                }
            } else if (is(key, contentKey)) {
                if (found)
                    throw Decline{};
                found = content(inner, depth);
            } else {
                skip(inner);
            }
        });
        // A missing id or content declines, leaving the exact path to report keyNotFound.
        if (!id || !found)
            throw Decline{};
        return LauchpadItem(std::move(*id), std::move(title), std::move(*found));
    }

    LauchpadItem::Content content(int nesting, int depth)
    {
        std::optional<LauchpadItem::Content> result;
        // Members that are not case names are skipped, as in readContent.
        object(nesting, [&](std::string_view key, int inner) {
            const auto name = std::find_if(caseNames.begin(), caseNames.end(),
                                           [key](QLatin1String caseName) { return is(key, caseName); });
            if (name == caseNames.end())
                return skip(inner);
            // Exactly one case: a second one (or the same one twice) is left to the exact path.
            if (result)
                throw Decline{};
            result = payload(size_t(name - caseNames.begin()), inner, depth);
        });
        if (!result)
            throw Decline{};
        return std::move(*result);
    }

    // The object under a case name.
    LauchpadItem::Content payload(size_t found, int nesting, int depth)
    {
        std::optional<std::vector<LauchpadItem>> list;
        std::optional<LauchpadItem::AppInfo> info;
        object(nesting, [&](std::string_view key, int inner) {
            // Only the member that belongs to the case is read; for example, "items" under a
            // folder is skipped.
            if ((found == LauchpadItem::pageCase && is(key, itemsKey)) ||
                (found == LauchpadItem::folderCase && is(key, pagesKey))) {
                if (list)
                    throw Decline{};
                list = items(inner, depth + 1);
            } else if (found == LauchpadItem::appCase && is(key, appKey)) {
                if (info)
                    throw Decline{};
                info = appInfo(inner);
            } else {
                skip(inner);
            }
        });
        switch (found) {
        case LauchpadItem::pageCase:
        case LauchpadItem::folderCase:
            // A page or folder without its list declines.
            if (!list)
                throw Decline{};
            if (found == LauchpadItem::pageCase)
                return LauchpadItem::Page{std::move(*list)};
            return LauchpadItem::Folder{std::move(*list)};
        case LauchpadItem::appCase:
            if (!info)
                throw Decline{};
            return std::move(*info);
        case LauchpadItem::placeholderCase:
            return LauchpadItem::Placeholder{};
        default:
            return LauchpadItem::Unknown{};
        }
    }

    LauchpadItem::AppInfo appInfo(int nesting)
    {
        LauchpadItem::AppInfo info;
        bool sawID = false, sawDate = false, sawBookmark = false;
        // All three members are required, each exactly once; other members are skipped.
        object(nesting, [&](std::string_view key, int inner) {
            if (is(key, bundleIDKey)) {
                once(sawID);
                if (peek() != '"')
                    throw Decline{};
                info.bundleID = string();
            } else if (is(key, dateKey)) {
                once(sawDate);
                info.modificationDate = number();
            } else if (is(key, bookmarkKey)) {
                once(sawBookmark);
                // Base64 is ASCII: anything else in the text fails in the exact path.
                const auto text = plainString();
                if (!text)
                    throw Decline{};
                auto decoded = QByteArray::fromBase64Encoding(
                    QByteArray::fromRawData(text->data(), qsizetype(text->size())),
                    QByteArray::AbortOnBase64DecodingErrors);
                if (!decoded)
                    throw Decline{};
                info.bookmark = std::move(decoded.decoded);
            } else {
                skip(inner);
            }
        });
        if (!sawID || !sawDate || !sawBookmark)
            throw Decline{};
        return info;
    }
};

} // namespace

std::optional<std::vector<std::vector<LauchpadItem>>> quickRead(const QByteArray& text,
                                                                std::initializer_list<QLatin1String> members)
{
    try {
        return QuickReader(text).read(members);
    } catch (const Decline&) {
        return std::nullopt;
    }
}

std::vector<LauchpadItem> readDocument(const QByteArray& text)
{
    // With no members there is exactly one list. If the quick read declines, the whole text is
    // parsed again from the start.
    if (auto lists = quickRead(text))
        return std::move(lists->front());
    return decodeItems(fromDocument(text));
}

QByteArray toDocument(const QJsonValue& root, Form form)
{
    // Only an object or an array can be the root of a document; any other value fails with
    // invalidValue.
    const auto format = form == Form::pretty ? QJsonDocument::Indented : QJsonDocument::Compact;
    if (root.isObject())
        return QJsonDocument(root.toObject()).toJson(format);
    if (root.isArray())
        return QJsonDocument(root.toArray()).toJson(format);
    throw Error(Kind::invalidValue, {}, QStringLiteral("A document holds an object or an array."));
}

QJsonValue fromDocument(const QByteArray& text)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    // The error message includes the offset where QJsonDocument stopped parsing.
    if (error.error != QJsonParseError::NoError)
        throw Error(Kind::dataCorrupted, {},
                    QStringLiteral("The given data was not valid JSON: %1 at offset %2.")
                        .arg(error.errorString())
                        .arg(error.offset));
    // Any document that is not an array is returned as its object.
    if (document.isArray())
        return document.array();
    return document.object();
}

} // namespace quill::LayoutJson
