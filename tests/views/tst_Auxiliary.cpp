/*
 * Tests view helpers: hex colour parsing, judging a palette dark or light, and choosing a palette
 * for the look the desktop prefers. They also cover reading that preference from the settings
 * portal over D-Bus, the application icon at asked sizes, and tooltips that show outside text as
 * plain text. For the portal tests a private dbus-daemon is started. FakeSettingsPortal serves it
 * on a connection and thread of its own, while ColorSchemePreference asks it over a second
 * connection. PrivateBus's destructor closes both named connections before stopping the daemon.
 */
#include "TestMain.h"
#include "platform/ui/ApplicationIcons.h"
#include "views/Auxiliary.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QThread>
#include <QTextDocument>

using namespace quill;

namespace {

// The settings portal of a desktop: answers Read for the appearance's colour scheme the way the portal does, with
// the value wrapped in a second variant; without a scheme it reports the setting as not found.
class FakeSettingsPortal : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")

public:
    // Empty means the desktop publishes no colour scheme, so Read answers with an error.
    std::optional<QVariant> scheme;

public slots:
    Q_SCRIPTABLE QDBusVariant Read(const QString& group, const QString& key)
    {
        if (group != QLatin1String("org.freedesktop.appearance") || key != QLatin1String("color-scheme") || !scheme) {
            // sendErrorReply makes D-Bus send this error in place of a reply, so the empty value
            // returned below is discarded.
            sendErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"), QStringLiteral("no such setting"));
            return {};
        }
        // The value is wrapped twice, as the real portal's Read does, so the reader must unwrap
        // both layers.
        return QDBusVariant(QVariant::fromValue(QDBusVariant(*scheme)));
    }
};

// A private session bus for one test, with the portal's name owned on a connection of its own.
struct PrivateBus {
    QProcess daemon;
    QString address;
    bool start()
    {
        // --print-address writes the bus address as the first line on stdout, and --nofork keeps
        // the daemon a child that kill can stop.
        daemon.start(QStringLiteral("dbus-daemon"),
                     {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address")});
        // Fails when dbus-daemon cannot be run, which the test turns into a skip.
        if (!daemon.waitForStarted() || !daemon.waitForReadyRead())
            return false;
        address = QString::fromUtf8(daemon.readLine()).trimmed();
        return true;
    }
    QDBusConnection connect(const QString& name) { return QDBusConnection::connectToBus(address, name); }
    ~PrivateBus()
    {
        // These names must match the connections the test opens; they are closed before the daemon
        // is killed.
        for (const char* name : {"portal", "application"})
            QDBusConnection::disconnectFromBus(QLatin1String(name));
        daemon.kill();
        daemon.waitForFinished();
    }
};

QPalette paletteWithWindow(const QColor& window)
{
    QPalette palette;
    palette.setColor(QPalette::Window, window);
    return palette;
}

} // namespace

class tst_Auxiliary : public QObject {
    Q_OBJECT

private slots:
    void fromHex_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("red");
        QTest::addColumn<int>("green");
        QTest::addColumn<int>("blue");
        // The text is read as one hex number whose low 24 bits give red, green and blue. Leading
        // whitespace and a 0x or 0X prefix are skipped, and scanning stops at the first non-digit.
        QTest::newRow("light surface") << "F7F7F7" << 247 << 247 << 247;
        QTest::newRow("dark surface") << "2C2E2F" << 44 << 46 << 47;
        QTest::newRow("lower case") << "2c2e2f" << 44 << 46 << 47;
        QTest::newRow("space and 0x prefix") << " 0x2C2E2F" << 44 << 46 << 47;
        QTest::newRow("0X prefix after newline") << "\n0X2C2E2F" << 44 << 46 << 47;
        QTest::newRow("stops at first non-digit") << "2C2E2Fzz" << 44 << 46 << 47;
        QTest::newRow("number sign scans nothing") << "#F7F7F7" << 0 << 0 << 0;
        // "FFF" is 0x000FFF: red 0, green 0x0F = 15, blue 0xFF = 255.
        QTest::newRow("not expanded") << "FFF" << 0 << 15 << 255;
        // 0x80112233 keeps only its low 24 bits, 0x112233.
        QTest::newRow("eight digits lose the first two") << "80112233" << 0x11 << 0x22 << 0x33;
        // A number too large to scan becomes all ones, whose low 24 bits are white.
        QTest::newRow("overflow saturates to white") << "FFFFFFFFFFFFFFFFFF00" << 255 << 255 << 255;
        QTest::newRow("empty") << "" << 0 << 0 << 0;
        QTest::newRow("prefix without digits") << "0xZZ" << 0 << 0 << 0;
        QTest::newRow("sign is not accepted") << "-1" << 0 << 0 << 0;
    }

    void fromHex()
    {
        QFETCH(QString, text);
        QFETCH(int, red);
        QFETCH(int, green);
        QFETCH(int, blue);
        const QColor colour = quill::fromHex(text);
        QCOMPARE(colour.red(), red);
        QCOMPARE(colour.green(), green);
        QCOMPARE(colour.blue(), blue);
        // fromHex always gives a fully opaque colour.
        QCOMPARE(colour.alphaF(), 1.0f);
    }

    void fromHexAlphaKeepsTheGivenAlpha()
    {
        const QColor colour = fromHexAlpha(u"2C2E2F", 0.5);
        // QColor keeps 16 bits per component, so compare to that precision.
        QCOMPARE(colour.red(), 44);
        QVERIFY(qAbs(colour.alphaF() - 0.5f) < 1e-4f);
        // Black at the given alpha when nothing scans.
        const QColor black = fromHexAlpha(u"#2C2E2F", 0.25);
        // When nothing scans the colour is black, but the given alpha is still kept.
        QCOMPARE(black.rgb(), qRgb(0, 0, 0));
        QVERIFY(qAbs(black.alphaF() - 0.25f) < 1e-4f);
    }

    void darkAppearance_data()
    {
        QTest::addColumn<QColor>("window");
        QTest::addColumn<bool>("dark");
        QTest::newRow("light grey") << QColor(0xF7, 0xF7, 0xF7) << false;
        QTest::newRow("dark grey") << QColor(0x2C, 0x2E, 0x2F) << true;
        QTest::newRow("black") << QColor(Qt::black) << true;
        // The boundary lies between 127 and 128: mid grey counts as light.
        QTest::newRow("mid grey is light") << QColor(128, 128, 128) << false;
        QTest::newRow("just below mid grey") << QColor(127, 127, 127) << true;
    }

    void darkAppearance()
    {
        QFETCH(QColor, window);
        QFETCH(bool, dark);
        QPalette palette;
        palette.setColor(QPalette::Window, window);
        // Text is given the usual contrast for each look, so the palette is consistent in every
        // row.
        palette.setColor(QPalette::WindowText, dark ? Qt::white : Qt::black);
        QCOMPARE(isDarkAppearance(palette), dark);
    }

    // Where the desktop prefers a look the platform's palette does not have, the application takes a palette of
    // that look whose texts stand out from its window and whose accent is the platform's; otherwise the
    // platform's palette stays as it is.
    void paletteFollowsTheDesktopsPreference_data()
    {
        QTest::addColumn<bool>("platformDark");
        QTest::addColumn<int>("preference"); // -1 none, 0 light, 1 dark
        QTest::addColumn<bool>("dark");
        QTest::addColumn<bool>("unchanged");
        QTest::newRow("light, no preference") << false << -1 << false << true;
        QTest::newRow("light, prefers light") << false << 0 << false << true;
        QTest::newRow("light, prefers dark") << false << 1 << true << false;
        QTest::newRow("dark, no preference") << true << -1 << true << true;
        QTest::newRow("dark, prefers dark") << true << 1 << true << true;
        QTest::newRow("dark, prefers light") << true << 0 << false << false;
    }
    void paletteFollowsTheDesktopsPreference()
    {
        QFETCH(bool, platformDark);
        QFETCH(int, preference);
        QFETCH(bool, dark);
        QFETCH(bool, unchanged);
        QPalette platform = paletteWithWindow(platformDark ? QColor(0x20, 0x20, 0x20) : QColor(0xF0, 0xF0, 0xF0));
        for (const QPalette::ColorRole text : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
            platform.setColor(text, platformDark ? Qt::white : Qt::black);
        // An accent unlike either look's defaults, which must survive into the chosen palette.
        platform.setColor(QPalette::Highlight, QColor(0xFF, 0x3B, 0x30));
        // -1 maps to no preference, 0 to prefers light and 1 to prefers dark.
        const QPalette palette = paletteForAppearance(platform, preference < 0 ? std::nullopt : std::optional(preference == 1));
        QCOMPARE(isDarkAppearance(palette), dark);
        // When the platform palette already has the preferred look, or there is no preference, the
        // very same palette must come back.
        QCOMPARE(palette == platform, unchanged);
        QCOMPARE(palette.color(QPalette::Highlight), QColor(0xFF, 0x3B, 0x30));
        for (const QPalette::ColorRole text : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
            // Lightness runs from 0 to 255, so a difference over 160 demands strong contrast in
            // either look.
            const int contrast = qAbs(palette.color(text).lightness() - palette.color(QPalette::Window).lightness());
            QVERIFY2(contrast > 160, qPrintable(QString::number(contrast)));
        }
    }

    void desktopPreferenceComesBeforeThePalette_data()
    {
        QTest::addColumn<QVariant>("scheme");
        QTest::addColumn<bool>("darkOverLight");
        QTest::addColumn<bool>("darkOverDark");
        // The portal's values are 1 for dark, 2 for light and 0 for no preference. With no usable
        // preference the platform palette decides, so dark stays dark and light stays light.
        QTest::newRow("prefers dark") << QVariant(uint(1)) << true << true;
        QTest::newRow("prefers light") << QVariant(uint(2)) << false << false;
        QTest::newRow("no preference") << QVariant(uint(0)) << false << true;
        QTest::newRow("unknown value") << QVariant(uint(7)) << false << true;
        // Only an unsigned number is taken: the string "1" counts as no preference.
        QTest::newRow("not an unsigned number") << QVariant(QStringLiteral("1")) << false << true;
        QTest::newRow("not published") << QVariant() << false << true;
    }

    void desktopPreferenceComesBeforeThePalette()
    {
        QFETCH(QVariant, scheme);
        QFETCH(bool, darkOverLight);
        QFETCH(bool, darkOverDark);
        PrivateBus bus;
        if (!bus.start())
            QSKIP("no dbus-daemon to run a private bus");
        // The portal answers from a thread of its own while the application waits for its reply.
        QThread portalThread;
        FakeSettingsPortal portal;
        if (scheme.isValid())
            portal.scheme = scheme;
        // The portal is declared before the scope guard, so on exit the guard stops the thread
        // first, and only then is the portal destroyed.
        portal.moveToThread(&portalThread);
        portalThread.start();
        const auto stopPortal = qScopeGuard([&] {
            portalThread.quit();
            portalThread.wait();
        });
        QDBusConnection portalBus = bus.connect(QStringLiteral("portal"));
        // ExportScriptableSlots exports only the Q_SCRIPTABLE slots, here Read, at the portal's
        // object path.
        QVERIFY(portalBus.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), &portal,
                                         QDBusConnection::ExportScriptableSlots));
        QVERIFY(portalBus.registerService(QStringLiteral("org.freedesktop.portal.Desktop")));

        // Opened on its own named connection, which the PrivateBus destructor closes.
        ColorSchemePreference desktop(bus.connect(QStringLiteral("application")));
        const QPalette light = paletteWithWindow(QColor(0xF7, 0xF7, 0xF7));
        const QPalette dark = paletteWithWindow(QColor(0x2C, 0x2E, 0x2F));
        QCOMPARE(isDarkAppearance(paletteForAppearance(light, desktop.prefersDark())), darkOverLight);
        QCOMPARE(isDarkAppearance(paletteForAppearance(dark, desktop.prefersDark())), darkOverDark);
        QSignalSpy changes(&desktop, &ColorSchemePreference::changed);
        const bool startedDark = desktop.prefersDark() == true;

        // A change on the desktop is followed; other settings are not taken for it.
        const auto announce = [&](const QString& group, const QString& key, uint value) {
            QDBusMessage changed = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/portal/desktop"),
                                                              QStringLiteral("org.freedesktop.portal.Settings"),
                                                              QStringLiteral("SettingChanged"));
            // The value goes out wrapped in a variant, as the portal's SettingChanged signal
            // carries it.
            changed << group << key << QVariant::fromValue(QDBusVariant(value));
            QVERIFY(portalBus.send(changed));
        };
        announce(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme"), 1);
        // The signal arrives asynchronously, so the check is polled until it holds or times out.
        QTRY_VERIFY(isDarkAppearance(paletteForAppearance(light, desktop.prefersDark())));
        // Were this accent setting taken for the colour scheme, its 2 would mean prefers light,
        // and the count of changes below would rise by one.
        announce(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("accent-color"), 2);
        announce(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme"), 0);
        QTRY_VERIFY(!isDarkAppearance(paletteForAppearance(light, desktop.prefersDark())));
        // After "no preference" the platform palette decides again, so the dark palette stays
        // dark.
        QVERIFY(isDarkAppearance(paletteForAppearance(dark, desktop.prefersDark())));
        // Each change of the preference is announced once; a repeat of the same value is none.
        announce(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme"), 0);
        // A fixed wait gives any wrongly sent change time to arrive before counting.
        QTest::qWait(50);
        // Starting dark, the announced 1 is no change and only 0 counts: one. Starting otherwise,
        // 1 and then 0 both count: two. The repeated 0 and the accent add nothing either way.
        QCOMPARE(changes.size(), startedDark ? 1 : 2);
    }

    void withoutABusThePaletteDecides()
    {
        // A connection by a name never connected, so no preference can be read.
        ColorSchemePreference desktop{QDBusConnection(QStringLiteral("no bus"))};
        QVERIFY(!desktop.prefersDark());
        const QPalette saved = QGuiApplication::palette();
        QGuiApplication::setPalette(paletteWithWindow(QColor(0x20, 0x20, 0x20)));
        QVERIFY(isDarkAppearance(paletteForAppearance(QGuiApplication::palette(), desktop.prefersDark())));
        // Without a palette argument the application's palette is judged.
        QVERIFY(isDarkAppearance());
        QGuiApplication::setPalette(paletteWithWindow(QColor(0xF0, 0xF0, 0xF0)));
        QVERIFY(!isDarkAppearance(paletteForAppearance(QGuiApplication::palette(), desktop.prefersDark())));
        QVERIFY(!isDarkAppearance());
        // Restores the application palette so that later tests start from the same state.
        QGuiApplication::setPalette(saved);
    }

    // The program's own icon comes at the sizes a desktop asks for, from the icon theme's folders beside the main
    // bundle, under the name the autostart entry gives; the nearest size at least as large is taken and drawn at
    // the size asked, never larger than the largest.
    void applicationIconAtTheSizesADesktopAsksFor_data()
    {
        QTest::addColumn<int>("pixels");
        QTest::addColumn<int>("width");
        QTest::newRow("16") << 16 << 16;
        // No 20-pixel file exists, so the 22-pixel one is drawn at 20.
        QTest::newRow("between 16 and 22") << 20 << 20;
        QTest::newRow("128") << 128 << 128;
        // Above 512 the largest file is used at its own size.
        QTest::newRow("above the largest") << 2000 << 512;
    }
    void applicationIconAtTheSizesADesktopAsksFor()
    {
        QFETCH(int, pixels);
        QFETCH(int, width);
        const QImage icon = applicationIconImage(pixels);
        QCOMPARE(icon.width(), width);
        QCOMPARE(icon.height(), width);
        // Not the picture of an unknown application, and not blank at its centre.
        QVERIFY(icon != ApplicationIcons::imageNamed(QStringLiteral("generic_app")));
        // The centre pixel must be fully opaque.
        QCOMPARE(icon.pixelColor(icon.rect().center()).alpha(), 255);

        const std::map<int, QString> files = ApplicationIcons::mainBundleIconFiles();
        QList<int> sides;
        for (const auto& [side, path] : files) {
            sides << side;
            QVERIFY(path.endsWith(QStringLiteral("/hicolor/%1x%1/apps/com.zentrova.Quillspan.png").arg(side)));
        }
        QCOMPARE(sides, (QList<int>{16, 22, 24, 32, 48, 64, 128, 256, 512}));
        // The icon offers one size for each file found, nine in all.
        QCOMPARE(applicationIcon().availableSizes().size(), sides.size());
    }

    void outsideTextsAreShownAsPlainText_data()
    {
        QTest::addColumn<QString>("title");
        QTest::newRow("plain") << "Notes";
        QTest::newRow("bold markup") << "<b>Bold</b> Editor";
        QTest::newRow("local image") << "<img src=\"/etc/hostname\">Viewer";
        QTest::newRow("link and entity") << "<a href=\"file:///\">Open</a> &amp; more";
        QTest::newRow("markup over two lines") << "<i>First</i>\nSecond";
        QTest::newRow("ampersand and angle") << "Tom & Jerry < 3";
        QTest::newRow("empty") << "";
    }

    void outsideTextsAreShownAsPlainText()
    {
        QFETCH(QString, title);
        const QString tip = plainToolTip(title);
        // What a tooltip shows: text that might be rich text is read as such, anything else as it stands.
        QTextDocument shown;
        // Mimics a tooltip: text that might be rich text is rendered as HTML.
        if (Qt::mightBeRichText(tip))
            shown.setHtml(tip);
        else
            shown.setPlainText(tip);
        QCOMPARE(shown.toPlainText(), title);
        // No image or other object may be embedded, as the img row would produce if its markup
        // were rendered.
        QVERIFY(!shown.toRawText().contains(QChar::ObjectReplacementCharacter));
        // Text that could not be taken for rich text passes through unchanged.
        if (!Qt::mightBeRichText(title))
            QCOMPARE(tip, title);
    }
};

QUILLSPAN_TEST_MAIN(tst_Auxiliary)
#include "tst_Auxiliary.moc"
