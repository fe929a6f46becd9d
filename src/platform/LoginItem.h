#pragma once

// Starting the program at login: an XDG autostart entry, "$XDG_CONFIG_HOME/autostart/com.zentrova.Quillspan.desktop",
// whose command is the running program with the argument "--login-start", by which a start knows it came from the
// login. The entry counts as enabled while it exists and the desktop has not switched it off ("Hidden=true" or
// "X-GNOME-Autostart-enabled=false"). Writing the entry replaces the file atomically; disabling removes it.

#include <QByteArray>
#include <QString>

#include <optional>

namespace quill {

class LoginItem {
public:
    // The argument the autostart entry passes, telling a start that it is a login start.
    static constexpr const char* loginStartArgument = "--login-start";

    // The entry of the user's configuration folder, starting the running program.
    LoginItem();
    LoginItem(QString entryPath, QString programPath);

    static QString standardEntryPath();
    const QString& entryPath() const { return m_entryPath; }

    bool isEnabled() const;
    // Writes or removes the entry; the error's description when that failed (the entry is then as it was).
    std::optional<QString> setEnabled(bool enabled);

    // The entry's text for a program; nullopt for a path that no Exec line can carry (not absolute, or with a
    // line break).
    static std::optional<QByteArray> entryText(const QString& programPath);
    // Whether an entry's text leaves it enabled.
    static bool isEnabledEntry(const QByteArray& text);

private:
    QString m_entryPath;
    QString m_programPath;
};

} // namespace quill
