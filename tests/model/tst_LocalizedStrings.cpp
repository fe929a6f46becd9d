/*
 * Checks the LocalizedStrings text table with English forced as the first language. It checks that
 * each entry's text is its own key, how many keys and entries there are, the exact English of
 * selected accessors, that only category entries carry a comment, and how format fills
 * placeholders. Each data function feeds rows to the slot of the same name without the suffix, and
 * QFETCH reads them back by column name.
 */
#include "TestMain.h"

#include "model/LocalizedStrings.h"

#include <QSet>

using namespace quill;

namespace {
// English first, whatever the machine's language: this program checks the texts without a translation.
const bool englishFirst = qputenv("LANGUAGE", "en_US");
} // namespace

class TestLocalizedStrings : public QObject {
    Q_OBJECT

private slots:
    void everyEntryReadsAsItsKeyWithoutATranslation()
    {
        // Uses qputenv's result so that a failure to set the language shows here; the variable is
        // set during static initialization, before any slot runs.
        QVERIFY(englishFirst);
        QSet<QString> keys;
        for (const auto& entry : LocalizedStrings::entries()) {
            // With no translation, each text must equal its UTF-8 key exactly.
            QCOMPARE(entry.text(), QString::fromUtf8(entry.key));
            keys.insert(QString::fromUtf8(entry.key));
        }
        // 112 texts of the interface, the rights notice, the import's fallback (two), the updater's (two), the
        // failing saves' and unread settings' (eight), the unreadable layout's (two), the layout kept aside when the
        // layout file was replaced (two) and the damaged settings' (two); "Reset" and "Import" are two entries each.
        QCOMPARE(keys.size(), 131);
        // There are two more entries than keys: the second Reset and Import entries repeat a key,
        // which the set counts once.
        QCOMPARE(LocalizedStrings::entries().size(), std::size_t(133));
    }

    void keysAreExact_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        // U+2026 is the single ellipsis character, not three dots.
        const QString ellipsis(QChar(0x2026));
        QTest::newRow("ellipsis") << LocalizedStrings::openSettings() << "Open Settings" + ellipsis;
        QTest::newRow("two lines") << LocalizedStrings::couldNotDeleteApp() << "Could not delete %@.\n%@";
        QTest::newRow("welcome subtitle") << LocalizedStrings::welcomeSubtitle()
                                          << "A brand new app launching experience\nMake your workflow more efficient";
        QTest::newRow("setup complete")
            << LocalizedStrings::setupComplete()
            << "Setup complete, you can now start using Quillspan\nEnjoy the new app launching experience";
        QTest::newRow("layout not saved")
            << LocalizedStrings::appDeletedLayoutNotSaved()
            << "%@ was deleted, but Quillspan could not save the updated layout.\n%@";
        QTest::newRow("pixels") << LocalizedStrings::pixelsFormat() << "%d px";
        QTest::newRow("ampersand category") << LocalizedStrings::categoryHealthAndFitness() << "Health & Fitness";
        // The confirmation and the button share one key, so both accessors give the same text.
        QTest::newRow("reset pair") << LocalizedStrings::resetConfirm() << LocalizedStrings::reset();
        QTest::newRow("import pair") << LocalizedStrings::importConfirm() << LocalizedStrings::importButton();
        QTest::newRow("ok") << LocalizedStrings::ok() << "Ok";
    }

    void keysAreExact()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(text, expected);
    }

    void onlyCategoriesCarryAComment()
    {
        int categories = 0;
        for (const auto& entry : LocalizedStrings::entries()) {
            // An entry counts as a category by its accessor name's prefix; each category must
            // carry exactly "App category" and every other entry an empty comment.
            const bool category = QByteArray(entry.accessorName).startsWith("category");
            QCOMPARE(QByteArray(entry.comment), category ? QByteArray("App category") : QByteArray());
            categories += category;
        }
        QCOMPARE(categories, 21);
    }

    void placeholdersAreFilledInOnePass_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("expected");

        QTest::newRow("one text") << "Delete %@?" << QStringList{"Notes"} << "Delete Notes?";
        QTest::newRow("number") << "%d px" << QStringList{"150"} << "150 px";
        QTest::newRow("two texts") << "Could not delete %@.\n%@" << QStringList{"Notes", "Permission denied"}
                                   << "Could not delete Notes.\nPermission denied";
        // Inserted text is not scanned again: a %@ inside an argument stays literal instead of
        // taking the next argument.
        QTest::newRow("name holding a placeholder")
            << "Could not delete %@.\n%@" << QStringList{"My %@ App", "Failed"} << "Could not delete My %@ App.\nFailed";
        QTest::newRow("name holding a Qt marker")
            << "%@ was deleted, but it failed.\n%@" << QStringList{"%1 %2", "disk full"}
            << "%1 %2 was deleted, but it failed.\ndisk full";
        QTest::newRow("name holding a position") << "Delete %@?" << QStringList{"%1$@%%"} << "Delete %1$@%%?";
        QTest::newRow("positions") << "%2$@, then %1$@" << QStringList{"a", "b"} << "b, then a";
        QTest::newRow("percent sign") << "100%% of %@" << QStringList{"apps"} << "100% of apps";
        // A placeholder without an argument stays as written.
        QTest::newRow("missing argument") << "%@ and %@" << QStringList{"one"} << "one and %@";
        // Positions count from one; a position past the arguments, zero, or a number too large to
        // hold all leave the placeholder untouched.
        QTest::newRow("position out of range") << "%3$@" << QStringList{"a"} << "%3$@";
        QTest::newRow("position zero") << "%0$@" << QStringList{"a"} << "%0$@";
        QTest::newRow("huge position") << "%99999999999999999999$@" << QStringList{"a"} << "%99999999999999999999$@";
        // An unrecognized conversion is copied as is and uses up no argument, so x fills the %@
        // after it.
        QTest::newRow("unknown conversion") << "%s and %@" << QStringList{"x"} << "%s and x";
        QTest::newRow("trailing percent") << "50%" << QStringList{} << "50%";
        QTest::newRow("no placeholders") << "Quit" << QStringList{"unused"} << "Quit";
    }

    void placeholdersAreFilledInOnePass()
    {
        QFETCH(QString, format);
        QFETCH(QStringList, arguments);
        QFETCH(QString, expected);
        QCOMPARE(LocalizedStrings::format(format, arguments), expected);
    }
};

QUILLSPAN_TEST_MAIN(TestLocalizedStrings)
#include "tst_LocalizedStrings.moc"
