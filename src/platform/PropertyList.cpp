#include "platform/PropertyList.h"

#include "platform/BytesUntilStopped.h"
#include "platform/OutsideFile.h"

#include <QDateTime>
#include <QTimeZone>
#include <QXmlStreamReader>

#include <plist/plist.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <cmath>
#include <limits>
#include <memory>
#include <unordered_map>

namespace quill::PropertyList {

namespace {

constexpr int kMaxDepth = 256;

const QDateTime& referenceDate()
{
    static const QDateTime date(QDate(2001, 1, 1), QTime(0, 0), QTimeZone::utc());
    return date;
}

struct PlistDeleter {
    void operator()(void* node) const { plist_free(static_cast<plist_t>(node)); }
};
using PlistPtr = std::unique_ptr<void, PlistDeleter>;

plist_t toNode(const QVariant& value, int depth)
{
    if (depth > kMaxDepth)
        return nullptr;
    switch (value.typeId()) {
    case QMetaType::Bool:
        return plist_new_bool(value.toBool() ? 1 : 0);
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return plist_new_uint(uint64_t(value.toLongLong()));
    case QMetaType::Double:
    case QMetaType::Float:
        return plist_new_real(value.toDouble());
    case QMetaType::QString:
        return plist_new_string(value.toString().toUtf8().constData());
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        return plist_new_data(bytes.constData(), uint64_t(bytes.size()));
    }
    case QMetaType::QDateTime: {
        const qint64 ms = referenceDate().msecsTo(value.toDateTime());
        const qint64 sec = qint64(std::floor(double(ms) / 1000.0));
        return plist_new_date(int32_t(sec), int32_t((ms - sec * 1000) * 1000));
    }
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
        plist_t array = plist_new_array();
        for (const QVariant& item : value.toList()) {
            if (plist_t node = toNode(item, depth + 1))
                plist_array_append_item(array, node);
        }
        return array;
    }
    case QMetaType::QVariantMap: {
        plist_t dict = plist_new_dict();
        const QVariantMap map = value.toMap();
        for (auto it = map.begin(); it != map.end(); ++it) {
            if (plist_t node = toNode(it.value(), depth + 1))
                plist_dict_set_item(dict, it.key().toUtf8().constData(), node);
        }
        return dict;
    }
    default:
        return nullptr;
    }
}

// Property lists are read here rather than by libplist, in both forms: the reader is the check. Whatever it cannot
// walk with the format's own rules is refused, so no bound can disagree with what is then built. Every document is
// held to a nesting limit (a tree built or freed recursively overflows the stack a few hundred thousand levels
// down) and to a cap on the values it expands to (a binary document refers to its objects by index, so one object
// may stand in many containers: a few hundred bytes of nested sharing expand to gigabytes).
constexpr int kMaxContainerNesting = kMaxDepth + 1;

// The most a document of each kind may expand to: its values (dictionary keys included) and the bytes of its text
// and data, a shared object counted once per reference. The caps leave room for the largest real files of each
// kind many times over.
struct Expansion {
    quint64 nodes = 0;
    quint64 bytes = 0;
};

Expansion expansionCap(Kind kind)
{
    constexpr quint64 megabyte = 1024 * 1024;
    switch (kind) {
    case Kind::infoPlist: return {200'000, 16 * megabyte};
    case Kind::strings: return {100'000, 16 * megabyte};
    case Kind::userDefaults: break;
    }
    return {1'000'000, 64 * megabyte};
}

// Adds `more` to `total`; false when that goes past `cap`.
bool grow(Expansion& total, Expansion more, Expansion cap)
{
    if (more.nodes > cap.nodes - total.nodes || more.bytes > cap.bytes - total.bytes)
        return false;
    total.nodes += more.nodes;
    total.bytes += more.bytes;
    return true;
}

quint64 readBigEndian(const uchar* bytes, int count)
{
    quint64 value = 0;
    for (int i = 0; i < count; ++i)
        value = value << 8 | bytes[i];
    return value;
}

bool isPlainWidth(quint64 width) { return width == 1 || width == 2 || width == 4 || width == 8; }

// Offsets and references are unsigned numbers of the trailer's width, which writers choose as small as the file
// allows (3 bytes is common): any width a 64-bit number holds. One wider is read by no rule.
bool isTableWidth(quint64 width) { return width >= 1 && width <= 8; }

// The binary form: the header "bplist00", the objects, a table of their offsets and a 32-byte trailer that gives the
// width of an offset and of an object reference, the number of objects, the top one and where the table starts.
// Each object is read once: one referred to again is the same value, and its size and height count again.
class BinaryReader {
public:
    BinaryReader(const QByteArray& bytes, Expansion cap)
        : m_data(reinterpret_cast<const uchar*>(bytes.constData())), m_size(quint64(bytes.size())), m_cap(cap)
    {
    }

    std::optional<QVariant> read()
    {
        constexpr quint64 headerSize = 8, trailerSize = 32;
        if (m_size < headerSize + trailerSize || std::memcmp(m_data, "bplist00", headerSize) != 0)
            return std::nullopt;
        const uchar* trailer = m_data + m_size - trailerSize;
        m_offsetSize = trailer[6];
        m_refSize = trailer[7];
        m_count = readBigEndian(trailer + 8, 8);
        const quint64 top = readBigEndian(trailer + 16, 8);
        m_table = readBigEndian(trailer + 24, 8);
        // The objects lie between the header and the table.
        const quint64 tableEnd = m_size - trailerSize;
        if (!isTableWidth(m_offsetSize) || !isTableWidth(m_refSize) || m_count == 0 || top >= m_count
            || m_table < headerSize || m_table >= tableEnd || m_count > (tableEnd - m_table) / m_offsetSize)
            return std::nullopt;
        const Object* root = object(top, 0);
        return root ? std::optional(root->value) : std::nullopt;
    }

private:
    struct Object {
        QVariant value;
        Expansion size;
        // The longest chain of containers from here down, this one included (0 for a leaf).
        int height = 0;
        bool reading = true;
    };

    // Object `index` standing `depth` containers down; null when it cannot be read, breaks the format's rules,
    // refers back to a container that holds it, or takes the document past its limits.
    const Object* object(quint64 index, int depth)
    {
        if (index >= m_count)
            return nullptr;
        // Node-based: an entry stays where it is while others are added.
        auto [found, isNew] = m_objects.try_emplace(index);
        Object& entry = found->second;
        if (!isNew)
            return !entry.reading && depth + entry.height <= kMaxContainerNesting ? &entry : nullptr;
        // A container counts itself before its children; a leaf once it is read.
        if (!readObject(index, depth, entry) || (entry.height == 0 && !grow(m_total, entry.size, m_cap)))
            return nullptr;
        entry.reading = false;
        return &entry;
    }

    // The element count of the object whose marker is at `at`, and where its contents start: the marker's low half,
    // or when that is 0xF an integer object of a plain width right after the marker.
    std::optional<std::pair<quint64, quint64>> countAt(quint64 at) const
    {
        const quint64 count = m_data[at] & 0x0F;
        if (count != 0x0F)
            return std::pair{count, at + 1};
        if (at + 1 >= m_table || (m_data[at + 1] >> 4) != 0x1)
            return std::nullopt;
        const quint64 width = quint64(1) << (m_data[at + 1] & 0x0F);
        if (!isPlainWidth(width) || width > m_table - (at + 2))
            return std::nullopt;
        return std::pair{readBigEndian(m_data + at + 2, int(width)), at + 2 + width};
    }

    // Whether `length` bytes from `at` lie before the offset table.
    bool fits(quint64 at, quint64 length) const { return at <= m_table && length <= m_table - at; }

    bool readObject(quint64 index, int depth, Object& out)
    {
        const quint64 at = readBigEndian(m_data + m_table + index * m_offsetSize, int(m_offsetSize));
        if (at < 8 || at >= m_table)
            return false;
        const uchar marker = m_data[at];
        const int low = marker & 0x0F;
        out.size = {1, 0};
        switch (marker >> 4) {
        case 0x0:
            if (marker != 0x08 && marker != 0x09)
                return false; // null and fill stand for no value
            out.value = QVariant(marker == 0x09);
            return true;
        case 0x1: {
            // 1, 2 and 4 bytes unsigned, 8 bytes signed; 16 bytes hold an unsigned 64-bit value in the low half.
            const quint64 width = quint64(1) << low;
            if ((!isPlainWidth(width) && width != 16) || !fits(at + 1, width))
                return false;
            const int read = width == 16 ? 8 : int(width);
            out.value = QVariant(qint64(readBigEndian(m_data + at + 1 + (width - quint64(read)), read)));
            return true;
        }
        case 0x2: {
            const quint64 width = quint64(1) << low;
            if ((width != 4 && width != 8) || !fits(at + 1, width))
                return false;
            const quint64 raw = readBigEndian(m_data + at + 1, int(width));
            out.value = QVariant(width == 4 ? double(std::bit_cast<float>(quint32(raw))) : std::bit_cast<double>(raw));
            return true;
        }
        case 0x3: {
            if (low != 3 || !fits(at + 1, 8))
                return false;
            const double seconds = std::bit_cast<double>(readBigEndian(m_data + at + 1, 8));
            // Far beyond any date a program writes; past it the milliseconds would not fit.
            if (!std::isfinite(seconds) || std::abs(seconds) > 1e12)
                return false;
            out.value = QVariant(referenceDate().addMSecs(std::llround(seconds * 1000)));
            return true;
        }
        case 0x4:
        case 0x5:
        case 0x6: {
            const auto count = countAt(at);
            const quint64 unit = marker >> 4 == 0x6 ? 2 : 1;
            if (!count || count->first > m_table || !fits(count->second, count->first * unit))
                return false;
            const char* text = reinterpret_cast<const char*>(m_data + count->second);
            const auto length = qsizetype(count->first);
            out.size.bytes = count->first * unit;
            if (marker >> 4 == 0x4)
                out.value = QVariant(QByteArray(text, length));
            else if (unit == 1)
                out.value = QVariant(QString::fromUtf8(text, length));
            else {
                QString string(length, Qt::Uninitialized);
                for (qsizetype i = 0; i < length; ++i)
                    string[i] = QChar(char16_t(readBigEndian(m_data + count->second + 2 * quint64(i), 2)));
                out.value = QVariant(string);
            }
            return true;
        }
        case 0xA:
        case 0xC:
        case 0xD:
            return readContainer(at, marker >> 4 == 0xD, depth, out);
        default:
            return false; // identifiers and unassigned markers
        }
    }

    // An array or set (a list), or a dictionary: its key references, then as many value references.
    bool readContainer(quint64 at, bool isDictionary, int depth, Object& out)
    {
        const auto count = countAt(at);
        if (!count || depth >= kMaxContainerNesting || count->first > m_table)
            return false;
        const quint64 refs = isDictionary ? 2 * count->first : count->first;
        if (!fits(count->second, refs * m_refSize) || !grow(m_total, out.size, m_cap))
            return false;
        out.height = 1;
        // The child at reference `i`, added to this container's height and size. Each child's own expansion was
        // counted when it was first read; a shared one counts again for every further reference.
        const auto child = [&](quint64 i) -> const Object* {
            const std::size_t known = m_objects.size();
            const Object* item =
                object(readBigEndian(m_data + count->second + i * m_refSize, int(m_refSize)), depth + 1);
            if (!item || !grow(out.size, item->size, m_cap)
                || (m_objects.size() == known && !grow(m_total, item->size, m_cap)))
                return nullptr;
            out.height = std::max(out.height, item->height + 1);
            return item;
        };
        QVariantList list;
        QVariantMap map;
        for (quint64 i = 0; i < count->first; ++i) {
            if (!isDictionary) {
                const Object* value = child(i);
                if (!value)
                    return false;
                list.append(value->value);
                continue;
            }
            // Keys are text, and name something: one holding a NUL character is damage.
            const Object* key = child(i);
            if (!key || key->value.typeId() != QMetaType::QString || key->value.toString().contains(QChar(0)))
                return false;
            const Object* value = child(count->first + i);
            if (!value)
                return false;
            map.insert(key->value.toString(), value->value);
        }
        out.value = isDictionary ? QVariant(map) : QVariant(list);
        return true;
    }

    const uchar* m_data;
    quint64 m_size;
    Expansion m_cap;
    Expansion m_total;
    quint64 m_offsetSize = 0;
    quint64 m_refSize = 0;
    quint64 m_count = 0;
    quint64 m_table = 0;
    std::unordered_map<quint64, Object> m_objects;
};

// The XML form, read by a real tokenizer: markup in attributes, comments and character data is what XML says it
// is. A `plist` element holding one value, or the value alone.
class XmlReader {
public:
    // A document of an installed bundle is read through bytes that end once the worker queues stop (the program
    // ends): the caller takes a failed read as "unknown for now". The user's own settings are always read whole.
    XmlReader(const QByteArray& bytes, Expansion cap, bool stopsAtQuit) : m_cap(cap)
    {
        const std::optional<QByteArray> document = standingInForControls(bytes);
        if (!document)
            return; // nothing to stand in: left as it is, and refused
        if (stopsAtQuit) {
            m_bytes.setData(*document);
            m_bytes.open(QIODevice::ReadOnly);
            m_xml.setDevice(&m_bytes);
        } else {
            m_xml.addData(*document);
        }
    }

    std::optional<QVariant> read()
    {
        if (next() != QXmlStreamReader::StartElement)
            return std::nullopt;
        const bool wrapped = m_xml.name() == QLatin1String("plist");
        if (wrapped && next() != QXmlStreamReader::StartElement)
            return std::nullopt;
        auto value = readValue(0);
        if (!value || (wrapped && next() != QXmlStreamReader::EndElement))
            return std::nullopt;
        while (!m_xml.atEnd())
            m_xml.readNext();
        return m_xml.hasError() ? std::nullopt : value;
    }

private:
    // The document as the tokenizer takes it; none when it cannot be.
    std::optional<QByteArray> standingInForControls(const QByteArray& bytes)
    {
        const auto isControl = [](char c) { return uchar(c) < 0x20 && c != '\t' && c != '\n' && c != '\r'; };
        if (std::none_of(bytes.begin(), bytes.end(), isControl))
            return bytes;
        // Control characters are no XML, yet writers put them into text as they are (libplist writes the settings
        // so): each stands in for the tokenizer as a private-use character of a block the document does not use,
        // and is given back in the text read. A byte below 0x20 is a character of its own in UTF-8.
        QString text = QString::fromUtf8(bytes);
        constexpr char16_t firstPrivate = 0xE000, lastPrivate = 0xF8FF;
        std::vector<bool> used((lastPrivate - firstPrivate + 1) / 32, false);
        for (const QChar c : std::as_const(text))
            if (c.unicode() >= firstPrivate && c.unicode() < firstPrivate + 32 * used.size())
                used[(c.unicode() - firstPrivate) / 32] = true;
        const auto free = std::find(used.begin(), used.end(), false);
        if (free == used.end())
            return std::nullopt;
        m_controlBase = char16_t(firstPrivate + 32 * (free - used.begin()));
        for (QChar& c : text)
            if (c.unicode() < 0x20 && isControl(char(c.unicode())))
                c = QChar(char16_t(m_controlBase + c.unicode()));
        return text.toUtf8();
    }

    // The next start or end of an element, past white space, comments and the prolog; Invalid for anything else
    // (text between values, a damaged document, its end).
    QXmlStreamReader::TokenType next()
    {
        for (;;) {
            switch (m_xml.readNext()) {
            case QXmlStreamReader::StartElement:
            case QXmlStreamReader::EndElement:
                return m_xml.tokenType();
            case QXmlStreamReader::Characters:
                if (!m_xml.isWhitespace())
                    return QXmlStreamReader::Invalid;
                break;
            case QXmlStreamReader::StartDocument:
            case QXmlStreamReader::Comment:
            case QXmlStreamReader::DTD:
            case QXmlStreamReader::ProcessingInstruction:
                break;
            default:
                return QXmlStreamReader::Invalid;
            }
        }
    }

    // The text of the element just started, counted against the cap; none when it holds elements.
    std::optional<QString> text()
    {
        QString content = m_xml.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
        if (m_xml.hasError() || !count(quint64(content.size()) * 2))
            return std::nullopt;
        if (m_controlBase) {
            for (QChar& c : content)
                if (c.unicode() >= m_controlBase && c.unicode() < m_controlBase + 0x20)
                    c = QChar(char16_t(c.unicode() - m_controlBase));
        }
        return content;
    }

    bool count(quint64 bytes) { return grow(m_total, {1, bytes}, m_cap); }

    // The value whose element has just started, standing `depth` containers down.
    std::optional<QVariant> readValue(int depth)
    {
        const QStringView name = m_xml.name();
        if (name == QLatin1String("dict") || name == QLatin1String("array")) {
            const bool isDictionary = name == QLatin1String("dict");
            if (depth >= kMaxContainerNesting || !count(0))
                return std::nullopt;
            QVariantList list;
            QVariantMap map;
            while (next() == QXmlStreamReader::StartElement) {
                std::optional<QString> key;
                if (isDictionary) {
                    if (m_xml.name() != QLatin1String("key"))
                        return std::nullopt;
                    key = text();
                    if (!key || next() != QXmlStreamReader::StartElement)
                        return std::nullopt;
                }
                auto value = readValue(depth + 1);
                if (!value)
                    return std::nullopt;
                if (isDictionary)
                    map.insert(*key, *value);
                else
                    list.append(*value);
            }
            if (m_xml.tokenType() != QXmlStreamReader::EndElement)
                return std::nullopt;
            return isDictionary ? QVariant(map) : QVariant(list);
        }
        const QString type = name.toString();
        const auto content = text();
        if (!content)
            return std::nullopt;
        if (type == QLatin1String("string"))
            return QVariant(*content);
        if (type == QLatin1String("true") || type == QLatin1String("false"))
            return content->isEmpty() ? std::optional(QVariant(type == QLatin1String("true"))) : std::nullopt;
        if (type == QLatin1String("integer"))
            return integer(content->trimmed());
        if (type == QLatin1String("real"))
            return real(content->trimmed().toLower());
        if (type == QLatin1String("date")) {
            const QDateTime date = QDateTime::fromString(content->trimmed(), Qt::ISODate);
            return date.isValid() ? std::optional(QVariant(date.toUTC())) : std::nullopt;
        }
        if (type == QLatin1String("data")) {
            // Base64, broken into lines and indented as the writer likes.
            auto decoded = QByteArray::fromBase64Encoding(content->simplified().remove(QLatin1Char(' ')).toLatin1(),
                                                          QByteArray::AbortOnBase64DecodingErrors);
            return decoded ? std::optional(QVariant(*decoded)) : std::nullopt;
        }
        return std::nullopt;
    }

    // Decimal or hexadecimal ("0x"), with a sign; values above the signed range keep their 64 bits.
    static std::optional<QVariant> integer(const QString& text)
    {
        const bool negative = text.startsWith(QLatin1Char('-'));
        QStringView digits = QStringView(text).mid(negative || text.startsWith(QLatin1Char('+')) ? 1 : 0);
        int base = 10;
        if (digits.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
            digits = digits.mid(2);
            base = 16;
        }
        bool ok = false;
        const quint64 magnitude = digits.toULongLong(&ok, base);
        if (!ok || digits.startsWith(QLatin1Char('+')) || digits.startsWith(QLatin1Char('-'))
            || (negative && magnitude > quint64(1) << 63))
            return std::nullopt;
        return QVariant(negative ? qint64(0 - magnitude) : qint64(magnitude));
    }

    static std::optional<QVariant> real(const QString& text)
    {
        constexpr double infinity = std::numeric_limits<double>::infinity();
        if (text == QLatin1String("nan"))
            return QVariant(std::numeric_limits<double>::quiet_NaN());
        for (const char* name : {"inf", "+inf", "infinity", "+infinity"})
            if (text == QLatin1String(name))
                return QVariant(infinity);
        if (text == QLatin1String("-inf") || text == QLatin1String("-infinity"))
            return QVariant(-infinity);
        bool ok = false;
        const double value = text.toDouble(&ok);
        return ok ? std::optional(QVariant(value)) : std::nullopt;
    }

    BytesUntilStopped m_bytes;
    QXmlStreamReader m_xml;
    Expansion m_cap;
    Expansion m_total;
    // The first of the 32 characters that stand in for control characters; 0 when the document has none.
    char16_t m_controlBase = 0;
};

} // namespace

std::optional<QVariant> parse(const QByteArray& bytes, Kind kind)
{
    if (bytes.startsWith("bplist"))
        return BinaryReader(bytes, expansionCap(kind)).read();
    // XML holds no NUL character: such a file is no XML, and may be text in another encoding.
    if (bytes.isEmpty() || bytes.contains('\0'))
        return std::nullopt;
    return XmlReader(bytes, expansionCap(kind), kind != Kind::userDefaults).read();
}

std::optional<QVariant> readFile(const QString& path, Kind kind)
{
    const auto bytes = OutsideFile::read(path, OutsideFile::Kind::propertyList);
    return bytes ? parse(*bytes, kind) : std::nullopt;
}

QByteArray toXml(const QVariant& value)
{
    PlistPtr root(toNode(value, 0));
    if (!root)
        return {};
    char* xml = nullptr;
    uint32_t length = 0;
    plist_to_xml(static_cast<plist_t>(root.get()), &xml, &length);
    QByteArray result(xml, qsizetype(length));
    plist_to_xml_free(xml);
    return result;
}

QByteArray toBinary(const QVariant& value)
{
    PlistPtr root(toNode(value, 0));
    if (!root)
        return {};
    char* bin = nullptr;
    uint32_t length = 0;
    plist_to_bin(static_cast<plist_t>(root.get()), &bin, &length);
    QByteArray result(bin, qsizetype(length));
    plist_to_bin_free(bin);
    return result;
}

} // namespace quill::PropertyList
