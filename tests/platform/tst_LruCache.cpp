/*
 * Exercises LruCache, which holds at most a fixed number of entries and evicts the one used least
 * recently. A lookup through object refreshes an entry, a miss changes nothing, and setObject on a
 * present key replaces its value and refreshes it without adding a count. The tests cover a limit
 * of zero and four threads sharing one cache.
 */
#include "TestMain.h"

#include "platform/LruCache.h"

#include <QString>

#include <thread>
#include <vector>

using namespace quill;

class TestLruCache : public QObject {
    Q_OBJECT

private slots:
    // Each step: "+key" inserts key (value = its length), "?key" looks it up; the expected list is the keys
    // present afterwards.
    void evictsTheLeastRecentlyUsed_data()
    {
        QTest::addColumn<int>("limit");
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("present");
        QTest::newRow("oldest goes") << 2 << QStringList{"+a", "+b", "+c"} << QStringList{"b", "c"};
        QTest::newRow("a lookup counts as use") << 2 << QStringList{"+a", "+b", "?a", "+c"} << QStringList{"a", "c"};
        QTest::newRow("a miss changes nothing") << 2 << QStringList{"+a", "+b", "?z", "+c"} << QStringList{"b", "c"};
        QTest::newRow("replacing counts as use, not as an entry")
            << 2 << QStringList{"+a", "+b", "+a", "+c"} << QStringList{"a", "c"};
        QTest::newRow("limit 0 keeps nothing") << 0 << QStringList{"+a", "?a"} << QStringList{};
    }
    void evictsTheLeastRecentlyUsed()
    {
        QFETCH(int, limit);
        QFETCH(QStringList, steps);
        QFETCH(QStringList, present);
        // Each step key is one letter long, so every stored value is 1; that is why the check
        // below looks for 1.
        LruCache<QString, int> cache{std::size_t(limit)};
        for (const QString& step : steps) {
            const QString key = step.mid(1);
            if (step.startsWith('+'))
                cache.setObject(key, int(key.size()));
            else
                cache.object(key);
        }
        // Matching the count shows that no key outside the expected list survived.
        QCOMPARE(cache.count(), std::size_t(present.size()));
        for (const QString& key : present)
            QCOMPARE(cache.object(key), std::optional<int>(1));
    }

    void replacingKeepsTheNewValue()
    {
        LruCache<QString, QString> cache(3);
        cache.setObject("icon#96", "old");
        cache.setObject("icon#96", "new");
        QCOMPARE(cache.object("icon#96"), std::optional<QString>("new"));
        QCOMPARE(cache.object("icon#72"), std::nullopt);
    }

    void manyThreadsNeverExceedTheLimit()
    {
        LruCache<int, int> cache(50);
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t)
            threads.emplace_back([&cache, t] {
                for (int i = 0; i < 5000; ++i) {
                    // Keys run over 200 values, for example t=1, i=3 gives 22. That is far more
                    // than the limit of 50, so eviction goes on all the time and the cache ends
                    // full.
                    const int key = (i * 7 + t) % 200;
                    // Every stored value is key * 2, so any hit can be checked against its key.
                    if (const auto value = cache.object(key))
                        QCOMPARE(*value, key * 2);
                    else
                        cache.setObject(key, key * 2);
                }
            });
        for (auto& thread : threads)
            thread.join();
        QCOMPARE(cache.count(), std::size_t(50));
    }
};

QUILLSPAN_TEST_MAIN(TestLruCache)
#include "tst_LruCache.moc"
