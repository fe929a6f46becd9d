/*
 * Turns the program's start at login on and off by writing or removing an autostart desktop entry
 * whose Exec line runs the program with `loginStartArgument`. The constructors only record the two
 * paths; each query reads the file anew, so the entry on disk is the only state. `setEnabled`
 * returns a message on failure and nullopt on success.
 */
#include "platform/LoginItem.h"

#include "platform/OutsideFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <algorithm>

namespace quill {

namespace {

// One argument of an Exec line: quoted when it holds a character the launcher would otherwise read as syntax,
// with the four characters that stay special inside quotes escaped.
QString quotedArgument(const QString& argument)
{
    static const QString reserved = QStringLiteral(" \t\"'\\><~|&;$*?#()`");
    const bool needsQuotes = std::any_of(argument.begin(), argument.end(),
                                         [](QChar c) { return reserved.contains(c); });
    // Example: /opt/My App/quill is written inside double quotes because of its space; /opt/quill
    // stays bare.
    if (!needsQuotes)
        return argument;
    QString quoted = QStringLiteral("\"");
    for (const QChar c : argument) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        quoted += c;
    }
    return quoted + QLatin1Char('"');
}

// The Exec value as stored: "%" is doubled (field codes) and, the value being a string, every backslash is
// escaped once more.
QString execValue(const QStringList& arguments)
{
    QStringList quoted;
    for (const QString& argument : arguments)
        quoted << quotedArgument(argument);
    QString value = quoted.join(QLatin1Char(' '));
    // Example: the argument /a b$c is quoted as "/a b\$c" and stored as "/a b\\$c"; 100% is stored
    // as 100%%.
    value.replace(QLatin1Char('%'), QStringLiteral("%%"));
    value.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    return value;
}

// A desktop entry is a small key-value file like a property list, and read under the same cap.
std::optional<QByteArray> readEntry(const QString& path) { return OutsideFile::read(path, OutsideFile::Kind::propertyList); }

} // namespace

LoginItem::LoginItem() : LoginItem(standardEntryPath(), QCoreApplication::applicationFilePath()) {}

LoginItem::LoginItem(QString entryPath, QString programPath)
    : m_entryPath(std::move(entryPath)), m_programPath(std::move(programPath))
{
}

QString LoginItem::standardEntryPath()
{
    // GenericConfigLocation is the user's config folder, so the entry lands in its autostart
    // subfolder.
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
           + QStringLiteral("/autostart/com.zentrova.Quillspan.desktop");
}

bool LoginItem::isEnabled() const
{
    const auto text = readEntry(m_entryPath);
    // A missing or unreadable entry means off.
    return text && isEnabledEntry(*text);
}

std::optional<QString> LoginItem::setEnabled(bool enabled)
{
    if (!enabled) {
        // exists() follows links, so a link whose target is gone reads as absent; the isSymLink
        // check still lets such a link be removed. Nothing at the path counts as success.
        if (!QFileInfo::exists(m_entryPath) && !QFileInfo(m_entryPath).isSymLink())
            return std::nullopt;
        QFile file(m_entryPath);
        if (!file.remove())
            return QStringLiteral("Could not remove \"%1\": %2").arg(m_entryPath, file.errorString());
        return std::nullopt;
    }
    const auto text = entryText(m_programPath);
    if (!text)
        return QStringLiteral("The program's location \"%1\" cannot be started from an autostart entry.")
            .arg(m_programPath);
    // Makes the autostart folder, which need not exist yet.
    if (!QDir().mkpath(QFileInfo(m_entryPath).absolutePath()))
        return QStringLiteral("Could not make the folder of \"%1\".").arg(m_entryPath);
    OutsideFile::removeLinkToNonRegularFile(m_entryPath);
    QSaveFile file(m_entryPath);
    // QSaveFile writes beside the entry and replaces it only on commit, so a failed write leaves
    // any earlier entry whole.
    if (!file.open(QIODevice::WriteOnly) || file.write(*text) != text->size() || !file.commit())
        return QStringLiteral("Could not write \"%1\": %2").arg(m_entryPath, file.errorString());
    return std::nullopt;
}

std::optional<QByteArray> LoginItem::entryText(const QString& programPath)
{
    // Only absolute paths are accepted; a line break would end the Exec line and begin another
    // key.
    if (!QDir::isAbsolutePath(programPath) || programPath.contains(QLatin1Char('\n'))
        || programPath.contains(QLatin1Char('\r')))
        return std::nullopt;
    const QString exec = execValue({programPath, QString::fromLatin1(loginStartArgument)});
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=Quillspan\n"
                          "Icon=com.zentrova.Quillspan\n"
                          "Exec=%1\n"
                          "X-GNOME-Autostart-enabled=true\n")
        .arg(exec)
        .toUtf8();
}

bool LoginItem::isEnabledEntry(const QByteArray& text)
{
    bool inMainGroup = false;
    // Only keys in the [Desktop Entry] group count; text without that group, or an empty file,
    // reads as enabled.
    for (QByteArray line : text.split('\n')) {
        line = line.trimmed();
        if (line.startsWith('[')) {
            inMainGroup = line == "[Desktop Entry]";
            continue;
        }
        const qsizetype equals = line.indexOf('=');
        if (!inMainGroup || equals < 0)
            continue;
        const QByteArray key = line.left(equals).trimmed();
        const QByteArray value = line.mid(equals + 1).trimmed();
        // Either key turns the entry off at login; any other value, such as Hidden=false, leaves
        // it on.
        if ((key == "Hidden" && value == "true") || (key == "X-GNOME-Autostart-enabled" && value == "false"))
            return false;
    }
    return true;
}

} // namespace quill
