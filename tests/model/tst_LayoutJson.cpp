#include "TestMain.h"

#include "model/LayoutJson.h"

#include <QRandomGenerator>

#include <limits>

using namespace quill;
using Item = LauchpadItem;
using Kind = LayoutJson::Error::Kind;

// Needed so Item and Kind can be QTest data columns and be fetched with QFETCH.
Q_DECLARE_METATYPE(quill::LauchpadItem)
Q_DECLARE_METATYPE(quill::LayoutJson::Error::Kind)

namespace {

// Builds an app item whose id doubles as its bundle id.
Item app(const QString& id, std::optional<QString> title, double date, QByteArray bookmark)
{
    return Item(id, std::move(title), Item::AppInfo{id, date, std::move(bookmark)});
}

Item page(const QString& id, std::vector<Item> items, std::optional<QString> title = std::nullopt)
{
    return Item(id, std::move(title), Item::Page{std::move(items)});
}

// One item per content case, titles absent, empty and present, dates with fractions and the distant past.
std::vector<Item> everyKindOfItem()
{
    // A folder with two pages, one titled and one untitled and empty; the bookmark contains a zero
    // byte, so it must survive as binary data rather than as text.
    const Item folder("folder-1", QStringLiteral("Utilities"),
                      Item::Folder{{page("folder-1-page-0",
                                         {app("com.apple.Terminal", QStringLiteral("Terminal"), 7.25e8 + 0.125,
                                              QByteArray("\x00\x01\xfe\xff", 4))},
                                         QStringLiteral("Page 1")),
                                    page("folder-1-page-1", {})}});
    // The second page uses a non-ASCII id and a title with a character outside the Basic
    // Multilingual Plane, which a QString stores as a surrogate pair.
    return {page("page-0",
                 {app("com.apple.Safari", QStringLiteral("Safari"), 123456789.987654321, "bookmark"),
                  app("com.example.untitled", std::nullopt, Item::AppInfo::distantPast, {}),
                  app("com.example.empty", QString(), -0.5, "a"), folder,
                  Item(QStringLiteral("placeholder"), std::nullopt, Item::Placeholder{}),
                  Item(QStringLiteral("u-1"), QStringLiteral("Widget"), Item::Unknown{})},
                 QStringLiteral("Page 1")),
            page("page-1", {app(QStringLiteral("caf\u00e9"), QStringLiteral("\u00c9t\u00e9 \U0001F600"), 0, "xy")})};
}

// Parses text, then decodes it as an item list; either step may throw LayoutJson::Error.
std::vector<Item> decodeDocument(const QByteArray& text)
{
    return LayoutJson::decodeItems(LayoutJson::fromDocument(text));
}

// Builds a chain of depth items: nested(3) gives level-2 holding level-1 holding leaf, three
// levels in all.
Item nested(int depth)
{
    Item item = page(QStringLiteral("leaf"), {});
    for (int level = 1; level < depth; ++level)
        item = page(QStringLiteral("level-%1").arg(level), {item});
    return item;
}

// The same chain as JSON text with every outer id x, wrapped in an array so it reads as an item
// list; the leaf counts as one level, as in nested.
QByteArray nestedText(int depth)
{
    QByteArray text = R"({"id":"leaf","content":{"page":{"items":[]}}})";
    for (int level = 1; level < depth; ++level)
        text = R"({"id":"x","content":{"page":{"items":[)" + text + "]}}}";
    return '[' + text + ']';
}

// What reading a document gives: its items, or its error's kind, path and description.
struct Outcome {
    std::vector<Item> items;
    // Kind number, coding path joined with / and description, separated by spaces; empty when the
    // read succeeded, so two outcomes match only if both items and error details agree.
    QString error;
};

// Runs read and catches only LayoutJson::Error; any other exception escapes and fails the test
// instead of passing as an error outcome.
template <class Read>
Outcome outcomeOf(Read&& read)
{
    try {
        return {read(), {}};
    } catch (const LayoutJson::Error& error) {
        return {{}, QStringLiteral("%1 %2 %3")
                        .arg(int(error.kind()))
                        .arg(error.codingPath().join(QLatin1Char('/')), error.description())};
    }
}

} // namespace

class TestLayoutJson : public QObject {
    Q_OBJECT

private slots:
    void roundTripKeepsEveryValue()
    {
        const std::vector<Item> items = everyKindOfItem();
        // Every content case is encoded and read back, and the items must compare equal, so no
        // value is lost or altered in transit.
        const QByteArray text = LayoutJson::toDocument(LayoutJson::encode(items));
        QVERIFY(decodeDocument(text) == items);
        // Writing is deterministic: the same values give the same text.
        QCOMPARE(LayoutJson::toDocument(LayoutJson::encode(decodeDocument(text))), text);
    }

    void writtenForm()
    {
        // An app without a title and an item with an empty title show that an absent title writes
        // no member while an empty one writes "".
        const Item item = page("p", {app("com.a", std::nullopt, 978307200.5, QByteArray("\x01\x02", 2)),
                                     Item("x", QString(), Item::Placeholder{})});
        // The exact text: members in sorted key order, four-space indentation, app info nested
        // under _0, the bookmark as Base64, the date as a plain number and a final line end.
        const QByteArray expected = R"({
    "content": {
        "page": {
            "items": [
                {
                    "content": {
                        "app": {
                            "_0": {
                                "bookmark": "AQI=",
                                "bundleID": "com.a",
                                "modificationDate": 978307200.5
                            }
                        }
                    },
                    "id": "com.a"
                },
                {
                    "content": {
                        "placeholder": {
                        }
                    },
                    "id": "x",
                    "title": ""
                }
            ]
        }
    },
    "id": "p"
}
)";
        QCOMPARE(LayoutJson::toDocument(LayoutJson::encode(item)), expected);
    }

    // Texts another writer might produce; each must read as the expected item despite key order,
    // spacing, escapes and extra members.
    void readsForeignText_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<Item>("expected");

        const Item safari = app("com.apple.Safari", QStringLiteral("Safari/Web"), 1.5, "ab");
        QTest::newRow("compact, other key order, escaped slash")
            << QByteArray(R"({"content":{"app":{"_0":{"modificationDate":1.5,"bookmark":"YWI=","bundleID":)"
                          R"("com.apple.Safari"}}},"title":"Safari\/Web","id":"com.apple.Safari"})")
            << safari;
        // 15e-1 is 1.5 in exponent form, so this reads as the same item as the compact row.
        QTest::newRow("whitespace, tabs and line ends")
            << QByteArray("\r\n\t{ \"id\" :\n\"com.apple.Safari\" ,\t\"title\":\"Safari/Web\",\r\n\"content\":{ \"app\""
                          ": {\"_0\" : {\"bundleID\":\"com.apple.Safari\",\"modificationDate\":15e-1,"
                          "\"bookmark\":\"YWI=\"}}}}  \n")
            << safari;
        // Members the format does not know are ignored at the item, content, case and app-info
        // levels.
        QTest::newRow("unknown members at every level")
            << QByteArray(R"({"id":"com.apple.Safari","title":"Safari/Web","extra":[1,2],"content":{"app":{"_0":)"
                          R"({"bundleID":"com.apple.Safari","modificationDate":1.5,"bookmark":"YWI=","x":null},)"
                          R"("y":true},"note":"ignored"}})")
            << safari;
        QTest::newRow("unicode escapes") << QByteArray(R"({"id":"caf\u00e9","title":"\ud83d\ude00",)"
                                                       R"("content":{"unknown":{}}})")
                                         << Item(QStringLiteral("caf\u00e9"), QStringLiteral("\U0001F600"),
                                                 Item::Unknown{});
        QTest::newRow("null title") << QByteArray(R"({"id":"u","title":null,"content":{"unknown":{}}})")
                                    << Item("u", std::nullopt, Item::Unknown{});
        QTest::newRow("no title") << QByteArray(R"({"id":"u","content":{"placeholder":{}}})")
                                  << Item("u", std::nullopt, Item::Placeholder{});
        QTest::newRow("empty title") << QByteArray(R"({"id":"u","title":"","content":{"placeholder":{}}})")
                                     << Item("u", QString(), Item::Placeholder{});
        QTest::newRow("members inside placeholder")
            << QByteArray(R"({"id":"u","content":{"placeholder":{"a":1,"items":[]}}})")
            << Item("u", std::nullopt, Item::Placeholder{});
        QTest::newRow("members inside unknown") << QByteArray(R"({"id":"u","content":{"unknown":{"b":{}}}})")
                                                << Item("u", std::nullopt, Item::Unknown{});
        // The integer date -63114076800 must read as AppInfo::distantPast, and the unpadded YWI
        // must give the same bookmark as YWI= above.
        QTest::newRow("integer date, unpadded bookmark")
            << QByteArray(R"({"id":"a","content":{"app":{"_0":{"bundleID":"a","modificationDate":-63114076800,)"
                          R"("bookmark":"YWI"}}}})")
            << app("a", std::nullopt, Item::AppInfo::distantPast, "ab");
    }

    void readsForeignText()
    {
        QFETCH(QByteArray, text);
        QFETCH(Item, expected);
        const Item item = LayoutJson::decodeItem(LayoutJson::fromDocument(text));
        QVERIFY(item == expected);
        // Checks title presence separately, so a null or missing title and an empty one are told
        // apart.
        QCOMPARE(item.title().has_value(), expected.title().has_value());
    }

    // Content holding both app and an unknown widget member reads as an app; writing it back keeps
    // only the app key, so the extra member is lost.
    void extraCaseSiblingIsDroppedOnRewrite()
    {
        const QByteArray text = R"({"id":"a","content":{"app":{"_0":{"bundleID":"a","modificationDate":2,)"
                                R"("bookmark":""}},"widget":{"size":2}}})";
        const Item item = LayoutJson::decodeItem(LayoutJson::fromDocument(text));
        QVERIFY(item.appInfo());
        const QJsonObject content = LayoutJson::encode(item).value(QLatin1String("content")).toObject();
        QCOMPARE(content.keys(), QStringList{QStringLiteral("app")});
    }

    void readErrors_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("description");

        // Description expected whenever the content object does not hold exactly one known case.
        const QString invalidKeys = QStringLiteral("Invalid number of keys found, expected one.");
        // Puts the faulty item at index 1 after a valid one, so every expected path starts with 1
        // and shows that the error was found in the second element.
        const auto wrap = [](const QByteArray& content) {
            return R"([{"id":"ok","content":{"unknown":{}}},{"id":"p","content":)" + content + "}]";
        };
        QTest::newRow("empty content object") << wrap("{}") << Kind::typeMismatch << "1/content" << invalidKeys;
        // An unknown member on its own does not count as a case, so it fails the same way as an
        // empty object.
        QTest::newRow("only an unknown member") << wrap(R"({"widget":{}})") << Kind::typeMismatch << "1/content"
                                                << invalidKeys;
        QTest::newRow("page and folder") << wrap(R"({"page":{"items":[]},"folder":{"pages":[]}})")
                                         << Kind::typeMismatch << "1/content" << invalidKeys;
        QTest::newRow("placeholder and unknown") << wrap(R"({"placeholder":{},"unknown":{}})") << Kind::typeMismatch
                                                 << "1/content" << invalidKeys;
        QTest::newRow("content is an array") << wrap("[]") << Kind::typeMismatch << "1/content" << QString();
        QTest::newRow("case value is an array") << wrap(R"({"page":[]})") << Kind::typeMismatch
                                                << "1/content/page" << QString();
        QTest::newRow("placeholder is null") << wrap(R"({"placeholder":null})") << Kind::typeMismatch
                                             << "1/content/placeholder" << QString();
        QTest::newRow("page is null") << wrap(R"({"page":null})") << Kind::typeMismatch << "1/content/page"
                                      << QString();
        QTest::newRow("app is null") << wrap(R"({"app":null})") << Kind::typeMismatch << "1/content/app" << QString();
        // A missing key is reported at the path of the object that lacks it, and the description
        // names the key.
        QTest::newRow("app without _0") << wrap(R"({"app":{"0":{}}})") << Kind::keyNotFound << "1/content/app"
                                        << QStringLiteral("No value associated with key \"_0\".");
        QTest::newRow("page without items") << wrap(R"({"page":{"item":[]}})") << Kind::keyNotFound
                                            << "1/content/page" << QString();
        QTest::newRow("folder without pages, deep")
            << wrap(R"({"page":{"items":[{"id":"f","content":{"folder":{"pages":[{"id":"fp","content":)"
                    R"({"page":{"items":[{"id":"g","content":{"folder":{}}}]}}}]}}}]}})")
            << Kind::keyNotFound << "1/content/page/items/0/content/folder/pages/0/content/page/items/0/content/folder"
            << QString();
        QTest::newRow("app info without bookmark")
            << wrap(R"({"app":{"_0":{"bundleID":"a","modificationDate":1}}})") << Kind::keyNotFound
            << "1/content/app/_0" << QStringLiteral("No value associated with key \"bookmark\".");
        QTest::newRow("bookmark not Base64")
            << wrap(R"({"app":{"_0":{"bundleID":"a","modificationDate":1,"bookmark":"a b!"}}})")
            << Kind::dataCorrupted << "1/content/app/_0/bookmark" << QString();
        // A wrong type is reported at the member itself, one step deeper than a missing key.
        QTest::newRow("date is a string")
            << wrap(R"({"app":{"_0":{"bundleID":"a","modificationDate":"1","bookmark":""}}})")
            << Kind::typeMismatch << "1/content/app/_0/modificationDate" << QString();
        // null where a string is required is valueNotFound, not typeMismatch.
        QTest::newRow("bundle id is null")
            << wrap(R"({"app":{"_0":{"bundleID":null,"modificationDate":1,"bookmark":""}}})")
            << Kind::valueNotFound << "1/content/app/_0/bundleID" << QString();
        QTest::newRow("no id") << QByteArray(R"([{"content":{"unknown":{}}}])") << Kind::keyNotFound << "0"
                               << QString();
        QTest::newRow("id is a number") << QByteArray(R"([{"id":5,"content":{"unknown":{}}}])")
                                        << Kind::typeMismatch << "0/id" << QString();
        QTest::newRow("title is a number") << QByteArray(R"([{"id":"a","title":5,"content":{"unknown":{}}}])")
                                           << Kind::typeMismatch << "0/title" << QString();
        QTest::newRow("no content") << QByteArray(R"([{"id":"a"}])") << Kind::keyNotFound << "0" << QString();
        QTest::newRow("item is a string") << QByteArray(R"(["a"])") << Kind::typeMismatch << "0" << QString();
        // The root must be an array; a fault at the root has an empty path.
        QTest::newRow("root is an object") << QByteArray(R"({"id":"a"})") << Kind::typeMismatch << "" << QString();
        // 1e400 is beyond the range of a double; the failure comes from parsing, so it is
        // dataCorrupted with an empty path rather than an error at the date.
        QTest::newRow("number out of range")
            << wrap(R"({"app":{"_0":{"bundleID":"a","modificationDate":1e400,"bookmark":""}}})")
            << Kind::dataCorrupted << "" << QString();
        QTest::newRow("not JSON") << QByteArray("[{\"id\":") << Kind::dataCorrupted << "" << QString();
        QTest::newRow("empty text") << QByteArray() << Kind::dataCorrupted << "" << QString();
    }

    // An empty expected description means only the kind and path are checked.
    void readErrors()
    {
        QFETCH(QByteArray, text);
        QFETCH(Kind, kind);
        QFETCH(QString, path);
        QFETCH(QString, description);
        try {
            decodeDocument(text);
            QFAIL("the read succeeded");
        } catch (const LayoutJson::Error& error) {
            QCOMPARE(error.kind(), kind);
            QCOMPARE(error.codingPath().join(QLatin1Char('/')), path);
            if (!description.isEmpty())
                QCOMPARE(error.description(), description);
        }
    }

    // decodeContent extends the path it is given, and what() appends that path, joined with /,
    // after the description.
    void codingPathStartsAtTheGivenPath()
    {
        try {
            LayoutJson::decodeContent(QJsonObject{}, {QStringLiteral("rootPages"), QStringLiteral("3"),
                                                      QStringLiteral("content")});
            QFAIL("the read succeeded");
        } catch (const LayoutJson::Error& error) {
            QCOMPARE(error.codingPath(), (QStringList{"rootPages", "3", "content"}));
            QCOMPARE(QByteArray(error.what()),
                     QByteArray("Invalid number of keys found, expected one. (at rootPages/3/content)"));
        }
    }

    void nestingLimit()
    {
        // As deep as allowed: written and read back.
        const Item deepest = nested(Item::maximumDepth);
        const QByteArray text = LayoutJson::toDocument(LayoutJson::encode(std::vector<Item>{deepest}));
        QVERIFY(decodeDocument(text) == std::vector<Item>{deepest});

        // One level more: refused both ways, without a partial result.
        QVERIFY_THROWS_EXCEPTION(LayoutJson::Error, LayoutJson::encode(nested(Item::maximumDepth + 1)));
        try {
            decodeDocument(nestedText(Item::maximumDepth + 1));
            QFAIL("the read succeeded");
        } catch (const LayoutJson::Error& error) {
            // Input nested too deep counts as dataCorrupted, the same kind as unparsable text.
            QCOMPARE(error.kind(), Kind::dataCorrupted);
        }
        // Far deeper than any parser allows: a clean failure, no crash.
        QVERIFY_THROWS_EXCEPTION(LayoutJson::Error, decodeDocument(nestedText(10000)));
    }

    void nonFiniteDatesAreNotWritten_data()
    {
        QTest::addColumn<double>("date");
        QTest::newRow("infinity") << std::numeric_limits<double>::infinity();
        QTest::newRow("-infinity") << -std::numeric_limits<double>::infinity();
        QTest::newRow("NaN") << std::numeric_limits<double>::quiet_NaN();
    }

    // Each non-finite date must make encode throw invalidValue with the full path down to the
    // date, since JSON numbers cannot hold infinity or NaN.
    void nonFiniteDatesAreNotWritten()
    {
        QFETCH(double, date);
        const std::vector<Item> items{page("p", {app("a", std::nullopt, date, {})})};
        try {
            LayoutJson::encode(items);
            QFAIL("the write succeeded");
        } catch (const LayoutJson::Error& error) {
            QCOMPARE(error.kind(), Kind::invalidValue);
            QCOMPARE(error.codingPath().join(QLatin1Char('/')),
                     QStringLiteral("0/content/page/items/0/content/app/_0/modificationDate"));
        }
    }

    // Each text is given to quickRead without member names; quick is true when it returns items,
    // and the encoder's own output is expected to be quick.
    void quickReaderAgreesWithTheExactOne_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("quick"); // whether the quick reader reads it rather than leaving it to the exact one

        const auto item = [](const QByteArray& members) {
            return R"([{"id":"a",)" + members + "}]";
        };
        const auto app = [&item](const QByteArray& info) {
            return item(R"("content":{"app":{"_0":{)" + info + "}}}");
        };
        QTest::newRow("every kind of item") << LayoutJson::toDocument(LayoutJson::encode(everyKindOfItem())) << true;
        QTest::newRow("compact, other key order, escapes")
            << QByteArray(R"([{"content":{"app":{"_0":{"modificationDate":1.5,"bookmark":"YWI=","bundleID":"a\/b"}}},)"
                          "\"title\":\"\\\"q\\\"\\\\\\b\\f\\n\\r\\t\\u00e9\\ud83d\\ude00\",\"id\":\"a\"}]")
            << true;
        QTest::newRow("whitespace everywhere") << QByteArray(" \r\n\t[ { \"id\" : \"a\" , \"content\" : "
                                                             "{ \"unknown\" : { } } } ] \n")
                                               << true;
        QTest::newRow("unknown members of every type")
            << item(R"("x":[1,-2.5e3,true,false,null,{"y":"z"},[]],"content":{"placeholder":{"items":7}},"n":{})")
            << true;
        QTest::newRow("escaped member names") << item(R"("\u0074itle":"T","c\u006fntent":{"unknown":{}})") << true;
        QTest::newRow("raw UTF-8 text") << item("\"title\":\"\xc3\x89t\xc3\xa9 \xf0\x9f\x98\x80\","
                                               "\"content\":{\"unknown\":{}}")
                                        << true;
        QTest::newRow("null title") << item(R"("title":null,"content":{"unknown":{}})") << true;
        // Joins two app items in one array: mid(1) drops the leading [ and chopped(1) the trailing
        // ], giving [item,item]. The second date has more digits than a 64-bit integer holds.
        QTest::newRow("integer, negative zero and huge dates")
            << QByteArray("[" + app(R"("bundleID":"a","modificationDate":-0,"bookmark":"")").mid(1).chopped(1) + "," +
                          app(R"("bundleID":"b","modificationDate":12345678901234567890,"bookmark":"YWI")").mid(1))
            << true;
        QTest::newRow("fractions and exponents")
            << app(R"("bundleID":"a","modificationDate":1.0E+2,"bookmark":"","x":0.1e-2)") << true;
        // A root object is declined when no member names are given.
        QTest::newRow("root object") << QByteArray(R"({"rootPages":[],"hiddenApps":[]})")
                                                            << false;

        // Left to the exact reader: errors, and what it alone knows how to read.
        QTest::newRow("duplicate id") << item(R"("id":"b","content":{"unknown":{}})") << false;
        QTest::newRow("the same case twice") << item(R"("content":{"unknown":{},"unknown":{"a":1}})") << false;
        QTest::newRow("two cases") << item(R"("content":{"unknown":{},"placeholder":{}})") << false;
        // The same item preceded by a byte order mark.
        QTest::newRow("byte order mark") << "\xef\xbb\xbf" + item(R"("content":{"unknown":{}})") << false;
        QTest::newRow("lone surrogate") << item(R"("title":"\ud800","content":{"unknown":{}})") << false;
        QTest::newRow("control character") << item("\"title\":\"a\tb\",\"content\":{\"unknown\":{}}")
                                           << false;
        QTest::newRow("noncharacter") << item(R"("title":"\uffff","content":{"unknown":{}})") << false;
        QTest::newRow("invalid UTF-8") << item("\"title\":\"\xc0\xaf\",\"content\":{\"unknown\":{}}")
                                       << false;
        QTest::newRow("bookmark with an escape")
            << app(R"("bundleID":"a","modificationDate":1,"bookmark":"YW\u0049=")") << false;
        QTest::newRow("date out of range") << app(R"("bundleID":"a","modificationDate":1e400,"bookmark":"")")
                                           << false;
        QTest::newRow("loose number") << app(R"("bundleID":"a","modificationDate":01,"bookmark":"")") << false;
        QTest::newRow("title is a number") << item(R"("title":1,"content":{"unknown":{}})") << false;
        QTest::newRow("bookmark not Base64") << app(R"("bundleID":"a","modificationDate":1,"bookmark":"a!")")
                                             << false;
        QTest::newRow("missing content") << item(R"("title":"t")") << false;
        QTest::newRow("trailing comma") << QByteArray(R"([{"id":"a","content":{"unknown":{}}},])") << false;
        QTest::newRow("text after the root") << item(R"("content":{"unknown":{}})") + " x" << false;
        // An unknown member nested 1100 arrays deep is declined, even though its content would be
        // ignored.
        QTest::newRow("deeply nested unknown member")
            << item(R"("content":{"unknown":{}},"x":)" + QByteArray(1100, '[') + QByteArray(1100, ']')) << false;
        QTest::newRow("items nested too deep") << nestedText(Item::maximumDepth + 1) << false;
        QTest::newRow("empty") << QByteArray() << false;
    }

    // quickRead must accept or decline as the row says; readDocument must then give the same error
    // text or items as parsing and decoding directly, and both item lists must encode to the same
    // text.
    void quickReaderAgreesWithTheExactOne()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, quick);
        QCOMPARE(LayoutJson::quickRead(text).has_value(), quick);
        const Outcome exact = outcomeOf([&] { return LayoutJson::decodeItems(LayoutJson::fromDocument(text)); });
        const Outcome read = outcomeOf([&] { return LayoutJson::readDocument(text); });
        QCOMPARE(read.error, exact.error);
        QVERIFY(read.items == exact.items);
        QCOMPARE(LayoutJson::toDocument(LayoutJson::encode(read.items)),
                 LayoutJson::toDocument(LayoutJson::encode(exact.items)));
    }

    void quickReaderAgreesOnDamagedText()
    {
        // Damaged copies of a layout, each byte changed, dropped or doubled at random (a fixed seed): whatever the
        // quick reader accepts, the exact one reads the same; what it declines reads as before.
        const QByteArray text = LayoutJson::toDocument(LayoutJson::encode(everyKindOfItem()));
        // Bytes that damage is drawn from; sizeof minus one drops only the literal's own
        // terminator, so the explicit \0 at its end can still be inserted.
        static const char bytes[] = "{}[]:,\"\\/-+.0123456789eEutfnlr_aA \x1f\x7f\xc3\xa9\xed\xa0\x80\xef\xbf\xbf\0";
        const QByteArray alphabet(bytes, sizeof bytes - 1);
        // A fixed seed makes every run damage the text the same way, so a failure repeats.
        QRandomGenerator random(12);
        for (int round = 0; round < 1000; ++round) {
            QByteArray damaged = text;
            // bounded(3) gives 0 to 2, so each copy gets 1 to 3 changes.
            for (int change = 1 + random.bounded(3); change > 0; --change) {
                // The position is drawn from the current size, which earlier removals and
                // insertions in the same round change.
                const auto at = qsizetype(random.bounded(int(damaged.size())));
                const char byte = alphabet[random.bounded(int(alphabet.size()))];
                switch (random.bounded(3)) {
                case 0: damaged[at] = byte; break;
                case 1: damaged.remove(at, 1); break;
                default: damaged.insert(at, byte);
                }
            }
            const Outcome exact = outcomeOf([&] { return LayoutJson::decodeItems(LayoutJson::fromDocument(damaged)); });
            const Outcome read = outcomeOf([&] { return LayoutJson::readDocument(damaged); });
            QCOMPARE(read.error, exact.error);
            // On a mismatch the damaged text is printed with the failure.
            QVERIFY2(read.items == exact.items, damaged.constData());
        }
    }

    // With names, quickRead reads an object root and returns one list per name in the order the
    // names are given: rootPages comes last in the text but first in the result, and other is
    // skipped.
    void quickReaderReadsNamedMembers()
    {
        const QByteArray list = LayoutJson::toDocument(LayoutJson::encode(everyKindOfItem()));
        const QByteArray text = R"({"hiddenApps":[],"other":[1],"rootPages":)" + list + "}";
        const auto lists = LayoutJson::quickRead(text, {QLatin1String("rootPages"), QLatin1String("hiddenApps")});
        QVERIFY(lists);
        QCOMPARE(lists->size(), size_t(2));
        QVERIFY((*lists)[0] == everyKindOfItem());
        QVERIFY((*lists)[1].empty());
        // A missing or repeated member is left to the exact reader.
        QVERIFY(!LayoutJson::quickRead(text, {QLatin1String("rootPages"), QLatin1String("missing")}));
        // The repeated a is declined even though both copies are equal empty arrays.
        QVERIFY(!LayoutJson::quickRead(R"({"a":[],"a":[]})", {QLatin1String("a")}));
    }

    void documentRoots()
    {
        QVERIFY_THROWS_EXCEPTION(LayoutJson::Error, LayoutJson::toDocument(QJsonValue(3)));
        QVERIFY(LayoutJson::fromDocument("{\"a\":1}").isObject());
        QVERIFY(LayoutJson::fromDocument(" [ ] ").isArray());
    }
};

QUILLSPAN_TEST_MAIN(TestLayoutJson)
#include "tst_LayoutJson.moc"
