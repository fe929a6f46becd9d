// The exit promotion window: its configuration record, the navigation rule, and the window shown as a sheet.

#include "FakeWorkspace.h"
#include "TestMain.h"

#include "tracking/ExitAdWindowController.h"

#include <QSignalSpy>
#include <QTextBrowser>

using namespace quill;

namespace {

// JSON written with single quotes, for legibility.
QByteArray json(const char* text) { return QByteArray(text).replace('\'', '"'); }

} // namespace

// Lets NavigationPolicy serve as a QTest data column and be read by QFETCH.
Q_DECLARE_METATYPE(quill::NavigationPolicy)

class TestExitAdWindowController : public QObject {
    Q_OBJECT

private slots:
    void configuration_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QVariant>("width"); // invalid: absent
        // The exact bytes toJson must give back for a valid record.
        QTest::addColumn<QByteArray>("written");
        // The expected output is compact, with keys in alphabetical order whatever the input
        // order.
        QTest::newRow("required only") << json("{'targetBundleID':'a.b','eventLink':'https://x/'}") << true
                                       << QVariant() << json("{'eventLink':'https://x/','targetBundleID':'a.b'}");
        QTest::newRow("with sizes") << json("{'targetBundleID':'a','eventLink':'e','width':640,'height':480}")
                                    << true << QVariant(640)
                                    << json("{'eventLink':'e','height':480,'targetBundleID':'a','width':640}");
        // A null width reads as absent and is left out when written.
        QTest::newRow("null width is absent") << json("{'targetBundleID':'a','eventLink':'e','width':null}")
                                              << true << QVariant() << json("{'eventLink':'e','targetBundleID':'a'}");
        // Width must be a whole JSON number that fits in int: 1.5, the text "640" and 1e12 are all
        // refused.
        QTest::newRow("width 1.5") << json("{'targetBundleID':'a','eventLink':'e','width':1.5}") << false
                                   << QVariant() << QByteArray();
        QTest::newRow("width as text") << json("{'targetBundleID':'a','eventLink':'e','width':'640'}")
                                       << false << QVariant() << QByteArray();
        QTest::newRow("width beyond int") << json("{'targetBundleID':'a','eventLink':'e','width':1e12}")
                                          << false << QVariant() << QByteArray();
        // A missing eventLink, a bundle id that is not text, a top-level array and text that is
        // not JSON all throw.
        QTest::newRow("no eventLink") << json("{'targetBundleID':'a'}") << false << QVariant() << QByteArray();
        QTest::newRow("bundle id a number") << json("{'targetBundleID':1,'eventLink':'e'}") << false
                                            << QVariant() << QByteArray();
        QTest::newRow("array") << json("[{'targetBundleID':'a','eventLink':'e'}]") << false << QVariant()
                               << QByteArray();
        QTest::newRow("not JSON") << QByteArray("targetBundleID=a") << false << QVariant() << QByteArray();
    }
    void configuration()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, valid);
        QFETCH(QVariant, width);
        QFETCH(QByteArray, written);
        if (!valid) {
            // Invalid rows must throw ExitAdConfigError; nothing else is checked for them.
            QVERIFY_THROWS_EXCEPTION(ExitAdConfigError, ExitAdConfigModel::fromJson(json));
            return;
        }
        const ExitAdConfigModel model = ExitAdConfigModel::fromJson(json);
        QCOMPARE(model.width.has_value(), width.isValid());
        if (width.isValid())
            QCOMPARE(*model.width, width.toInt());
        QCOMPARE(model.toJson(), written);
        // Writing and reading again must give an equal record.
        QCOMPARE(ExitAdConfigModel::fromJson(model.toJson()), model);
    }

    void navigationRule_data()
    {
        QTest::addColumn<QUrl>("url");
        QTest::addColumn<NavigationPolicy>("policy");
        const auto open = NavigationPolicy::openExternallyAndCancel;
        const auto allow = NavigationPolicy::allow;
        const auto refuse = NavigationPolicy::cancel;
        // An empty address and a bare fragment stay within the page, so they are allowed.
        QTest::newRow("no address") << QUrl() << allow;
        QTest::newRow("a place on the page") << QUrl("#more") << allow;
        // Only https with a host opens externally; scheme and host case do not matter, and a port
        // is accepted.
        QTest::newRow("store product page") << QUrl("https://apps.apple.com/app/id123") << open;
        QTest::newRow("another https page") << QUrl("https://promo.example/more.html") << open;
        QTest::newRow("upper-case scheme and host") << QUrl("HTTPS://STORE.EXAMPLE/app") << open;
        QTest::newRow("https with a port") << QUrl("https://store.example:8443/app") << open;
        // https without a host is refused like every other scheme and every relative or bare path
        // below.
        QTest::newRow("https without host") << QUrl("https:///etc/passwd") << refuse;
        QTest::newRow("plain http") << QUrl("http://store.example/app") << refuse;
        QTest::newRow("local file") << QUrl("file:///etc/passwd") << refuse;
        QTest::newRow("local file, upper-case scheme") << QUrl("FILE:///etc/passwd") << refuse;
        QTest::newRow("relative to the page") << QUrl("more.html") << refuse;
        QTest::newRow("absolute path") << QUrl("/etc/passwd") << refuse;
        QTest::newRow("script") << QUrl("javascript:alert(1)") << refuse;
        QTest::newRow("data") << QUrl("data:text/html,<p>x</p>") << refuse;
        QTest::newRow("resource") << QUrl("qrc:/images/icon.png") << refuse;
        QTest::newRow("mail") << QUrl("mailto:someone@example.com") << refuse;
        QTest::newRow("ftp") << QUrl("ftp://files.example/setup.dmg") << refuse;
        QTest::newRow("store app scheme") << QUrl("macappstore://apps.apple.com/app/id123") << refuse;
    }
    void navigationRule()
    {
        QFETCH(QUrl, url);
        QFETCH(NavigationPolicy, policy);
        QCOMPARE(decideNavigation(url), policy);
    }

    // Whatever is clicked, the page stays: secure links open in the browser, the rest does nothing.
    void linksNeverLeaveThePage_data()
    {
        QTest::addColumn<QUrl>("url");
        QTest::addColumn<bool>("opened");
        QTest::newRow("store product page") << QUrl("https://apps.apple.com/app/id42") << true;
        QTest::newRow("another https page") << QUrl("https://promo.example/more.html") << true;
        QTest::newRow("local file") << QUrl::fromLocalFile("/etc/os-release") << false;
        QTest::newRow("plain http") << QUrl("http://promo.example/more.html") << false;
        QTest::newRow("relative") << QUrl("os-release") << false;
        QTest::newRow("a place on the page") << QUrl("#more") << false;
    }
    void linksNeverLeaveThePage()
    {
        QFETCH(QUrl, url);
        QFETCH(bool, opened);
        // workspace.openedUrls collects the addresses the window hands on to be opened outside it.
        quill::test::FakeWorkspace workspace;
        ExitAdWindowController window(ExitAdConfigModel{"com.example.other", "https://promo.example/", 320, {}});
        // With width 320 and no height, the window's size comes out 320 by 360.
        QCOMPARE(window.size(), QSize(320, 360));
        // The "more" anchor gives "#more" a target on the page.
        window.setPage("<p>Try it</p><p><a name=\"more\">More</a></p>");
        const QString page = window.webView()->toPlainText();
        // Emitting the signal stands for a click on the link.
        emit window.webView()->anchorClicked(url);
        QCOMPARE(workspace.openedUrls, opened ? QList<QUrl>{url} : QList<QUrl>());
        QCOMPARE(window.webView()->toPlainText(), page);
        // An empty source shows the view never loaded the clicked address.
        QVERIFY(window.webView()->source().isEmpty());
    }

    void closingTheSheetEndsIt()
    {
        QWidget parent;
        parent.resize(400, 300);
        parent.show();
        // Owned by parent, which deletes it at the end of the test.
        auto* sheet = new ExitAdWindowController(ExitAdConfigModel{"a", "e", {}, {}}, &parent);
        sheet->setWindowModality(Qt::WindowModal);
        // Window-modal and opened with open(), so it is shown as a sheet over parent.
        QSignalSpy finished(sheet, &QDialog::finished);
        sheet->open();
        QVERIFY(sheet->isVisible());
        QVERIFY(QGuiApplication::modalWindow());
        sheet->close();
        // Closing emits finished exactly once, hides the sheet and leaves no modal window.
        QCOMPARE(finished.size(), 1);
        QVERIFY(!sheet->isVisible());
        QVERIFY(!QGuiApplication::modalWindow());
    }
};

QUILLSPAN_TEST_MAIN(TestExitAdWindowController)
#include "tst_ExitAdWindowController.moc"
