/*
 * Builds icon test data: a drawn icon image, one-colour PNG bytes, hand-made PNG chunks and .icns
 * containers, with every length written big-endian. icnsFile encodes each side as PNG through
 * pngFile and hands the typed elements to icnsContainer; largePng assembles its chunks itself so
 * that a huge picture compresses to a few kilobytes.
 */
#include "IcnsFixture.h"

#include <QBuffer>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QtEndian>

#include <algorithm>

namespace quill::test {

QImage iconImage(int side, const QColor& color)
{
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(color);
    p.setPen(Qt::NoPen);
    const qreal margin = side * 0.08;
    // Margin and corner radius scale with the side: at 192 pixels the margin is 15.36 and the
    // radius 36.
    p.drawRoundedRect(QRectF(margin, margin, side - 2 * margin, side - 2 * margin), side * 0.1875, side * 0.1875);
    return image;
}


QByteArray pngFile(int side, const QColor& color)
{
    QImage image(side, side, QImage::Format_ARGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

namespace {

QByteArray bigEndian(quint32 value)
{
    QByteArray bytes(4, '\0');
    qToBigEndian(value, bytes.data());
    return bytes;
}

} // namespace

QByteArray icnsFile(const QList<std::pair<int, QColor>>& representations)
{
    // The element types that hold PNG data, by side.
    static const QHash<int, QByteArray> types{{16, "icp4"},  {32, "icp5"},  {64, "icp6"},  {128, "ic07"},
                                              {256, "ic08"}, {512, "ic09"}, {1024, "ic10"}};
    QList<std::pair<QByteArray, QByteArray>> elements;
    for (const auto& [side, color] : representations)
        elements.append({types.value(side), pngFile(side, color)});
    return icnsContainer(elements);
}

QByteArray largePng(const QSize& size)
{
    const auto chunk = [](const QByteArray& type, const QByteArray& data) {
        const QByteArray body = type + data;
        quint32 crc = 0xFFFFFFFF;
        // CRC-32 over the chunk type and data, as PNG requires; the length field is left out of
        // it.
        for (const char byte : body) {
            crc ^= uchar(byte);
            for (int bit = 0; bit < 8; ++bit)
                crc = crc & 1 ? (crc >> 1) ^ 0xEDB88320 : crc >> 1;
        }
        return bigEndian(quint32(data.size())) + body + bigEndian(~crc);
    };
    // One bit a pixel, grey; every row filtered with "none" and black.
    const QByteArray header = bigEndian(quint32(size.width())) + bigEndian(quint32(size.height())) +
                              QByteArray("\x01\x00\x00\x00\x00", 5);
    // Each row is one filter byte plus the pixels packed eight to a byte: a width of 5000 gives 1
    // + 625 = 626 bytes a row, all zero.
    const QByteArray rows(qsizetype(size.height()) * (1 + (size.width() + 7) / 8), '\0');
    // qCompress gives a zlib stream behind a 4-byte length.
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + chunk("IDAT", qCompress(rows, 9).mid(4)) +
           chunk("IEND", {});
}

QByteArray icnsContainer(const QList<std::pair<QByteArray, QByteArray>>& elements)
{
    QByteArray body;
    for (const auto& [type, data] : elements)
        body += type + bigEndian(quint32(data.size() + 8)) + data;
    // The file length also counts the 8-byte "icns" header, so one 100-byte element makes 116.
    return QByteArray("icns") + bigEndian(quint32(body.size() + 8)) + body;
}

QByteArray icnsRlePicture(int side, const QColor& color)
{
    // Each channel in turn, as runs of up to 130 equal bytes: a control byte 0x80 + length - 3, then the byte.
    QByteArray data;
    for (const int value : {color.red(), color.green(), color.blue()}) {
        // A 16-pixel side gives 256 bytes a channel: runs of 130 and 126, control bytes 0xFF and
        // 0xFB, so 4 bytes a channel.
        for (int left = side * side; left > 0;) {
            const int run = std::min(left, 130);
            data += char(0x80 + run - 3);
            data += char(value);
            left -= run;
        }
    }
    return data;
}

} // namespace quill::test
