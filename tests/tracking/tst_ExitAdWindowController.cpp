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

Q_DECLARE_METATYPE(quill::NavigationPolicy)

class TestExitAdWindowController : public QObject {
    Q_OBJECT

private slots:
    void configuration_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QVariant>("width"); // invalid: absent
        QTest::addColumn<QByteArray>("written");
        QTest::newRow("required only") << json("{'targetBundleID':'a.b','eventLink':'https://x/'}") << true
                                       << QVariant() << json("{'eventLink':'https://x/','targetBundleID':'a.b'}");
        QTest::newRow("with sizes") << json("{'targetBundleID':'a','eventLink':'e','width':640,'height':480}")
                                    << true << QVariant(640)
                                    << json("{'eventLink':'e','height':480,'targetBundleID':'a','width':640}");
        QTest::newRow("null width is absent") << json("{'targetBundleID':'a','eventLink':'e','width':null}")
                                              << true << QVariant() << json("{'eventLink':'e','targetBundleID':'a'}");
        QTest::newRow("width 1.5") << json("{'targetBundleID':'a','eventLink':'e','width':1.5}") << false
                                   << QVariant() << QByteArray();
        QTest::newRow("width as text") << json("{'targetBundleID':'a','eventLink':'e','width':'640'}")
                                       << false << QVariant() << QByteArray();
        QTest::newRow("width beyond int") << json("{'targetBundleID':'a','eventLink':'e','width':1e12}")
                                          << false << QVariant() << QByteArray();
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
            QVERIFY_THROWS_EXCEPTION(ExitAdConfigError, ExitAdConfigModel::fromJson(json));
            return;
        }
        const ExitAdConfigModel model = ExitAdConfigModel::fromJson(json);
        QCOMPARE(model.width.has_value(), width.isValid());
        if (width.isValid())
            QCOMPARE(*model.width, width.toInt());
        QCOMPARE(model.toJson(), written);
        QCOMPARE(ExitAdConfigModel::fromJson(model.toJson()), model);
    }

    void navigationRule_data()
    {
        QTest::addColumn<QUrl>("url");
        QTest::addColumn<NavigationPolicy>("policy");
        const auto open = NavigationPolicy::openExternallyAndCancel;
        const auto allow = NavigationPolicy::allow;
        QTest::newRow("no address") << QUrl() << allow;
        QTest::newRow("product page") << QUrl("https://store.example/app/id123") << open;
        QTest::newRow("the prefix exactly") << QUrl("https://store.example/") << open;
        QTest::newRow("host without slash") << QUrl("https://store.example") << allow;
        QTest::newRow("longer host") << QUrl("https://store.example.evil.net/app") << allow;
        QTest::newRow("host as user name") << QUrl("https://store.example@evil.net/app") << allow;
        QTest::newRow("explicit port") << QUrl("https://store.example:443/app") << allow;
        QTest::newRow("plain http") << QUrl("http://store.example/app") << allow;
        QTest::newRow("upper-case scheme and host") << QUrl("HTTPS://STORE.EXAMPLE/app") << open;
        QTest::newRow("prefix in the path") << QUrl("https://other.example/https://store.example/") << allow;
        QTest::newRow("page link") << QUrl("https://promo.example/more.html") << allow;
    }
    void navigationRule()
    {
        QFETCH(QUrl, url);
        QFETCH(NavigationPolicy, policy);
        QCOMPARE(decideNavigation(url, "https://store.example/"), policy);
    }

    void storeLinksOpenInTheBrowserAndThePageStays()
    {
        quill::test::FakeWorkspace workspace;
        ExitAdWindowController window(ExitAdConfigModel{"com.example.other", "https://promo.example/", 320, {}});
        QCOMPARE(window.size(), QSize(320, 360));
        window.setPage("<p>Try it</p>");
        const QString page = window.webView()->toPlainText();
        const QUrl store(QString::fromLatin1(appStoreWebPrefix) + "app/id42");
        emit window.webView()->anchorClicked(store);
        QCOMPARE(workspace.openedUrls, QList<QUrl>{store});
        QCOMPARE(window.webView()->toPlainText(), page);
        QVERIFY(window.webView()->source().isEmpty());

        const QUrl other("https://promo.example/more.html");
        emit window.webView()->anchorClicked(other);
        QCOMPARE(workspace.openedUrls.size(), 1);
        QCOMPARE(window.webView()->source(), other);
    }

    void closingTheSheetEndsIt()
    {
        QWidget parent;
        parent.resize(400, 300);
        parent.show();
        auto* sheet = new ExitAdWindowController(ExitAdConfigModel{"a", "e", {}, {}}, &parent);
        sheet->setWindowModality(Qt::WindowModal);
        QSignalSpy finished(sheet, &QDialog::finished);
        sheet->open();
        QVERIFY(sheet->isVisible());
        QVERIFY(QGuiApplication::modalWindow());
        sheet->close();
        QCOMPARE(finished.size(), 1);
        QVERIFY(!sheet->isVisible());
        QVERIFY(!QGuiApplication::modalWindow());
    }
};

QUILLSPAN_TEST_MAIN(TestExitAdWindowController)
#include "tst_ExitAdWindowController.moc"
