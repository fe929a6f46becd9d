/*
 * Builds the promotional banner that can appear inside the delete confirmation: a fixed 440×82
 * widget that paints a logo, a badge, a title and a subtitle, with a View button and a close
 * button. makeDeleteConfirmBanner creates it only when the bundle's info dictionary holds a valid
 * https store URL and the user has not dismissed the banner before. Clicking the banner or View
 * opens the URL and then calls onOpen. The close button calls onDismiss once, records nothing
 * itself, and fades the banner out in steps on the main queue before hiding it. The layout
 * rectangles are constants derived from the 440-wide banner and the 48-point logo box.
 */
#include "launcher/DeleteConfirmBanner.h"

#include "model/LocalizedStrings.h"
#include "platform/Bundle.h"
#include "platform/Dispatch.h"
#include "platform/UserDefaults.h"
#include "platform/ui/Workspace.h"
#include "views/Auxiliary.h"

#include <QGraphicsOpacityEffect>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>

namespace quill {

namespace {

constexpr QSize bannerSize(440, 82);
// The tinted square behind the logo, 12 from the left and 10 from the top. Its vertical centre,
// 34, is the line that the button, text and badge are placed around.
constexpr QRect logoBox(12, 10, 48, 48);
// The largest side of the logo image inside the 48-point box.
constexpr int logoSide = 34;
// x = 440 − 28 − 86 = 326, so the button ends 28 before the right edge. y = 34 − 15 = 19, so the
// 30-tall button is centred on the logo box's middle at 34.
constexpr QRect viewButtonFrame(440 - 28 - 86, 10 + 24 - 15, 86, 30);
// x = 440 − 7 − 20 = 413: a 20-point square inset 7 from the top-right corner.
constexpr QRect closeButtonFrame(440 - 7 - 20, 7, 20, 20);
// 72: text starts 12 after the logo box, which spans 12 to 60.
constexpr int textLeft = 12 + 48 + 12;
// 312: text stops 14 before the View button at 326, leaving 240 points of width.
constexpr int textRight = 440 - 28 - 86 - 14;
// The close fade applies the opacities 7/8, 6/8, … down to 0, one per scheduled step.
constexpr int fadeSteps = 8;

// The colour is taken by value, so the palette colour passed in is left unchanged.
QColor withAlpha(QColor color, double alpha)
{
    color.setAlphaF(float(alpha));
    return color;
}

QImage bannerLogo()
{
    // If the resource is missing, asset is empty and no file read is tried.
    const QString asset = Bundle::main().pathForResource(QStringLiteral("brisk-logo"), QStringLiteral("png"));
    QImage logo = asset.isEmpty() ? QImage() : QImage(asset);
    // The fallback is the application icon at 68 pixels. paintEvent scales it down to fit 34.
    return logo.isNull() ? applicationIconImage(logoSide * 2) : logo;
}

// The circled x of the close button, in the tertiary text colour.
class CloseButton final : public QPushButton {
public:
    using QPushButton::QPushButton;

protected:
    // The button's own frame and label are not drawn. Only the circle and the cross show.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // In the 20-point button, the circle is 16 wide. arm = 3.2, so each stroke of the cross
        // spans about 6.4 points.
        const QRectF circle = QRectF(rect()).adjusted(2, 2, -2, -2);
        painter.setPen(Qt::NoPen);
        painter.setBrush(withAlpha(palette().color(QPalette::WindowText), 0.25));
        painter.drawEllipse(circle);
        // The cross uses the window background colour, so it looks cut out of the 25% text-colour
        // disc.
        painter.setPen(QPen(palette().color(QPalette::Window), 1.6, Qt::SolidLine, Qt::RoundCap));
        const QPointF centre = circle.center();
        const qreal arm = circle.width() * 0.2;
        painter.drawLine(centre + QPointF(-arm, -arm), centre + QPointF(arm, arm));
        painter.drawLine(centre + QPointF(-arm, arm), centre + QPointF(arm, -arm));
    }
};

} // namespace

// Returns none unless the value is a string that parses strictly as an https URL with a host.
// Without it, makeDeleteConfirmBanner returns no banner.
std::optional<QUrl> deleteConfirmBannerStoreURL(const QVariantMap& infoDictionary)
{
    const QVariant value = infoDictionary.value(QStringLiteral("DeleteConfirmBannerStoreURL"));
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    const QUrl url(value.toString(), QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty())
        return std::nullopt;
    return url;
}

const std::optional<QUrl>& deleteConfirmBannerStoreURL()
{
    // Read once per process on first use. Later changes to the info dictionary are not seen.
    static const std::optional<QUrl> url = deleteConfirmBannerStoreURL(Bundle::main().infoDictionary());
    return url;
}

DeleteConfirmAppStoreBannerView::DeleteConfirmAppStoreBannerView(QUrl url, std::function<void()> open,
                                                                 std::function<void()> dismiss)
    : appStoreURL(std::move(url)), onOpen(std::move(open)), onDismiss(std::move(dismiss)), m_logo(bannerLogo())
{
    setFixedSize(bannerSize);
    // Hidden, the banner keeps its place, so the alert does not jump.
    QSizePolicy policy = sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    setSizePolicy(policy);
    // The whole banner acts as a link: a left click released inside it opens the store through
    // mouseReleaseEvent.
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(LocalizedStrings::uninstallPromotion());
    setAccessibleDescription(LocalizedStrings::getBriskOnAppStore());

    m_viewButton = new QPushButton(LocalizedStrings::view(), this);
    m_viewButton->setGeometry(viewButtonFrame);
    m_viewButton->setFont(pixelFont(12, QFont::Medium));
    // Return belongs to the alert's own default button.
    m_viewButton->setAutoDefault(false);
    connect(m_viewButton, &QPushButton::clicked, this, &DeleteConfirmAppStoreBannerView::openAppStoreAction);

    m_closeButton = new CloseButton(this);
    m_closeButton->setGeometry(closeButtonFrame);
    // Like View, the close button must not take Return from the alert's default button.
    m_closeButton->setAutoDefault(false);
    m_closeButton->setToolTip(LocalizedStrings::doNotShowBannerAgain());
    m_closeButton->setAccessibleName(LocalizedStrings::doNotShowBannerAgain());
    connect(m_closeButton, &QPushButton::clicked, this, &DeleteConfirmAppStoreBannerView::dismissBanner);
}

void DeleteConfirmAppStoreBannerView::openAppStoreAction()
{
    // The URL opens before onOpen runs. In AppDeletion, onOpen ends the confirmation as Cancel,
    // which may take the banner away.
    Workspace::shared().openUrl(appStoreURL);
    if (onOpen)
        onOpen();
}

void DeleteConfirmAppStoreBannerView::dismissBanner()
{
    // Repeated clicks neither call onDismiss again nor start a second fade.
    if (m_dismissed)
        return;
    m_dismissed = true;
    if (onDismiss)
        onDismiss();
    // The new opacity effect replaces any graphics effect already set on the banner.
    auto* effect = new QGraphicsOpacityEffect(this);
    setGraphicsEffect(effect);
    // The banner may be destroyed with its alert before the timers fire. The weak pointer turns
    // those late steps into no-ops.
    const QPointer<DeleteConfirmAppStoreBannerView> weak(this);
    for (int step = 1; step <= fadeSteps; ++step) {
        const double progress = double(step) / fadeSteps;
        // Step k runs at fadeDuration × k/8 and sets opacity 1 − k/8. The eighth step, at progress
        // 1, also hides the banner, which keeps its space in the alert.
        DispatchQueue::main().asyncAfter(fadeDuration * progress, [weak, progress] {
            if (!weak)
                return;
            // If the effect is no longer an opacity effect, the step changes no opacity but still
            // hides the banner at the end.
            if (auto* fade = qobject_cast<QGraphicsOpacityEffect*>(weak->graphicsEffect()))
                fade->setOpacity(1.0 - progress);
            if (progress >= 1.0)
                weak->hide();
        });
    }
}

void DeleteConfirmAppStoreBannerView::mousePressEvent(QMouseEvent* event)
{
    // Taking the press is what brings the release here.
    event->accept();
}

void DeleteConfirmAppStoreBannerView::mouseReleaseEvent(QMouseEvent* event)
{
    // A release outside the banner, after dragging away, opens nothing. Presses on the child
    // buttons go to the buttons, not here.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        openAppStoreAction();
}

void DeleteConfirmAppStoreBannerView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette colors = palette();
    const QColor accent = colors.color(QPalette::Highlight);
    const QColor separator = colors.color(QPalette::Mid);
    const QColor text = colors.color(QPalette::WindowText);

    painter.setPen(QPen(withAlpha(separator, 0.55), 1));
    painter.setBrush(withAlpha(accent, 0.1));
    // The half-point inset puts the 1-point border on pixel centres, so the rounded outline is not
    // cut at the widget's edges.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);

    painter.setPen(Qt::NoPen);
    painter.setBrush(withAlpha(accent, 0.16));
    painter.drawRoundedRect(logoBox, 7, 7);
    if (!m_logo.isNull()) {
        // The logo keeps its aspect ratio and is centred in the box. For example, a 68×68 icon is
        // drawn at 34×34.
        const QSize fitted = m_logo.size().scaled(logoSide, logoSide, Qt::KeepAspectRatio);
        QRect target(QPoint(), fitted);
        target.moveCenter(logoBox.center());
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, m_logo);
    }

    // The badge, centred 5 pt under the logo box.
    const QFont badgeFont = pixelFont(5, QFont::Medium);
    // At least 22 wide, otherwise the label width plus 3 points of padding on each side.
    const int badgeWidth = std::max(22, QFontMetrics(badgeFont).horizontalAdvance(LocalizedStrings::promotion()) + 6);
    // QRect::center rounds down: the logo box spans 12…59, so center().x() is 35, and +1 gives the
    // true centre, 36. bottom() is 57, so the badge starts at 63 and, 8 tall, ends at 71 inside
    // the 82-tall banner.
    const QRect badge(logoBox.center().x() + 1 - badgeWidth / 2, logoBox.bottom() + 1 + 5, badgeWidth, 8);
    painter.setBrush(withAlpha(separator, 0.24));
    painter.drawRoundedRect(badge, 2, 2);
    painter.setFont(badgeFont);
    painter.setPen(withAlpha(text, 0.5));
    painter.drawText(badge, Qt::AlignCenter, LocalizedStrings::promotion());

    // Title (one line) and subtitle (at most two), 3 pt apart, centred on the logo box.
    const QFont titleFont = pixelFont(13, QFont::DemiBold);
    const QFont subtitleFont = pixelFont(12, QFont::Normal);
    const int width = textRight - textLeft;
    const QString title = QFontMetrics(titleFont).elidedText(LocalizedStrings::uninstallPromotion(), Qt::ElideRight, width);
    // The subtitle is wrapped to at most two lines of the 240-point text width. The title is
    // elided to one line.
    const QStringList subtitle = tailTruncatedLines(LocalizedStrings::getBriskOnAppStore(), subtitleFont, width, 2);
    const int titleHeight = QFontMetrics(titleFont).height();
    const int lineHeight = QFontMetrics(subtitleFont).height();
    const int stackHeight = titleHeight + 3 + lineHeight * int(subtitle.size());
    // The stack is centred on 34 but never starts above 12. For example, a 16-tall title with two
    // 15-tall lines is 49 tall, and 34 − 24 = 10 is raised to 12.
    int y = std::max(12, logoBox.center().y() + 1 - stackHeight / 2);
    painter.setFont(titleFont);
    painter.setPen(text);
    painter.drawText(QRect(textLeft, y, width, titleHeight), Qt::AlignLeft | Qt::AlignVCenter, title);
    y += titleHeight + 3;
    painter.setFont(subtitleFont);
    painter.setPen(withAlpha(text, 0.5));
    for (const QString& line : subtitle) {
        painter.drawText(QRect(textLeft, y, width, lineHeight), Qt::AlignLeft | Qt::AlignVCenter, line);
        y += lineHeight;
    }
}

DeleteConfirmAppStoreBannerView* makeDeleteConfirmBanner(UserDefaults& defaults, std::function<void()> onOpen,
                                                         std::function<void()> onDismiss)
{
    const std::optional<QUrl>& storeURL = deleteConfirmBannerStoreURL();
    // No banner once the user has dismissed it, or when no valid store URL is configured. The
    // caller then gets null.
    if (defaults.boolForKey(deleteConfirmBannerDismissedKey) || !storeURL)
        return nullptr;
    // The widget has no parent, so whoever takes it, such as the alert's accessory view, must own
    // it.
    return new DeleteConfirmAppStoreBannerView(*storeURL, std::move(onOpen), std::move(onDismiss));
}

void markDeleteConfirmBannerDismissed(UserDefaults& defaults)
{
    // Stored in the user defaults, so later confirmations show no banner, not just the current
    // one.
    defaults.setBool(deleteConfirmBannerDismissedKey, true);
}

} // namespace quill
