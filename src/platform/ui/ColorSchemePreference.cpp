#include "platform/ui/ColorSchemePreference.h"

#include <QDBusMessage>
#include <QDBusVariant>

namespace quill {

namespace {

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString settingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString appearanceGroup = QStringLiteral("org.freedesktop.appearance");
const QString colorSchemeKey = QStringLiteral("color-scheme");
// The first read waits at most this long for the portal: a desktop without one never holds up a window.
constexpr int readTimeoutMilliseconds = 300;

} // namespace

ColorSchemePreference::ColorSchemePreference(QDBusConnection bus)
{
    if (!bus.isConnected())
        return;
    // The change signal carries a variant: its type must be known before the subscription can name it.
    qRegisterMetaType<QDBusVariant>();
    bus.connect(portalService, portalPath, settingsInterface, QStringLiteral("SettingChanged"), this,
                SLOT(settingChanged(QString, QString, QDBusVariant)));
    QDBusMessage read = QDBusMessage::createMethodCall(portalService, portalPath, settingsInterface,
                                                       QStringLiteral("Read"));
    read << appearanceGroup << colorSchemeKey;
    const QDBusMessage reply = bus.call(read, QDBus::Block, readTimeoutMilliseconds);
    if (reply.type() == QDBusMessage::ReplyMessage && reply.arguments().size() == 1)
        m_prefersDark = prefersDark(reply.arguments().constFirst());
}

ColorSchemePreference& ColorSchemePreference::shared()
{
    // Kept for the life of the process, past the application object that the bus connection belongs to.
    static auto* preference = new ColorSchemePreference(QDBusConnection::sessionBus());
    return *preference;
}

std::optional<bool> ColorSchemePreference::prefersDark(const QVariant& colorScheme)
{
    QVariant value = colorScheme;
    // Read answers a variant holding the value's variant; a bounded unwrap keeps a hostile nesting harmless.
    for (int depth = 0; depth < 4 && value.metaType() == QMetaType::fromType<QDBusVariant>(); ++depth)
        value = value.value<QDBusVariant>().variant();
    if (value.metaType() != QMetaType::fromType<uint>())
        return std::nullopt;
    switch (value.toUInt()) {
    case 1:
        return true;
    case 2:
        return false;
    default:
        return std::nullopt;
    }
}

void ColorSchemePreference::settingChanged(const QString& group, const QString& key, const QDBusVariant& value)
{
    if (group != appearanceGroup || key != colorSchemeKey)
        return;
    const std::optional<bool> preference = prefersDark(value.variant());
    if (preference == m_prefersDark)
        return;
    m_prefersDark = preference;
    emit changed();
}

} // namespace quill
