#include "views/Auxiliary.h"

#include "platform/ui/Workspace.h"

#include <QGuiApplication>
#include <QIcon>
#include <QTextDocument>

#include <limits>

namespace quill {

namespace {

int hexDigitValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

// The number a hexadecimal scanner reads at the start of the text (0 when there is none).
quint64 scanHexNumber(QStringView text)
{
    qsizetype i = 0;
    while (i < text.size() && text[i].isSpace())
        ++i;
    // The prefix only counts when a digit follows it; otherwise the scan reads the lone "0".
    if (i + 2 < text.size() && text[i] == u'0' && (text[i + 1] == u'x' || text[i + 1] == u'X')
        && hexDigitValue(text[i + 2]) >= 0)
        i += 2;
    quint64 value = 0;
    bool overflow = false;
    for (; i < text.size(); ++i) {
        const int digit = hexDigitValue(text[i]);
        if (digit < 0)
            break;
        if (value > (std::numeric_limits<quint64>::max() >> 4))
            overflow = true;
        value = (value << 4) | quint64(digit);
    }
    return overflow ? std::numeric_limits<quint64>::max() : value;
}

} // namespace

QColor fromHexAlpha(QStringView text, qreal alpha)
{
    const quint32 rgb = quint32(scanHexNumber(text) & 0xFFFFFFFFu);
    return QColor::fromRgbF(float(((rgb >> 16) & 0xFF) / 255.0), float(((rgb >> 8) & 0xFF) / 255.0),
                            float((rgb & 0xFF) / 255.0), float(alpha));
}

QColor fromHex(QStringView text) { return fromHexAlpha(text, 1.0); }

bool isDarkAppearance(const QPalette& palette) { return palette.color(QPalette::Active, QPalette::Window).lightness() < 128; }

bool isDarkAppearance(const ColorSchemePreference& desktop, const QPalette& palette)
{
    return desktop.prefersDark().value_or(isDarkAppearance(palette));
}

bool isDarkAppearance() { return isDarkAppearance(ColorSchemePreference::shared(), QGuiApplication::palette()); }

QString plainToolTip(const QString& text)
{
    return Qt::mightBeRichText(text) ? Qt::convertFromPlainText(text, Qt::WhiteSpacePre) : text;
}

QEasingCurve cubicBezierEasing(QPointF c1, QPointF c2)
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(c1, c2, QPointF(1, 1));
    return curve;
}

QImage applicationIconImage(int pixels)
{
    const QImage icon = QGuiApplication::windowIcon().pixmap(pixels).toImage();
    return icon.isNull() ? Workspace::shared().genericApplicationIcon() : icon;
}

} // namespace quill
