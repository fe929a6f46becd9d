#pragma once

// The desktop's light or dark preference, as the freedesktop settings portal publishes it over D-Bus
// (org.freedesktop.portal.Settings, namespace "org.freedesktop.appearance", key "color-scheme": 1 prefers dark,
// 2 prefers light, 0 has no preference). The value is read once when the object is made and then follows the
// portal's change signal. Without a bus, a portal or a published preference there is no preference.

#include <QDBusConnection>
#include <QObject>
#include <QVariant>

#include <optional>

class QDBusVariant;

namespace quill {

class ColorSchemePreference : public QObject {
    Q_OBJECT

public:
    explicit ColorSchemePreference(QDBusConnection bus);
    // The session bus's preference, made on first use (main thread).
    static ColorSchemePreference& shared();

    // True for dark, false for light, none when the desktop states no preference.
    std::optional<bool> prefersDark() const { return m_prefersDark; }
    // What a colour-scheme value says; variants wrapped in variants (as the portal's Read answers) are unwrapped.
    static std::optional<bool> prefersDark(const QVariant& colorScheme);

signals:
    // The preference changed.
    void changed();

private slots:
    void settingChanged(const QString& group, const QString& key, const QDBusVariant& value);

private:
    std::optional<bool> m_prefersDark;
};

} // namespace quill
