#include "IcnsFixture.h"

#include <QBuffer>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QtEndian>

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
    QByteArray body;
    for (const auto& [side, color] : representations) {
        const QByteArray data = pngFile(side, color);
        body += types.value(side) + bigEndian(quint32(data.size() + 8)) + data;
    }
    return QByteArray("icns") + bigEndian(quint32(body.size() + 8)) + body;
}

} // namespace quill::test
