#include "platform/PropertyList.h"

#include "platform/OutsideFile.h"

#include <QDateTime>
#include <QTimeZone>

#include <plist/plist.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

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

std::optional<QVariant> fromNode(plist_t node, int depth)
{
    if (!node || depth > kMaxDepth)
        return std::nullopt;
    switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
        uint8_t value = 0;
        plist_get_bool_val(node, &value);
        return QVariant(value != 0);
    }
    case PLIST_UINT: {
        uint64_t value = 0;
        plist_get_uint_val(node, &value);
        // Binary property lists store negative integers in two's complement.
        return QVariant(qint64(value));
    }
    case PLIST_REAL: {
        double value = 0;
        plist_get_real_val(node, &value);
        return QVariant(value);
    }
    case PLIST_STRING: {
        // With its length: a string may hold NUL characters, which the library's copying accessor asserts on.
        uint64_t length = 0;
        const char* value = plist_get_string_ptr(node, &length);
        return QVariant(QString::fromUtf8(value ? value : "", value ? qsizetype(length) : 0));
    }
    case PLIST_DATA: {
        char* value = nullptr;
        uint64_t length = 0;
        plist_get_data_val(node, &value, &length);
        QByteArray bytes(value ? value : "", qsizetype(length));
        free(value);
        return QVariant(bytes);
    }
    case PLIST_DATE: {
        int32_t sec = 0, usec = 0;
        plist_get_date_val(node, &sec, &usec);
        return QVariant(referenceDate().addMSecs(qint64(sec) * 1000 + usec / 1000));
    }
    case PLIST_ARRAY: {
        QVariantList list;
        const uint32_t count = plist_array_get_size(node);
        for (uint32_t i = 0; i < count; ++i) {
            auto item = fromNode(plist_array_get_item(node, i), depth + 1);
            if (!item)
                return std::nullopt;
            list.append(*item);
        }
        return QVariant(list);
    }
    case PLIST_DICT: {
        QVariantMap map;
        plist_dict_iter iter = nullptr;
        plist_dict_new_iter(node, &iter);
        for (;;) {
            char* key = nullptr;
            plist_t value = nullptr;
            plist_dict_next_item(node, iter, &key, &value);
            if (!key)
                break;
            const QString name = QString::fromUtf8(key);
            free(key);
            auto item = fromNode(value, depth + 1);
            if (!item) {
                free(iter);
                return std::nullopt;
            }
            map.insert(name, *item);
        }
        free(iter);
        return QVariant(map);
    }
    default:
        return std::nullopt;
    }
}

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

// Documents are checked before libplist sees them, without recursion, for two shapes it cannot survive:
// - nesting: it builds and frees its trees recursively, so a document nested a few hundred thousand levels deep (a
//   file of well under a megabyte) overflows the stack inside the library, before `fromNode` could refuse it; one
//   nested deeper than the conversion accepts is refused.
// - NUL characters: the library's copying accessors assert on a string or key that holds one. Strings are read with
//   their length instead, but there is no way to read a key with its length, so a binary document with such a key
//   (UTF-16; a NUL ends an ASCII key when parsed) is refused like any damaged one. XML may not contain a NUL at all
//   (and the library's XML reader loses what follows one): such a document is not XML, and refused.
constexpr int kMaxContainerNesting = kMaxDepth + 1;

quint64 readBigEndian(const uchar* bytes, int count)
{
    quint64 value = 0;
    for (int i = 0; i < count; ++i)
        value = value << 8 | bytes[i];
    return value;
}

// XML: arrays and dictionaries opened and not yet closed, outside comments and character data. Any tag name
// beginning like a container counts, so nothing libplist would nest slips by.
bool xmlNestsTooDeeply(const QByteArray& bytes)
{
    const auto startsAt = [&](qsizetype at, const char* text) {
        return QByteArrayView(bytes).sliced(at).startsWith(QByteArrayView(text));
    };
    int depth = 0;
    for (qsizetype at = bytes.indexOf('<'); at >= 0; at = bytes.indexOf('<', at + 1)) {
        if (startsAt(at, "<!--") || startsAt(at, "<![CDATA[")) {
            const char* end = bytes[at + 2] == '-' ? "-->" : "]]>";
            at = bytes.indexOf(end, at);
            if (at < 0)
                return false; // unterminated: libplist refuses it without nesting anything
            continue;
        }
        if (startsAt(at, "</array") || startsAt(at, "</dict")) {
            depth = std::max(0, depth - 1);
            continue;
        }
        if (!startsAt(at, "<array") && !startsAt(at, "<dict"))
            continue;
        const qsizetype close = bytes.indexOf('>', at);
        if (close > at && bytes[close - 1] == '/')
            continue; // <array/>: opens nothing
        if (++depth > kMaxContainerNesting)
            return true;
    }
    return false;
}

// The most a document of each kind may expand to. A binary document refers to its objects by index, so one object
// may be shared by many containers, and libplist copies it for every reference: a few hundred bytes of nested
// sharing expand to gigabytes. The caps leave room for the largest real files of each kind many times over.
struct Expansion {
    quint64 nodes;
    quint64 bytes;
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

// Binary: the longest chain of arrays, sets and dictionaries from the top object, over the object table, and the
// keys of every dictionary on it; in the same pass, the nodes and the bytes of text and data the whole tree expands
// to, every shared object counted once per reference. A table that cannot be followed is left to libplist, which
// refuses it.
bool binaryIsUnsafe(const QByteArray& bytes, Expansion cap)
{
    constexpr qsizetype headerSize = 8, trailerSize = 32;
    if (bytes.size() < headerSize + trailerSize)
        return false;
    const auto* data = reinterpret_cast<const uchar*>(bytes.constData());
    const uchar* trailer = data + bytes.size() - trailerSize;
    const int offsetSize = trailer[6];
    const int refSize = trailer[7];
    const quint64 objectCount = readBigEndian(trailer + 8, 8);
    const quint64 topObject = readBigEndian(trailer + 16, 8);
    const quint64 tableOffset = readBigEndian(trailer + 24, 8);
    const quint64 limit = quint64(bytes.size() - trailerSize);
    if (offsetSize < 1 || offsetSize > 8 || refSize < 1 || refSize > 8 || objectCount == 0 || topObject >= objectCount
        || tableOffset >= limit || objectCount > (limit - tableOffset) / quint64(offsetSize))
        return false;

    // The type of object `index` (its marker's high half), its element count and where its elements start; nullopt
    // when that cannot be read.
    struct Object {
        int type;
        quint64 count;
        quint64 at;
    };
    const auto object = [&](quint64 index) -> std::optional<Object> {
        const quint64 offset = readBigEndian(data + tableOffset + index * quint64(offsetSize), offsetSize);
        if (offset >= limit)
            return std::nullopt;
        const uchar marker = data[offset];
        quint64 count = marker & 0x0F;
        quint64 at = offset + 1;
        if (count == 0x0F) {
            if (at >= limit || (data[at] >> 4) != 0x1)
                return std::nullopt;
            const int width = 1 << (data[at] & 0x0F);
            if (width > 8 || at + 1 + quint64(width) > limit)
                return std::nullopt;
            count = readBigEndian(data + at + 1, width);
            at += 1 + quint64(width);
        }
        return Object{marker >> 4, count, at};
    };
    // The bytes of text or data that object `index` holds itself, as libplist stores them (UTF-16 text becomes UTF-8,
    // up to three bytes a unit).
    const auto ownBytes = [&](quint64 index) -> quint64 {
        const auto leaf = object(index);
        if (!leaf)
            return 0;
        const quint64 count = std::min(leaf->count, limit);
        switch (leaf->type) {
        case 0x4:
        case 0x5:
        case 0x7: return count;
        case 0x6: return 3 * count;
        default: return 0;
        }
    };
    const auto isUtf16WithNul = [&](quint64 index) {
        const auto string = object(index);
        if (!string || string->type != 0x6 || string->count > (limit - string->at) / 2)
            return false;
        for (quint64 i = 0; i < string->count; ++i) {
            if (data[string->at + 2 * i] == 0 && data[string->at + 2 * i + 1] == 0)
                return true;
        }
        return false;
    };

    // The children of object `index`, or nothing when it is not a container or cannot be read. False when the
    // object is a dictionary with a key libplist cannot hand out.
    const auto children = [&](quint64 index, std::vector<quint64>& out) {
        out.clear();
        const auto container = object(index);
        if (!container || (container->type != 0xA && container->type != 0xC && container->type != 0xD))
            return true;
        const quint64 count = container->count;
        const quint64 refs = container->type == 0xD ? count * 2 : count;
        if (count > limit || refs > (limit - container->at) / quint64(refSize))
            return true;
        for (quint64 i = 0; i < refs; ++i) {
            const quint64 child = readBigEndian(data + container->at + i * quint64(refSize), refSize);
            if (child >= objectCount)
                continue;
            if (container->type == 0xD && i < count && isUtf16WithNul(child))
                return false;
            out.push_back(child);
        }
        return true;
    };

    // Depth-first from the top object with an explicit stack; each object's height (the longest chain from it) and
    // size (the nodes and bytes of its expanded tree) are worked out once, so shared objects cost nothing extra to
    // check. A reference back into the current chain is a cycle: refused. Every object reached is part of the top
    // object's tree, so one over the cap already makes the document too large.
    enum : quint8 { unseen, open, done };
    std::vector<quint8> state(objectCount, unseen);
    std::vector<int> height(objectCount, 0);
    std::vector<Expansion> size(objectCount, Expansion{0, 0});
    struct Frame {
        quint64 object;
        std::vector<quint64> children;
        std::size_t next = 0;
    };
    std::vector<Frame> stack;
    stack.push_back({topObject, {}});
    if (!children(topObject, stack.back().children))
        return true;
    state[topObject] = open;
    while (!stack.empty()) {
        Frame& frame = stack.back();
        if (frame.next < frame.children.size()) {
            const quint64 child = frame.children[frame.next++];
            if (state[child] == open)
                return true;
            if (state[child] == done && stack.size() + std::size_t(height[child]) > std::size_t(kMaxContainerNesting))
                return true;
            if (state[child] == unseen) {
                if (stack.size() >= std::size_t(kMaxContainerNesting))
                    return true;
                state[child] = open;
                stack.push_back({child, {}});
                if (!children(child, stack.back().children))
                    return true;
            }
            continue;
        }
        int tallest = 0;
        Expansion total{1, ownBytes(frame.object)};
        for (const quint64 child : frame.children) {
            tallest = std::max(tallest, height[child]);
            total.nodes += size[child].nodes;
            total.bytes += size[child].bytes;
        }
        height[frame.object] = tallest + 1;
        size[frame.object] = total;
        state[frame.object] = done;
        if (height[frame.object] > kMaxContainerNesting || total.nodes > cap.nodes || total.bytes > cap.bytes)
            return true;
        stack.pop_back();
    }
    return false;
}

// XML names every value it holds, so what it expands to is bounded by the file's own size.
bool isUnsafe(const QByteArray& bytes, Kind kind)
{
    if (bytes.startsWith("bplist"))
        return binaryIsUnsafe(bytes, expansionCap(kind));
    return bytes.contains('\0') || xmlNestsTooDeeply(bytes);
}

} // namespace

std::optional<QVariant> parse(const QByteArray& bytes, Kind kind)
{
    if (bytes.isEmpty() || bytes.size() > std::numeric_limits<uint32_t>::max() || isUnsafe(bytes, kind))
        return std::nullopt;
    plist_t root = nullptr;
    plist_from_memory(bytes.constData(), uint32_t(bytes.size()), &root);
    PlistPtr owner(root);
    return fromNode(root, 0);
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
