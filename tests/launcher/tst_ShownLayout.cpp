// The layout the launcher shows: the merge of an edit into a store that moved on, and the owner that reads,
// commits and tells when the store moved past what is shown, with an application held off every page.

#include "LauncherControllerFixture.h"

#include "launcher/ShownLayout.h"

using namespace quill;
using test::sampleApp;
using test::samplePage;
using test::scanOf;

namespace {

using Pages = std::vector<LauchpadItem>;

LauchpadItem folder(const QString& id, std::vector<LauchpadItem> items)
{
    return LauchpadItem(id, id, LauchpadItem::Folder{{samplePage(id + "-p0", std::move(items))}});
}

// The copy of application `id` a scan adds: its id is its bundle identifier.
LauchpadItem scannedApp(const QString& id)
{
    return LauchpadItem(QStringLiteral("com.example.") + id, id,
                        LauchpadItem::AppInfo{QStringLiteral("com.example.") + id, 0, {}});
}

} // namespace

Q_DECLARE_METATYPE(Pages)

class tst_ShownLayout : public QObject {
    Q_OBJECT

private slots:
    void mergeEditIntoStore_data()
    {
        QTest::addColumn<Pages>("base");
        QTest::addColumn<Pages>("current");
        QTest::addColumn<Pages>("edited");
        QTest::addColumn<QStringList>("inHand");
        QTest::addColumn<Pages>("merged");
        const Pages base{samplePage("r0", {sampleApp("a"), sampleApp("b")}), samplePage("r1", {sampleApp("c")})};
        // The user moved "c" to the front of the first page (its page goes with it).
        const Pages moved{samplePage("r0", {sampleApp("c"), sampleApp("a"), sampleApp("b")})};
        QTest::newRow("nothing happened") << base << base << moved << QStringList() << moved;
        QTest::newRow("installed meanwhile: to the end of the last page")
            << base << Pages{base[0], samplePage("r1", {sampleApp("c"), scannedApp("n")})} << moved << QStringList()
            << Pages{samplePage("r0", {sampleApp("c"), sampleApp("a"), sampleApp("b"), scannedApp("n")})};
        QTest::newRow("removed meanwhile: out of the edit")
            << base << Pages{samplePage("r0", {sampleApp("b")}), base[1]} << moved << QStringList()
            << Pages{samplePage("r0", {sampleApp("c"), sampleApp("b")})};
        QTest::newRow("hidden meanwhile, the edit's only one in a folder: the folder goes")
            << base << Pages{base[0], samplePage("r1", {})}
            << Pages{samplePage("r0", {sampleApp("a"), folder("f", {sampleApp("c")}), sampleApp("b")})}
            << QStringList() << Pages{samplePage("r0", {sampleApp("a"), sampleApp("b")})};
        QTest::newRow("installed meanwhile, and the edit holds it under another id: once")
            << Pages{samplePage("r0", {sampleApp("a")})}
            << Pages{samplePage("r0", {sampleApp("a"), scannedApp("h")})}
            << Pages{samplePage("r0", {folder("f", {sampleApp("h"), sampleApp("a")})})} << QStringList()
            << Pages{samplePage("r0", {folder("f", {sampleApp("h"), sampleApp("a")})})};
        QTest::newRow("the scan's copy of the application in hand is not added")
            << Pages{samplePage("r0", {sampleApp("a")})}
            << Pages{samplePage("r0", {sampleApp("a"), scannedApp("h")})}
            << Pages{samplePage("r0", {sampleApp("a")})} << QStringList{"com.example.h"}
            << Pages{samplePage("r0", {sampleApp("a")})};
    }

    void mergeEditIntoStore()
    {
        QFETCH(Pages, base);
        QFETCH(Pages, current);
        QFETCH(Pages, edited);
        QFETCH(QStringList, inHand);
        QFETCH(Pages, merged);
        QCOMPARE(quill::mergeEditIntoStore(base, current, edited, QSet<QString>(inHand.begin(), inHand.end())),
                 merged);
    }

    // Stale from a change outside until read again; a commit over a store that moved on leaves it stale (the
    // merge brought in what the controller does not show yet), one over an unchanged store does not.
    void readCommitAndStaleness()
    {
        TestClock clock;
        installDispatchClock(&clock);
        QTemporaryDir storage(test::isolatedDirectory() + "/shown-XXXXXX");
        auto store = test::makeQuietStore(storage.path());
        store->updateRootPages({samplePage("r0", {sampleApp("a"), sampleApp("b")})});
        {
            ShownLayout layout(*store, {});
            const Pages read = layout.read();
            QVERIFY(!layout.isStale());
            const auto swap = [](const Pages& shown) {
                Pages edited = shown;
                auto items = *edited[0].children();
                std::swap(items[0], items[1]);
                edited[0] = samplePage("r0", items);
                return std::optional<Pages>(edited);
            };
            QVERIFY(layout.commit(swap));
            QVERIFY(!layout.isStale());
            QCOMPARE(store->rootPages(), (Pages{samplePage("r0", {sampleApp("b"), sampleApp("a")})}));
            QVERIFY(!layout.commit([](const Pages&) { return std::optional<Pages>(); }));

            store->applyDiscoveredApps(scanOf({"a", "b", "n"}));
            QVERIFY(layout.isStale());
            QVERIFY(layout.commit(swap));
            QCOMPARE(store->rootPages(),
                     (Pages{samplePage("r0", {sampleApp("a"), sampleApp("b"), scannedApp("n")})}));
            QVERIFY(layout.isStale());
            layout.read();
            QVERIFY(!layout.isStale());
        }
        waitForGlobalQueues();
        installDispatchClock(nullptr);
    }

    // Where the store keeps application "h" while it is in hand: back in the page or folder it came from, at its
    // index there (a folder's pages by their place: they get new ids whenever the folder is written), also when the
    // edit has emptied that page or folder away.
    void withItemAtOrigin_data()
    {
        QTest::addColumn<Pages>("origin");
        QTest::addColumn<Pages>("edited");
        QTest::addColumn<Pages>("expected");
        const Pages onPage{samplePage("r0", {sampleApp("a"), sampleApp("h"), folder("f", {sampleApp("g")})}),
                           samplePage("r1", {sampleApp("c")})};
        QTest::newRow("its page, at its index")
            << onPage << Pages{samplePage("r0", {sampleApp("a"), folder("f", {sampleApp("g")})}), onPage[1]}
            << onPage;
        QTest::newRow("its index past the end of its page")
            << onPage << Pages{samplePage("r0", {sampleApp("a")}), onPage[1]}
            << Pages{samplePage("r0", {sampleApp("a"), sampleApp("h")}), onPage[1]};
        QTest::newRow("its page gone") << onPage << Pages{onPage[1]}
                                       << Pages{samplePage("r0", {sampleApp("h")}), onPage[1]};
        const Pages held{samplePage("r1", {sampleApp("c"), sampleApp("h")})};
        QTest::newRow("held already: as it is") << onPage << held << held;
        const Pages other{samplePage("r1", {sampleApp("c")})};
        QTest::newRow("not in the origin: as it is") << other << other << other;

        const Pages inFolder{samplePage("r0", {sampleApp("a"), folder("f", {sampleApp("h"), sampleApp("g")})})};
        const auto rewritten = [](std::vector<LauchpadItem> items) {
            return LauchpadItem("f", "f", LauchpadItem::Folder{{samplePage("new-id", std::move(items))}});
        };
        QTest::newRow("its folder's page, rewritten")
            << inFolder << Pages{samplePage("r0", {sampleApp("a"), rewritten({sampleApp("g")})})}
            << Pages{samplePage("r0", {sampleApp("a"), rewritten({sampleApp("h"), sampleApp("g")})})};
        QTest::newRow("its folder on another page now")
            << inFolder
            << Pages{samplePage("r0", {sampleApp("a")}), samplePage("r1", {rewritten({sampleApp("g")})})}
            << Pages{samplePage("r0", {sampleApp("a")}),
                     samplePage("r1", {rewritten({sampleApp("h"), sampleApp("g")})})};
        QTest::newRow("its folder gone")
            << inFolder << Pages{samplePage("r0", {sampleApp("a"), sampleApp("g")})}
            << Pages{samplePage("r0", {sampleApp("a"), folder("f", {sampleApp("h")}), sampleApp("g")})};
    }

    void withItemAtOrigin()
    {
        QFETCH(Pages, origin);
        QFETCH(Pages, edited);
        QFETCH(Pages, expected);
        QCOMPARE(quill::withItemAtOrigin(edited, origin, sampleApp("h")), expected);
    }

    // An application taken off its page: a copy the store finds meanwhile is not shown and not added; when it
    // had left the store before it was taken, placing it does not bring it back.
    void theApplicationInHand_data()
    {
        QTest::addColumn<bool>("goneBefore");
        QTest::addColumn<Pages>("stored");
        QTest::newRow("installed") << false << Pages{samplePage("r0", {sampleApp("a"), sampleApp("h")})};
        QTest::newRow("gone before it was taken") << true << Pages{samplePage("r0", {sampleApp("a")})};
    }

    void theApplicationInHand()
    {
        QFETCH(bool, goneBefore);
        QFETCH(Pages, stored);
        TestClock clock;
        installDispatchClock(&clock);
        QTemporaryDir storage(test::isolatedDirectory() + "/shown-XXXXXX");
        auto store = test::makeQuietStore(storage.path());
        store->updateRootPages({samplePage("r0", {sampleApp("a"), sampleApp("h")})});
        {
            ShownLayout layout(*store, {});
            layout.read();
            if (goneBefore)
                store->applyDiscoveredApps(scanOf({"a"}));
            // Taken off its page, then held.
            layout.commit([](const Pages&) { return std::optional<Pages>(Pages{samplePage("r0", {sampleApp("a")})}); });
            layout.setItemInHand(sampleApp("h"));
            if (!goneBefore) {
                store->applyDiscoveredApps(scanOf({"a", "h"}));
                QCOMPARE(layout.read(), (Pages{samplePage("r0", {sampleApp("a")})}));
            }
            // Put back at the end of the page.
            layout.commit([](const Pages& shown) {
                Pages edited = shown;
                auto items = *edited[0].children();
                items.push_back(sampleApp("h"));
                edited[0] = samplePage("r0", items);
                return std::optional<Pages>(edited);
            });
            QCOMPARE(store->rootPages(), stored);
        }
        waitForGlobalQueues();
        installDispatchClock(nullptr);
    }

    // A delayed save that cannot be written (a full disk) leaves the state file as it was and is tried again until
    // it is written; then no more.
    void aFailedSaveIsTriedAgainUntilWritten()
    {
        TestClock clock;
        installDispatchClock(&clock);
        QTemporaryDir storage(test::isolatedDirectory() + "/shown-XXXXXX");
        const QString statePath = storage.path() + "/launchpad_state.json";
        {
            QFile file(statePath);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(LauchpadItemManager::encodeState({{samplePage("r0", {sampleApp("a"), sampleApp("b")})}, {}}));
        }
        const auto fileNow = [&statePath] {
            QFile file(statePath);
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        };
        const QByteArray before = fileNow();
        auto failures = std::make_shared<std::atomic<int>>(2); // writes that fail before one succeeds
        auto writes = std::make_shared<std::atomic<int>>(0);
        LauchpadItemManager::Environment env = LauchpadItemManager::Environment::standard();
        env.storageDirectory = storage.path();
        env.printLine = [](const QString&) {};
        env.writeFile = [failures, writes](const QString& path, const QByteArray& bytes) {
            ++*writes;
            if (failures->fetch_sub(1) > 0)
                throw LauchpadItemManager::StateFileError(QStringLiteral("No space left on device"));
            writeFileAtomically(path, bytes);
        };
        LauchpadItemManager store(env);
        QCOMPARE(store.loadedFrom(), LauchpadItemManager::Source::savedState);
        auto reported = std::make_shared<std::atomic<int>>(0);
        {
            ShownLayout layout(store, [reported](const QString& line) {
                if (line.startsWith(QStringLiteral("❌ Failed to save data: ")))
                    ++*reported;
            });
            layout.read();
            QVERIFY(layout.commit([](const Pages&) {
                return std::optional<Pages>(Pages{samplePage("r0", {sampleApp("b"), sampleApp("a")})});
            }));
            const auto wait = [&clock](double seconds) {
                clock.advance(seconds);
                waitForGlobalQueues();
            };
            wait(0.5);
            QCOMPARE(writes->load(), 1);
            QCOMPARE(fileNow(), before);
            wait(5);
            QCOMPARE(writes->load(), 2);
            QCOMPARE(fileNow(), before);
            QCOMPARE(reported->load(), 2);
            wait(5);
            QCOMPARE(writes->load(), 3);
            QCOMPARE(LauchpadItemManager::decodeState(fileNow()).rootPages, store.rootPages());
            wait(60);
            QCOMPARE(writes->load(), 3);
        }
        waitForGlobalQueues();
        installDispatchClock(nullptr);
    }
};

QUILLSPAN_TEST_MAIN(tst_ShownLayout)
#include "tst_ShownLayout.moc"
