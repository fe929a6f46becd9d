/*
 * Exercises NotificationCenter and Published. Observers are matched by name and by an optional
 * sender, and they end when their owner QObject is destroyed or their token is removed. Handlers
 * may add and remove observers during a post. Published delivers its current value on subscribe
 * and each assignment before storing it, and delivery stops once a subscription is cancelled or
 * destroyed.
 */
#include "TestMain.h"

#include "platform/NotificationCenter.h"
#include "platform/Publisher.h"

using namespace quill;

class TestNotifications : public QObject {
    Q_OBJECT

private slots:
    void observersSeeOnlyMatchingNamesAndSenders_data()
    {
        QTest::addColumn<QString>("postedName");
        QTest::addColumn<int>("postedSender"); // 0: none, 1: A, 2: B
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("name, sender A") << "Changed" << 1 << QStringList{"any", "fromA"};
        QTest::newRow("name, sender B") << "Changed" << 2 << QStringList{"any"};
        QTest::newRow("name, no sender") << "Changed" << 0 << QStringList{"any"};
        QTest::newRow("other name") << "Other" << 1 << QStringList{};
    }
    void observersSeeOnlyMatchingNamesAndSenders()
    {
        QFETCH(QString, postedName);
        QFETCH(int, postedSender);
        QFETCH(QStringList, expected);
        NotificationCenter center;
        int a = 0, b = 0;
        QStringList seen;
        // A null sender observes the name from any sender, or none; the &a observer gets only
        // posts whose sender is &a.
        center.addObserver("Changed", nullptr, nullptr, [&](const Notification&) { seen << "any"; });
        center.addObserver("Changed", &a, nullptr, [&](const Notification&) { seen << "fromA"; });
        // Row code 1 maps to &a, 2 to &b, and 0 to no sender.
        const void* sender = postedSender == 1 ? static_cast<const void*>(&a)
                             : postedSender == 2 ? static_cast<const void*>(&b)
                                                 : nullptr;
        center.post(postedName, sender);
        QCOMPARE(seen, expected);
    }

    void observersGoAwayWithTheirOwnerOrWhenRemoved()
    {
        NotificationCenter center;
        int calls = 0;
        auto* owner = new QObject;
        // Deleting this owner must remove its observer.
        center.addObserver("N", nullptr, owner, [&](const Notification& n) {
            calls++;
            QCOMPARE(n.userInfo.value("k").toInt(), 7);
        });
        // The token returned here is what removeObserver takes.
        const auto token = center.addObserver("N", nullptr, nullptr, [&](const Notification&) { calls += 10; });
        center.post("N", nullptr, {{"k", 7}});
        // 1 from the owned observer plus 10 from the token's one.
        QCOMPARE(calls, 11);
        delete owner;
        center.removeObserver(token);
        center.post("N", nullptr, {{"k", 7}});
        // Still 11: neither observer runs after the owner's deletion and the removal.
        QCOMPARE(calls, 11);
    }

    void anOwnerMayOutliveItsCenter()
    {
        QObject owner;
        int calls = 0;
        {
            NotificationCenter center;
            center.addObserver("N", nullptr, &owner, [&](const Notification&) { ++calls; });
            center.post("N");
            QCOMPARE(calls, 1);
        }
        // The owner goes after the center: its observer must not be removed from a center that is gone.
    }

    void handlersMayChangeObserversWhileBeingNotified()
    {
        NotificationCenter center;
        int calls = 0;
        NotificationCenter::Token self = 0;
        // The handler captures self by reference, so it sees the token assigned here when it runs.
        self = center.addObserver("N", nullptr, nullptr, [&](const Notification&) {
            ++calls;
            center.removeObserver(self);
            center.addObserver("N", nullptr, nullptr, [&](const Notification&) { calls += 100; });
        });
        center.post("N");
        // The observer added during the first post is not called in that same post.
        QCOMPARE(calls, 1);
        center.post("N");
        // The second post reaches only the added observer: 1 + 100.
        QCOMPARE(calls, 101);
    }

    void publishersDeliverCurrentThenEachAssignmentBeforeStoring()
    {
        Published<double> rows(5);
        QList<double> delivered;
        QList<double> storedDuringDelivery;
        // Subscribing delivers the current 5 at once.
        auto subscription = rows.subscribe([&](const double& v) {
            delivered << v;
            storedDuringDelivery << rows.value();
        });
        rows.assign(12);
        rows.assign(12);
        QCOMPARE(delivered, (QList<double>{5, 12, 12}));
        // During delivery of 12 the stored value is still 5. Assigning the same 12 again is still
        // delivered.
        QCOMPARE(storedDuringDelivery, (QList<double>{5, 5, 12}));
        QCOMPARE(rows.value(), 12.0);
        subscription.cancel();
        rows.assign(7);
        QCOMPARE(delivered.size(), 3);
        {
            // The subscription ends with the scope: it receives the current 7, but not the later
            // 8.
            auto scoped = rows.subscribe([&](const double& v) { delivered << v; });
        }
        rows.assign(8);
        QCOMPARE(delivered, (QList<double>{5, 12, 12, 7}));
    }
};

QUILLSPAN_TEST_MAIN(TestNotifications)
#include "tst_Notifications.moc"
