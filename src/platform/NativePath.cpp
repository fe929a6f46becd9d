/*
 * Converts file names between raw bytes and QString without losing bytes that are not valid UTF-8.
 * decode maps each byte outside a well-formed sequence to one code unit from U+DC80 to U+DCFF, and
 * encode turns those units back into the same byte, so decoding and re-encoding give back the
 * original bytes. The other functions pass paths through systemPath to POSIX calls and decode the
 * names those calls return. forDisplay swaps the kept units for the replacement character.
 */
#include "platform/NativePath.h"

#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quill::NativePath {

namespace {

// A byte b from 0x80 to 0xFF is held as the code unit 0xDC00 + b. For example, 0xFF becomes
// U+DCFF.
constexpr char16_t firstKeptByte = 0xDC80;
constexpr char16_t lastKeptByte = 0xDCFF;

bool isContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// The length of the well-formed UTF-8 sequence at `at` (overlong forms, surrogates and values past U+10FFFF are
// not well formed), or 0.
int sequenceLength(const unsigned char* at, qsizetype left)
{
    const unsigned char lead = at[0];
    if (lead < 0x80)
        return 1;
    int length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    // The narrowed second-byte ranges exclude overlong forms (after 0xE0 and 0xF0), surrogates
    // (after 0xED) and values past U+10FFFF (after 0xF4). Leads 0x80 to 0xC1 and above 0xF4 are
    // never valid.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0)
            low = 0xA0;
        else if (lead == 0xED)
            high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the data counts as malformed, so each of its bytes is kept
    // on its own.
    if (left < length || at[1] < low || at[1] > high)
        return 0;
    for (int i = 2; i < length; ++i) {
        if (!isContinuation(at[i]))
            return 0;
    }
    return length;
}

} // namespace

QByteArray encode(const QString& path)
{
    // Runs of ordinary characters are converted whole; a kept byte between them is written as itself.
    QByteArray bytes;
    bytes.reserve(path.size());
    const QStringView text(path);
    qsizetype start = 0; // of the run not yet written
    for (qsizetype at = 0; at < text.size(); ++at) {
        const char16_t c = text[at].unicode();
        if (c >= firstKeptByte && c <= lastKeptByte) {
            // Converts the ordinary text before the kept unit, then writes the byte itself.
            bytes += text.sliced(start, at - start).toUtf8();
            bytes += char(c - 0xDC00);
            start = at + 1;
        }
    }
    bytes += text.sliced(start).toUtf8();
    return bytes;
}

std::optional<QByteArray> systemPath(const QString& path)
{
    // C path calls stop at a NUL, so a name containing one is refused rather than silently
    // shortened.
    if (path.contains(QChar(0)))
        return std::nullopt;
    return encode(path);
}

QString decode(const QByteArray& bytes)
{
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype size = bytes.size();
    QString text;
    text.reserve(size);
    qsizetype start = 0; // of the well-formed run not yet appended
    qsizetype at = 0;
    // Well-formed runs are only measured here. Each malformed byte flushes the run before it and
    // then adds its own code unit. For example, the bytes a, 0xFF, b become a, U+DCFF, b.
    while (at < size) {
        const int length = sequenceLength(data + at, size - at);
        if (length > 0) {
            at += length;
            continue;
        }
        text += QString::fromUtf8(bytes.constData() + start, at - start);
        text += QChar(char16_t(0xDC00 + data[at]));
        start = ++at;
    }
    text += QString::fromUtf8(bytes.constData() + start, size - start);
    return text;
}

QString forDisplay(const QString& path)
{
    QString shown = path;
    for (QChar& c : shown) {
        if (c.unicode() >= firstKeptByte && c.unicode() <= lastKeptByte)
            c = QChar::ReplacementCharacter;
    }
    return shown;
}

QUrl fileUrl(const QString& absolutePath)
{
    // Percent-encodes the raw bytes, keeping slash and the listed path characters, so kept bytes
    // reach the URL as their original values.
    return QUrl::fromEncoded("file://" + encode(absolutePath).toPercentEncoding("/!$&'()*+,;=:@"), QUrl::StrictMode);
}

Kind kindOf(const QString& path, Links links)
{
    const auto bytes = systemPath(path);
    struct stat info {};
    // Any failure, including a refused name, reports missing. Links are seen as links only when
    // they are not followed.
    if (!bytes || (links == Links::follow ? ::stat(bytes->constData(), &info) : ::lstat(bytes->constData(), &info)) != 0)
        return Kind::missing;
    if (S_ISREG(info.st_mode))
        return Kind::file;
    if (S_ISDIR(info.st_mode))
        return Kind::directory;
    return S_ISLNK(info.st_mode) ? Kind::link : Kind::other;
}

bool isExecutable(const QString& path)
{
    const auto bytes = systemPath(path);
    return bytes && ::access(bytes->constData(), X_OK) == 0;
}

std::optional<QString> canonical(const QString& path)
{
    const auto bytes = systemPath(path);
    char resolved[PATH_MAX];
    // Resolves into a buffer of PATH_MAX bytes and decodes the result the same way as other system
    // names.
    if (!bytes || !::realpath(bytes->constData(), resolved))
        return std::nullopt;
    return decode(QByteArray(resolved));
}

QStringList entries(const QString& folder)
{
    QStringList names;
    const auto bytes = systemPath(folder);
    DIR* dir = bytes ? ::opendir(bytes->constData()) : nullptr;
    // A folder that cannot be opened gives an empty list, the same as an empty folder.
    if (!dir)
        return names;
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..")
            names << decode(name);
    }
    ::closedir(dir);
    return names;
}

} // namespace quill::NativePath
