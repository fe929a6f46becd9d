// Which characters may start or extend a search, and how titles match a query.

#include "TestMain.h"

#include "launcher/SearchText.h"

using namespace quill;

class tst_SearchText : public QObject {
    Q_OBJECT

private slots:
    void nonSearchableCharacters_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("nonSearchable");
        // Letters with or without marks, digits, punctuation, symbols, emoji, the plain space and
        // the empty string are all searchable; control characters, private-use characters and the
        // no-break space are not.
        QTest::newRow("letter") << QStringLiteral("a") << false;
        QTest::newRow("accented letter") << QStringLiteral("\u00e9") << false;
        QTest::newRow("letter and combining mark") << QStringLiteral("e\u0301") << false;
        QTest::newRow("digit") << QStringLiteral("7") << false;
        QTest::newRow("punctuation") << QStringLiteral("-") << false;
        QTest::newRow("currency") << QStringLiteral("\u20ac") << false;
        QTest::newRow("emoji") << QString::fromUcs4(U"\U0001F600") << false;
        QTest::newRow("space") << QStringLiteral(" ") << false;
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("tab") << QStringLiteral("\t") << true;
        QTest::newRow("delete") << QStringLiteral("\u007f") << true;
        QTest::newRow("function key (private use)") << QStringLiteral("\uf702") << true;
        QTest::newRow("no-break space") << QStringLiteral("\u00a0") << true;
        // One non-searchable character anywhere, here a newline, marks the whole text.
        QTest::newRow("one bad among good") << QStringLiteral("ab\ncd") << true;
    }
    void nonSearchableCharacters()
    {
        QFETCH(QString, text);
        // QTEST compares the result with the row's nonSearchable column directly, without a QFETCH
        // for it.
        QTEST(containsNonSearchableCharacter(text), "nonSearchable");
    }

    void titleMatching_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("query");
        QTest::addColumn<bool>("matches");
        // Matching is a case-insensitive substring test that may span word boundaries: "xted" lies
        // inside "TextEdit".
        QTest::newRow("part of the title") << "TextEdit" << "edit" << true;
        QTest::newRow("upper-case query") << "TextEdit" << "EDIT" << true;
        QTest::newRow("across the words") << "TextEdit" << "xted" << true;
        // The composed é and e with a combining acute count as equal, while ß does not fold to SS
        // and é does not fold to e.
        QTest::newRow("composed and decomposed") << QStringLiteral("Caf\u00e9") << QStringLiteral("cafe\u0301") << true;
        QTest::newRow("no folding of sharp s") << QStringLiteral("Stra\u00dfe") << "STRASSE" << false;
        QTest::newRow("no diacritics folding") << QStringLiteral("Caf\u00e9") << "cafe" << false;
    }
    void titleMatching()
    {
        QFETCH(QString, title);
        QFETCH(QString, query);
        QTEST(titleMatchesSearch(title, query), "matches");
        // A missing title never matches, whatever the query.
        QVERIFY(!titleMatchesSearch(std::nullopt, query));
    }

    void queryIsTrimmed()
    {
        // Whitespace of any kind is trimmed from both ends, and text that is only whitespace
        // becomes empty.
        QCOMPARE(trimmedSearchText(QStringLiteral(" \t mail\n")), QStringLiteral("mail"));
        QVERIFY(trimmedSearchText(QStringLiteral("  \n")).isEmpty());
    }
};

QUILLSPAN_TEST_MAIN(tst_SearchText)
#include "tst_SearchText.moc"
