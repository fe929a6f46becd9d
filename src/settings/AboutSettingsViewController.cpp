#include "settings/AboutSettingsViewController.h"

#include "model/LocalizedStrings.h"
#include "platform/Dispatch.h"
#include "platform/ui/Alert.h"
#include "views/Auxiliary.h"

#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QPointer>
#include <QPropertyAnimation>
#include <QVBoxLayout>

#include <cmath>

namespace quill {

namespace {

constexpr int iconSide = 128;

QString textOr(const QVariantMap& info, const QString& key, const QString& fallback)
{
    const QVariant value = info.value(key);
    return value.typeId() == QMetaType::QString ? value.toString() : fallback;
}

// The application's icon, drawn at a scale about its bottom-left corner.
class IconBox final : public QWidget {
    Q_OBJECT
    Q_PROPERTY(qreal scale READ scale WRITE setScale)

public:
    IconBox() { setFixedSize(iconSide, iconSide); }
    qreal scale() const { return m_scale; }
    void setScale(qreal scale)
    {
        m_scale = scale;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // Taken at the display's scale, again when the window moves to a screen of another.
        const int pixels = int(std::ceil(iconSide * devicePixelRatioF()));
        if (pixels != m_iconPixels) {
            m_icon = applicationIconImage(pixels);
            m_iconPixels = pixels;
        }
        if (m_icon.isNull())
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.translate(0, height());
        painter.scale(m_scale, m_scale);
        painter.translate(0, -height());
        const QSizeF fitted = QSizeF(m_icon.size()).scaled(QSizeF(size()), Qt::KeepAspectRatio);
        QRectF target(QPointF(), fitted);
        target.moveCenter(QRectF(rect()).center());
        painter.drawImage(target, m_icon);
    }

private:
    QImage m_icon;
    int m_iconPixels = 0;
    qreal m_scale = 1;
};

} // namespace

AboutSettingsViewController::AboutSettingsViewController(SettingsServices services, QWidget* parent)
    : SettingsPane(parent), m_services(std::move(services))
{
    auto* icon = new IconBox;

    QLabel* name = makeLabel(m_services.applicationName, 28, QFont::Bold);
    name->setAlignment(Qt::AlignCenter);

    m_versionContainer = adoptFormContainer(new FormContainer({}));
    m_versionContainer->setFixedSize(200, 60);
    auto* versionLayout = static_cast<QVBoxLayout*>(m_versionContainer->layout());
    versionLayout->setContentsMargins(0, 12, 0, 0);
    versionLayout->setSpacing(4);
    m_versionLabel = makeLabel(LocalizedStrings::version() + QLatin1Char(' ') + versionOf(m_services.infoDictionary),
                               13, QFont::Medium);
    m_versionLabel->setObjectName(QStringLiteral("versionLabel"));
    m_versionLabel->setAlignment(Qt::AlignHCenter);
    m_buildLabel = makeLabel(LocalizedStrings::build() + QLatin1Char(' ') + buildOf(m_services.infoDictionary), 11);
    m_buildLabel->setObjectName(QStringLiteral("buildLabel"));
    m_buildLabel->setAlignment(Qt::AlignHCenter);
    versionLayout->addWidget(m_versionLabel);
    versionLayout->addWidget(m_buildLabel);
    versionLayout->addStretch();

    auto* identity = new QVBoxLayout;
    identity->setSpacing(16);
    identity->addWidget(name, 0, Qt::AlignHCenter);
    identity->addWidget(m_versionContainer, 0, Qt::AlignHCenter);

    QAbstractButton* website = makePushButton(LocalizedStrings::visitWebsite(), 12, QFont::Medium);
    website->setObjectName(QStringLiteral("visitWebsiteButton"));
    connect(website, &QAbstractButton::clicked, this, &AboutSettingsViewController::visitWebsite);
    QAbstractButton* acknowledgements = makePushButton(LocalizedStrings::acknowledgements(), 12, QFont::Medium);
    acknowledgements->setObjectName(QStringLiteral("acknowledgementsButton"));
    connect(acknowledgements, &QAbstractButton::clicked, this, &AboutSettingsViewController::showAcknowledgements);
    website->setFixedWidth(144);
    acknowledgements->setFixedWidth(144);
    QWidget* buttons = makeControlStack(12, {website, acknowledgements});
    buttons->setFixedWidth(300);

    QLabel* notice = makeLabel(LocalizedStrings::rightsNotice(), 10, QFont::Normal, TextLevel::tertiary);
    notice->setAlignment(Qt::AlignCenter);
    notice->setWordWrap(true);
    notice->setMaximumWidth(400);

    auto* column = new QWidget;
    auto* columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(0, 0, 0, 0);
    columnLayout->setSpacing(24);
    columnLayout->addWidget(icon, 0, Qt::AlignHCenter);
    columnLayout->addLayout(identity);
    columnLayout->addWidget(buttons, 0, Qt::AlignHCenter);
    // As wide as the column allows (up to 400), wrapping only when that is not enough.
    columnLayout->addWidget(notice);

    // Centred, 10 above the middle, at least 40 from every edge.
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(40, 40, 40, 60);
    root->addStretch();
    root->addWidget(column, 0, Qt::AlignHCenter);
    root->addStretch();

    startEntranceAnimation(column, icon);
    applyVersionBoxAppearance();
}

void AboutSettingsViewController::applyVersionBoxAppearance()
{
    m_versionContainer->setFillColor(formFill(isDarkAppearance()));
    setTextLevel(m_versionLabel, TextLevel::primary);
    setTextLevel(m_buildLabel, TextLevel::secondary);
}

QString AboutSettingsViewController::versionOf(const QVariantMap& infoDictionary)
{
    return textOr(infoDictionary, QStringLiteral("CFBundleShortVersionString"), QStringLiteral("1.0.0"));
}

QString AboutSettingsViewController::buildOf(const QVariantMap& infoDictionary)
{
    return textOr(infoDictionary, QStringLiteral("CFBundleVersion"), QStringLiteral("1"));
}

QString AboutSettingsViewController::acknowledgementsText()
{
    return QStringLiteral("This application uses the following open source libraries:\n\n"
                          "\u2022 Quillspan Updater - Software update framework\n\n"
                          "Special thanks to all contributors and the open source community.");
}

void AboutSettingsViewController::startEntranceAnimation(QWidget* column, QWidget* icon)
{
    ++m_entranceAnimationCount;
    auto* fade = new QGraphicsOpacityEffect(column);
    fade->setOpacity(0);
    column->setGraphicsEffect(fade);
    icon->setProperty("scale", 0.8);

    auto* fadeIn = new QPropertyAnimation(fade, "opacity", column);
    fadeIn->setDuration(600);
    fadeIn->setStartValue(0.0);
    fadeIn->setEndValue(1.0);
    fadeIn->setEasingCurve(cubicBezierEasing({0, 0}, {0.58, 1}));
    // Once it is opaque the column draws directly again (after the animation has let go of the effect).
    connect(fadeIn, &QPropertyAnimation::finished, column, [column] {
        QMetaObject::invokeMethod(column, [column] { column->setGraphicsEffect(nullptr); }, Qt::QueuedConnection);
    });
    fadeIn->start(QAbstractAnimation::DeleteWhenStopped);

    DispatchQueue::main().asyncAfter(0.1, [icon = QPointer(icon)] {
        if (!icon)
            return;
        auto* grow = new QPropertyAnimation(icon, "scale", icon);
        grow->setDuration(500);
        grow->setStartValue(0.8);
        grow->setEndValue(1.0);
        grow->setEasingCurve(cubicBezierEasing({0.34, 1.56}, {0.64, 1.0}));
        grow->start(QAbstractAnimation::DeleteWhenStopped);
    });
}

void AboutSettingsViewController::visitWebsite()
{
    const QUrl home = m_services.homeURL ? m_services.homeURL() : QUrl();
    if (!home.isEmpty() && m_services.openUrl)
        m_services.openUrl(home);
}

void AboutSettingsViewController::showAcknowledgements()
{
    showOkAlert(*m_services.alerts, window(), Alert::Style::informational, LocalizedStrings::acknowledgements(),
                acknowledgementsText());
}

} // namespace quill

#include "AboutSettingsViewController.moc"
