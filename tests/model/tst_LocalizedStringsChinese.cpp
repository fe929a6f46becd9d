/*
 * Runs the text table with Simplified Chinese first and English behind it. Every entry must find a
 * translation, and translated texts must still take their arguments through format, with inserted
 * text left as is and the reset pair still sharing one text.
 */
#include "TestMain.h"

#include "model/LocalizedStrings.h"

using namespace quill;

namespace {
// A user who reads Simplified Chinese first; the main bundle ships its translation of the text table.
const bool chineseFirst = qputenv("LANGUAGE", "zh_CN:en");
} // namespace

class TestLocalizedStringsChinese : public QObject {
    Q_OBJECT

private slots:
    void everyEntryIsTranslated()
    {
        QVERIFY(chineseFirst);
        for (const auto& entry : LocalizedStrings::entries()) {
            const QString text = entry.text();
            // A text equal to its key means no Chinese translation was found; the key is printed
            // on failure.
            QVERIFY2(!text.isEmpty() && text != QString::fromUtf8(entry.key), entry.key);
        }
    }

    void translationsKeepTheirPlaceholders_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("expected");
        QTest::newRow("ellipsis") << LocalizedStrings::openSettings() << QStringList{}
                                  << QString::fromUtf8("打开设置…");
        QTest::newRow("category") << LocalizedStrings::categoryHealthAndFitness() << QStringList{}
                                  << QString::fromUtf8("健康与健身");
        // The argument's own %@ must come out literally: the same single pass as in English.
        QTest::newRow("delete") << LocalizedStrings::deleteAppQuestion() << QStringList{"%@ App"}
                                << QString::fromUtf8("删除 %@ App？");
        // Both placeholders survive translation in order, around the ideographic full stop and the
        // line break.
        QTest::newRow("two lines") << LocalizedStrings::couldNotDeleteApp() << QStringList{"A", "B"}
                                   << QString::fromUtf8("无法删除 A。\nB");
        QTest::newRow("pixels") << LocalizedStrings::pixelsFormat() << QStringList{"150"}
                                << QString::fromUtf8("150 像素");
        // The two entries that share a key translate to one text.
        QTest::newRow("reset pair") << LocalizedStrings::resetConfirm() << QStringList{} << LocalizedStrings::reset();
    }

    void translationsKeepTheirPlaceholders()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, arguments);
        QFETCH(QString, expected);
        QCOMPARE(LocalizedStrings::format(text, arguments), expected);
    }
};

QUILLSPAN_TEST_MAIN(TestLocalizedStringsChinese)
#include "tst_LocalizedStringsChinese.moc"
