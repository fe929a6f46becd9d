// Writes a demo system root for Quillspan:
//
//   quillspan_demo_root ROOT HOME LOG
//
// ROOT/Applications and ROOT/System/Applications get application bundles with drawn icons, categories and a few
// localized names, HOME/Applications gets two more, ROOT/usr/bin/getconf answers DARWIN_USER_DIR like the real
// tool, and the system Launchpad database it points at holds a layout of these applications in folders, so the
// settings' "Import" finds one. Starting a demo application runs a matching desktop program when one is
// installed; otherwise it appends a line saying where it was started from to LOG.

#include "AppBundleFixture.h"
#include "LaunchpadDatabaseBuilder.h"

#include <QDir>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cstdio>

using namespace quill::test;

namespace {

// One demo application: what goes into its bundle, how its icon is drawn and what its launch
// script tries.
struct DemoApp {
    const char* name;
    const char* identifier;
    const char* category; // after "public.app-category."
    QRgb color;
    const char* glyph; // a character the fonts that scripts/setup installs have (DejaVu), never an empty box
    // Desktop programs that stand in for it, tried in order.
    QStringList programs;
    // Language code to display name, copied into the bundle's localized display names.
    QMap<QString, QString> localizedNames;
};

const QList<DemoApp>& systemApps()
{
    // Written to ROOT/System/Applications; in the system layout all seven go into the Utilities
    // folder.
    static const QList<DemoApp> apps{
        {"Calculator", "com.demo.calculator", "utilities", 0xff5b5f66, "±", {"gnome-calculator", "galculator", "xcalc"},
         {{"de", "Rechner"}, {"zh-Hans", "计算器"}}},
        {"Terminal", "com.demo.terminal", "developer-tools", 0xff2b2b2b, ">_",
         {"x-terminal-emulator", "gnome-terminal", "xterm"}, {}},
        {"Text Editor", "com.demo.texteditor", "productivity", 0xfff0a830, "Aa", {"gedit", "mousepad", "xedit"},
         {{"de", "Texteditor"}, {"fr", "Éditeur de texte"}}},
        {"Files", "com.demo.files", "utilities", 0xff3b82f6, "▤", {"nautilus", "thunar", "pcmanfm"},
         {{"de", "Dateien"}}},
        {"System Monitor", "com.demo.systemmonitor", "utilities", 0xff10b981, "≋", {"gnome-system-monitor"}, {}},
        {"Clock", "com.demo.clock", "utilities", 0xff111827, "◷", {"gnome-clocks", "xclock"}, {}},
        {"Settings", "com.demo.settings", "utilities", 0xff6b7280, "⚙", {}, {{"de", "Einstellungen"}}},
    };
    return apps;
}

const QList<DemoApp>& apps()
{
    // Written to ROOT/Applications. systemDatabaseOutline places these by index: 0 to 15 on page
    // 1, 16 to 19 in the Games folder, the rest on page 2. Reordering this list moves apps in the
    // imported layout.
    static const QList<DemoApp> list{
        {"Mail", "com.demo.mail", "productivity", 0xff2563eb, "✉", {"thunderbird"}, {}},
        {"Calendar", "com.demo.calendar", "productivity", 0xffef4444, "31", {"gnome-calendar"},
         {{"de", "Kalender"}, {"zh-Hans", "日历"}}},
        {"Notes", "com.demo.notes", "productivity", 0xfffacc15, "✎", {}, {{"fr", "Notes"}}},
        {"Reminders", "com.demo.reminders", "productivity", 0xfff97316, "✓", {}, {}},
        {"Contacts", "com.demo.contacts", "productivity", 0xffa16207, "☺", {}, {{"de", "Kontakte"}}},
        {"Maps", "com.demo.maps", "navigation", 0xff22c55e, "▲", {}, {{"de", "Karten"}}},
        {"Weather", "com.demo.weather", "weather", 0xff38bdf8, "☀", {}, {{"de", "Wetter"}}},
        {"Photos", "com.demo.photos", "photography", 0xffec4899, "✿", {"eog", "ristretto"}, {{"de", "Fotos"}}},
        {"Camera", "com.demo.camera", "photography", 0xff374151, "◉", {}, {}},
        {"Music", "com.demo.music", "music", 0xfff43f5e, "♫", {}, {{"de", "Musik"}}},
        {"Podcasts", "com.demo.podcasts", "entertainment", 0xff9333ea, "◎", {}, {}},
        {"Video Player", "com.demo.video", "entertainment", 0xff1f2937, "▶", {"totem", "vlc"}, {}},
        {"Books", "com.demo.books", "books", 0xfffb923c, "❦", {}, {{"de", "Bücher"}}},
        {"News", "com.demo.news", "news", 0xffdc2626, "N", {}, {}},
        {"Stocks", "com.demo.stocks", "finance", 0xff0f172a, "↗", {}, {{"de", "Aktien"}}},
        {"Budget", "com.demo.budget", "finance", 0xff059669, "$", {}, {}},
        {"Chess", "com.demo.chess", "games", 0xff78716c, "♞", {"gnome-chess"}, {{"de", "Schach"}}},
        {"Solitaire", "com.demo.solitaire", "card-games", 0xff15803d, "♠", {"sol"}, {}},
        {"Puzzle", "com.demo.puzzle", "puzzle-games", 0xff7c3aed, "✦", {}, {}},
        {"Racing", "com.demo.racing", "racing-games", 0xffb91c1c, "⚑", {}, {}},
        {"Browser", "com.demo.browser", "productivity", 0xff0ea5e9, "◍", {"x-www-browser", "firefox"}, {}},
        {"Chat", "com.demo.chat", "social-networking", 0xff16a34a, "✆", {}, {}},
        {"Video Call", "com.demo.videocall", "social-networking", 0xff0891b2, "☏", {}, {}},
        {"Translate", "com.demo.translate", "reference", 0xff4f46e5, "⇄", {}, {{"zh-Hans", "翻译"}}},
        {"Dictionary", "com.demo.dictionary", "reference", 0xff991b1b, "D", {}, {{"de", "Wörterbuch"}}},
        {"Fitness", "com.demo.fitness", "healthcare-fitness", 0xff84cc16, "♥", {}, {}},
        {"Recipes", "com.demo.recipes", "food-and-drink", 0xffea580c, "♨", {}, {{"fr", "Recettes"}}},
        {"Travel", "com.demo.travel", "travel", 0xff06b6d4, "✈", {}, {{"de", "Reisen"}}},
        {"Sketch Pad", "com.demo.sketchpad", "graphics-design", 0xffd946ef, "✐", {}, {}},
        {"Code Studio", "com.demo.codestudio", "developer-tools", 0xff1d4ed8, "{}", {}, {}},
        {"Git Client", "com.demo.gitclient", "developer-tools", 0xffea4335, "⎇", {}, {}},
        {"Archive Utility", "com.demo.archive", "utilities", 0xff8b5cf6, "▣", {"file-roller"}, {}},
    };
    return list;
}

const QList<DemoApp>& userApps()
{
    // Written to HOME/Applications only; they do not appear in systemDatabaseOutline.
    static const QList<DemoApp> list{
        {"Pixel Painter", "org.example.pixelpainter", "graphics-design", 0xfff472b6, "▦", {}, {}},
        {"Star Gazer", "org.example.stargazer", "education", 0xff1e3a8a, "★", {}, {{"de", "Sternengucker"}}},
    };
    return list;
}

QImage drawIcon(const DemoApp& app, int side)
{
    // Premultiplied ARGB filled with transparency, so everything outside the rounded body stays
    // see-through.
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // An 8% margin on each side: at 256 px the body runs from 20.48 to 235.52, and its corners
    // have a radius of 20% of the side (51.2 px).
    const qreal margin = side * 0.08;
    const QRectF body(margin, margin, side - 2 * margin, side - 2 * margin);
    const QColor base = QColor::fromRgba(app.color);
    QLinearGradient gradient(body.topLeft(), body.bottomLeft());
    gradient.setColorAt(0, base.lighter(135));
    gradient.setColorAt(1, base.darker(115));
    QPainterPath path;
    path.addRoundedRect(body, side * 0.2, side * 0.2);
    p.fillPath(path, gradient);
    // The rim's width scales with the icon, 2 px at 256.
    p.setPen(QPen(QColor(255, 255, 255, 60), side / 128.0));
    p.drawPath(path);
    QFont font;
    // A glyph of more than one character (">_", "Aa", "31", "{}") gets 36% of the side, not 46%:
    // 92 px instead of 117 at 256.
    font.setPixelSize(int(side * (QString::fromUtf8(app.glyph).size() > 1 ? 0.36 : 0.46)));
    font.setBold(true);
    p.setFont(font);
    p.setPen(QColor(255, 255, 255, 235));
    p.drawText(body, Qt::AlignCenter, QString::fromUtf8(app.glyph));
    return image;
}

QString shellQuoted(const QString& text)
{
    QString quoted = text;
    // A single quote cannot be escaped inside single quotes, so each ' becomes '\'' (close,
    // escaped quote, reopen); it's becomes 'it'\''s'.
    quoted.replace(QLatin1Char('\''), QLatin1String("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

QByteArray launchScript(const DemoApp& app, const QString& log)
{
    QString script = QStringLiteral("#!/bin/sh\n# Demo application: runs a matching desktop program when one is "
                                    "installed, else notes where it was started from.\n");
    // The loop execs the first listed program found on PATH, which replaces the shell, so the log
    // line below runs only when none is installed or the list is empty.
    if (!app.programs.isEmpty()) {
        QStringList programs;
        for (const QString& program : app.programs)
            programs << shellQuoted(program);
        script += QStringLiteral("for program in %1; do\n"
                                 "  if command -v \"$program\" >/dev/null 2>&1; then exec \"$program\"; fi\n"
                                 "done\n")
                      .arg(programs.join(QLatin1Char(' ')));
    }
    // The printf's %s and date's %T are not %N markers, so arg() fills in only %1 (the quoted
    // name) and %2 (the quoted log). $0 is the script's own path, which tells which bundle was
    // started.
    script += QStringLiteral("printf '%s %s started from %s\\n' \"$(date +%T)\" %1 \"$0\" >> %2\n")
                  .arg(shellQuoted(QString::fromUtf8(app.name)), shellQuoted(log));
    return script.toUtf8();
}

QString writeBundle(const DemoApp& app, const QString& folder, const QString& log)
{
    AppBundleFixture bundle;
    bundle.fileName = QString::fromUtf8(app.name);
    bundle.bundleIdentifier = QString::fromUtf8(app.identifier);
    bundle.bundleName = QString::fromUtf8(app.name);
    bundle.category = QStringLiteral("public.app-category.") + QString::fromUtf8(app.category);
    bundle.localizedDisplayNames = app.localizedNames;
    bundle.iconFile = QStringLiteral("AppIcon.png");
    bundle.iconPicture = drawIcon(app, 256);
    // The executable is the name without spaces, e.g. "Text Editor" gives TextEditor.
    bundle.executable = QString::fromUtf8(app.name).remove(QLatin1Char(' '));
    bundle.script = launchScript(app, log);
    // An empty path means the bundle could not be written; main stops on that.
    return bundle.writeTo(folder);
}

bool writeFile(const QString& path, const QByteArray& bytes, QFile::Permissions permissions)
{
    // Parent folders are made first, since a fresh root has no usr/bin.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // Short-circuits: a failed open or a short write skips setting the permissions and returns
    // false.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size() &&
           file.setPermissions(permissions);
}

// The system layout "Import" reads: two pages, the utilities and the games in folders.
QString systemDatabaseOutline()
{
    // Nesting is by indentation, two spaces a level: pages at 2, folders and page-level apps at 4,
    // a folder's page at 6, apps inside a folder at 8.
    QString outline = QStringLiteral("root @ROOTPAGE\n  page \"Page 1\"\n");
    const auto appLine = [](const DemoApp& app, int indent) {
        return QString(indent, QLatin1Char(' ')) + QStringLiteral("app %1 \"%2\"\n").arg(app.identifier, app.name);
    };
    outline += QStringLiteral("    folder @utilities \"Utilities\"\n      page\n");
    for (const DemoApp& app : systemApps())
        outline += appLine(app, 8);
    // The first 16 of apps() follow the Utilities folder on page 1.
    for (int i = 0; i < 16; ++i)
        outline += appLine(apps().at(i), 4);
    outline += QStringLiteral("  page \"Page 2\"\n    folder @games \"Games\"\n      page\n");
    // Indices 16 to 19 (Chess, Solitaire, Puzzle, Racing) go into the Games folder's page at
    // indent 8; index 20 onward sits directly on page 2 at indent 4.
    for (int i = 16; i < apps().size(); ++i)
        outline += appLine(apps().at(i), i < 20 ? 8 : 4);
    return outline;
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication application(argc, argv); // fonts for the icons' glyphs
    const QStringList arguments = application.arguments();
    // The program name plus exactly three arguments; anything else prints the usage and exits with
    // 2, which differs from 1 for a failed write.
    if (arguments.size() != 4) {
        std::fprintf(stderr, "usage: quillspan_demo_root ROOT HOME LOG\n");
        return 2;
    }
    // Made absolute so the log path written into every launch script still holds when a script
    // runs from another working directory.
    const QString root = QDir(arguments.at(1)).absolutePath();
    const QString home = QDir(arguments.at(2)).absolutePath();
    const QString log = QFileInfo(arguments.at(3)).absoluteFilePath();

    int written = 0;
    // Counts bundles across all three lists for the summary, and stops at the first bundle that
    // cannot be written, naming it.
    const auto write = [&](const QList<DemoApp>& list, const QString& folder) {
        for (const DemoApp& app : list) {
            if (writeBundle(app, folder, log).isEmpty()) {
                std::fprintf(stderr, "cannot write %s in %s\n", app.name, qPrintable(folder));
                return false;
            }
            ++written;
        }
        return true;
    };
    // The || chain short-circuits, so a failed list skips the lists after it.
    if (!write(systemApps(), root + QStringLiteral("/System/Applications")) ||
        !write(apps(), root + QStringLiteral("/Applications")) ||
        !write(userApps(), home + QStringLiteral("/Applications")))
        return 1;

    // The location tool and the database it points at, as on a real system.
    const QString userDir = QStringLiteral("/var/folders/qs/demo_user/0/");
    // The written getconf answers only DARWIN_USER_DIR, printing the fixed user folder, and exits
    // with 1 for any other question.
    const QByteArray getconf = QStringLiteral("#!/bin/sh\n[ \"$1\" = DARWIN_USER_DIR ] || exit 1\necho %1\n")
                                   .arg(shellQuoted(userDir))
                                   .toUtf8();
    // 0755: the owner may write, and anyone may read and run the script.
    if (!writeFile(root + QStringLiteral("/usr/bin/getconf"), getconf,
                   QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup |
                       QFile::ReadOther | QFile::ExeOther))
        return 1;
    // The database lies under ROOT/private followed by the folder getconf prints, so a reader that
    // asks getconf and prefixes the root finds it.
    const QString database =
        root + QStringLiteral("/private") + userDir + QStringLiteral("com.apple.dock.launchpad/db/db");
    // write() returns an error text, which is empty on success.
    const QString error = LaunchpadDatabaseBuilder().outline(systemDatabaseOutline()).write(database);
    if (!error.isEmpty()) {
        std::fprintf(stderr, "cannot write the Launchpad database: %s\n", qPrintable(error));
        return 1;
    }
    // With the lists as they are: 7 + 32 + 2 = 41 applications.
    std::printf("%d applications in %s and %s/Applications\n", written, qPrintable(root), qPrintable(home));
    return 0;
}
