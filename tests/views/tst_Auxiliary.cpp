#include "TestMain.h"
#include "views/Auxiliary.h"

#include <QGuiApplication>

using namespace quill;

class tst_Auxiliary : public QObject {
    Q_OBJECT

private slots:
    void fromHex_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("red");
        QTest::addColumn<int>("green");
        QTest::addColumn<int>("blue");
        QTest::newRow("light surface") << "F7F7F7" << 247 << 247 << 247;
        QTest::newRow("dark surface") << "2C2E2F" << 44 << 46 << 47;
        QTest::newRow("lower case") << "2c2e2f" << 44 << 46 << 47;
        QTest::newRow("space and 0x prefix") << " 0x2C2E2F" << 44 << 46 << 47;
        QTest::newRow("0X prefix after newline") << "\n0X2C2E2F" << 44 << 46 << 47;
        QTest::newRow("stops at first non-digit") << "2C2E2Fzz" << 44 << 46 << 47;
        QTest::newRow("number sign scans nothing") << "#F7F7F7" << 0 << 0 << 0;
        QTest::newRow("not expanded") << "FFF" << 0 << 15 << 255;
        QTest::newRow("eight digits lose the first two") << "80112233" << 0x11 << 0x22 << 0x33;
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
        QTest::newRow("mid grey is light") << QColor(128, 128, 128) << false;
        QTest::newRow("just below mid grey") << QColor(127, 127, 127) << true;
    }

    void darkAppearance()
    {
        QFETCH(QColor, window);
        QFETCH(bool, dark);
        QPalette palette;
        palette.setColor(QPalette::Window, window);
        palette.setColor(QPalette::WindowText, dark ? Qt::white : Qt::black);
        QCOMPARE(isDarkAppearance(palette), dark);
    }

    void applicationAppearanceFollowsItsPalette()
    {
        const QPalette saved = QGuiApplication::palette();
        QPalette dark = saved;
        dark.setColor(QPalette::Window, QColor(0x20, 0x20, 0x20));
        QGuiApplication::setPalette(dark);
        QVERIFY(isDarkAppearance());
        QPalette light = saved;
        light.setColor(QPalette::Window, QColor(0xF0, 0xF0, 0xF0));
        QGuiApplication::setPalette(light);
        QVERIFY(!isDarkAppearance());
        QGuiApplication::setPalette(saved);
    }
};

QUILLSPAN_TEST_MAIN(tst_Auxiliary)
#include "tst_Auxiliary.moc"
