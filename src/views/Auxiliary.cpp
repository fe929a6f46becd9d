/*
 * Turns hexadecimal colour text into colours, builds a light or dark palette when the desktop
 * prefers the look the platform's palette lacks, keeps the application's palette in step with that
 * preference, and provides small drawing and text helpers: a caution sign, plain tooltips, easing
 * curves, the application's icon, fonts, and text cut to a number of lines. scanHexNumber feeds
 * fromHexAlpha, paletteForAppearance is applied by followDesktopAppearance, and truncatedLines
 * serves both line-cutting functions.
 */
#include "views/Auxiliary.h"

#include "platform/ui/ApplicationIcons.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QTextDocument>
#include <QTextLayout>

#include <limits>

namespace quill {

namespace {

// The value 0 to 15 of an ASCII hexadecimal digit in either case; -1 for any other character,
// which ends a scan.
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
        // Above max >> 4, shifting by four would lose high bits: the 17th significant digit sets
        // the flag. The scan still reads the remaining digits, and the result saturates to all
        // ones.
        if (value > (std::numeric_limits<quint64>::max() >> 4))
            overflow = true;
        value = (value << 4) | quint64(digit);
    }
    return overflow ? std::numeric_limits<quint64>::max() : value;
}

} // namespace

QColor fromHexAlpha(QStringView text, qreal alpha)
{
    // Only the low 32 bits are kept, and of those only bits 0 to 23 are read. "2C2E2F" scans to
    // 0x2C2E2F, giving red 44, green 46 and blue 47 out of 255. A saturated scan gives white.
    const quint32 rgb = quint32(scanHexNumber(text) & 0xFFFFFFFFu);
    return QColor::fromRgbF(float(((rgb >> 16) & 0xFF) / 255.0), float(((rgb >> 8) & 0xFF) / 255.0),
                            float((rgb & 0xFF) / 255.0), float(alpha));
}

QColor fromHex(QStringView text) { return fromHexAlpha(text, 1.0); }

// Lightness runs from 0 to 255, so 128 splits the range at mid grey.
bool isDarkAppearance(const QPalette& palette) { return palette.color(QPalette::Active, QPalette::Window).lightness() < 128; }

bool isDarkAppearance() { return isDarkAppearance(QGuiApplication::palette()); }

QPalette paletteForAppearance(const QPalette& platform, std::optional<bool> prefersDark)
{
    // With no preference, or one that matches the platform's look, the platform palette is
    // returned whole, with every group and role unchanged.
    if (!prefersDark || *prefersDark == isDarkAppearance(platform))
        return platform;
    // Per look, the colour of each role; the accent (highlight) stays the platform's.
    struct Role {
        QPalette::ColorRole role;
        QRgb dark, light;
    };
    static constexpr Role roles[] = {
        {QPalette::Window, 0x323436, 0xEFEFEF},        {QPalette::WindowText, 0xECECEC, 0x1E1E1E},
        {QPalette::Base, 0x232526, 0xFFFFFF},          {QPalette::AlternateBase, 0x2C2E30, 0xF7F7F7},
        {QPalette::Text, 0xECECEC, 0x1E1E1E},          {QPalette::Button, 0x3A3C3E, 0xEFEFEF},
        {QPalette::ButtonText, 0xECECEC, 0x1E1E1E},    {QPalette::ToolTipBase, 0x323436, 0xEFEFEF},
        {QPalette::ToolTipText, 0xECECEC, 0x1E1E1E},   {QPalette::Light, 0x4A4C4E, 0xFFFFFF},
        {QPalette::Midlight, 0x404244, 0xCACACA},      {QPalette::Mid, 0x2A2C2E, 0xB8B8B8},
        {QPalette::Dark, 0x1E2021, 0x9F9F9F},          {QPalette::Shadow, 0x000000, 0x767676},
        {QPalette::PlaceholderText, 0x8A8C8E, 0x808080}, {QPalette::Link, 0x5AA0FF, 0x0A64D6},
    };
    const QRgb disabledText = *prefersDark ? 0x7A7C7E : 0xA0A0A0;
    // setColor without a group sets all three groups. The disabled text colours below must
    // therefore come after this loop, or they would be overwritten.
    QPalette palette;
    for (const Role& role : roles)
        palette.setColor(role.role, QColor(*prefersDark ? role.dark : role.light));
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, QColor(disabledText));
    // The highlight is copied group by group, so the accent in each group is exactly the
    // platform's.
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setColor(group, QPalette::Highlight, platform.color(group, QPalette::Highlight));
        palette.setColor(group, QPalette::HighlightedText, platform.color(group, QPalette::HighlightedText));
    }
    return palette;
}

void followDesktopAppearance(ColorSchemePreference& desktop)
{
    // The platform palette is captured once. Re-reading QGuiApplication::palette() later would
    // return a palette this function already replaced, so a change back would compare against the
    // wrong look.
    const auto apply = [platform = QGuiApplication::palette(), &desktop] {
        QGuiApplication::setPalette(paletteForAppearance(platform, desktop.prefersDark()));
    };
    apply();
    // qGuiApp is the connection's context, so the connection ends when either the application or
    // `desktop` is destroyed.
    QObject::connect(&desktop, &ColorSchemePreference::changed, qGuiApp, apply);
}

void drawCautionSign(QPainter* painter, QPointF origin, qreal side)
{
    const QColor caution(255, 196, 0);
    // The triangle is 0.88 of `side` tall and centred vertically. For a side of 20, the height is
    // 17.6 and the apex sits 1.2 below the origin.
    const qreal height = side * 0.88;
    const QPointF top(origin.x() + side / 2, origin.y() + (side - height) / 2);
    QPainterPath triangle;
    triangle.moveTo(top);
    triangle.lineTo(origin.x() + side, top.y() + height);
    triangle.lineTo(origin.x(), top.y() + height);
    triangle.closeSubpath();
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // Stroking the filled triangle with a round-joined pen is what rounds its corners.
    painter->setPen(QPen(caution, 2.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter->setBrush(caution);
    painter->drawPath(triangle);
    const QColor mark(40, 30, 0);
    // The mark's stroke is 0.11 of `side`. The bar runs from 36% to 66% of the triangle's height,
    // and the dot sits at 84%.
    painter->setPen(QPen(mark, side * 0.11, Qt::SolidLine, Qt::RoundCap));
    const qreal x = top.x();
    painter->drawLine(QPointF(x, top.y() + height * 0.36), QPointF(x, top.y() + height * 0.66));
    painter->drawPoint(QPointF(x, top.y() + height * 0.84));
    painter->restore();
}

QString plainToolTip(const QString& text)
{
    // WhiteSpacePre keeps the text's spaces and line breaks as written once it is escaped.
    return Qt::mightBeRichText(text) ? Qt::convertFromPlainText(text, Qt::WhiteSpacePre) : text;
}

QEasingCurve cubicBezierEasing(QPointF c1, QPointF c2)
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    // The curve's start at (0, 0) is implied; this one segment ends at (1, 1).
    curve.addCubicBezierSegment(c1, c2, QPointF(1, 1));
    return curve;
}

QImage applicationIconImage(int pixels) { return ApplicationIcons::mainBundleIcon(pixels); }

QIcon applicationIcon()
{
    QIcon icon;
    // Each file is registered at its own size, so QIcon can choose the closest one for each use.
    for (const auto& [side, path] : ApplicationIcons::mainBundleIconFiles())
        icon.addFile(path, QSize(side, side));
    return icon;
}

QFont pixelFont(int pixels, QFont::Weight weight)
{
    QFont font = QGuiApplication::font();
    font.setPixelSize(pixels);
    font.setWeight(weight);
    return font;
}

namespace {

// `text` in at most `maxLines` lines of `width`, the last one cut with an ellipsis where `elide` says.
QStringList truncatedLines(const QString& text, const QFont& font, int width, int maxLines, Qt::TextElideMode elide,
                           QTextOption::WrapMode wrap)
{
    QStringList lines;
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(wrap);
    layout.setTextOption(option);
    layout.beginLayout();
    for (int index = 0; index < maxLines; ++index) {
        QTextLine line = layout.createLine();
        // An invalid line means the text has run out before `maxLines` was reached.
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        if (index == maxLines - 1) {
            // The last allowed line is not wrapped. It takes all the remaining text, simplified to
            // a single line, and elides it to `width`.
            lines << QFontMetrics(font).elidedText(text.mid(line.textStart()).simplified(), elide, width);
            break;
        }
        // Trimming removes the white space left at the line break.
        lines << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return lines;
}

} // namespace

QStringList tailTruncatedLines(const QString& text, const QFont& font, int width, int maxLines)
{
    return truncatedLines(text, font, width, maxLines, Qt::ElideRight, QTextOption::WordWrap);
}

QStringList endKeepingLines(const QString& text, const QFont& font, int width, int maxLines)
{
    // A word longer than the width (a file path) breaks where the line ends, so the first lines fill up and the
    // cut falls in the middle of that word.
    return truncatedLines(text, font, width, maxLines, Qt::ElideLeft, QTextOption::WrapAtWordBoundaryOrAnywhere);
}

} // namespace quill
