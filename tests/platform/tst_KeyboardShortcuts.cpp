/*
 * Tests KeyboardShortcuts, which stores one optional shortcut per name in UserDefaults, runs the
 * onKeyUp handlers of the names whose shortcut was released, and hands a HotKeyBinder the list of
 * shortcuts to bind. RecordingBinder stands in for that binder: it keeps each list it is given and
 * answers from takenElsewhere whether a shortcut is held by another program. storeDirectly writes
 * stored entries without the service's checks, which allows states setShortcut refuses, such as
 * two names sharing a shortcut. The tests cover which recordings are kept, which stored entries
 * read as none, handler order, what gets bound and when, refusals, and nested suspension.
 */
#include "HostileFiles.h"
#include "TestMain.h"

#include "platform/KeyboardShortcuts.h"
#include "platform/NotificationCenter.h"

using namespace quill;

namespace {

using Shortcut = KeyboardShortcuts::Shortcut;
// Names shared by the tests; none starts with a shortcut, as namesHaveNoDefaultShortcut checks.
const KeyboardShortcuts::Name toggle(QStringLiteral("toggleLaunchpad"));
const KeyboardShortcuts::Name next(QStringLiteral("nextPage"));
const KeyboardShortcuts::Name previous(QStringLiteral("previousPage"));

// Each bind() call is appended, so bindings.last() is the list the service most recently asked to
// have bound.
class RecordingBinder : public KeyboardShortcuts::HotKeyBinder {
public:
    void bind(const QList<Shortcut>& shortcuts) override { bindings << shortcuts; }
    bool isTakenElsewhere(const Shortcut& shortcut) override { return takenElsewhere.contains(shortcut); }
    QList<QList<Shortcut>> bindings;
    QList<Shortcut> takenElsewhere;
};

// Stores a shortcut as the service writes it, bypassing its checks: what a settings file written before two names
// were kept apart may hold.
void storeDirectly(UserDefaults& defaults, const KeyboardShortcuts::Name& name, const Shortcut& shortcut)
{
    // Both fields are written as qint64; the damaged-entry rows show that a key stored as text, or
    // a missing modifiers field, reads as no shortcut.
    defaults.setObject(KeyboardShortcuts::defaultsKey(name),
                       QVariantMap{{"key", qint64(shortcut.key())},
                                   {"modifiers", qint64(shortcut.keyboardModifiers().toInt())}});
}

// A service with a recording binder installed.
struct BoundService {
    // Members are built in declaration order, so defaults exists before the service that takes it;
    // the binder is installed in the body, once every member exists.
    BoundService() { service.setHotKeyBinder(&binder); }
    UserDefaults defaults;
    KeyboardShortcuts service{defaults};
    RecordingBinder binder;
};

} // namespace

class TestKeyboardShortcuts : public QObject {
    Q_OBJECT

private slots:
    // Being made and asked for a shortcut writes nothing to the defaults.
    void namesHaveNoDefaultShortcut()
    {
        UserDefaults defaults;
        KeyboardShortcuts service(defaults);
        QVERIFY(!service.shortcut(toggle));
        QVERIFY(defaults.dictionaryRepresentation().isEmpty());
    }

    // recorded is what setShortcut receives, kept says whether a shortcut survives a write and a
    // reread, and stored is what is read back. The rows show the rules: a letter or Escape needs a
    // modifier other than Shift, function and media keys may stand alone or with Shift, a modifier
    // key, no key or an unknown key is refused, and the keypad modifier is dropped.
    void shortcutsAreStoredInTheDefaults_data()
    {
        QTest::addColumn<QKeyCombination>("recorded");
        QTest::addColumn<bool>("kept");
        QTest::addColumn<QKeyCombination>("stored");

        const QKeyCombination ctrlAltL(Qt::ControlModifier | Qt::AltModifier, Qt::Key_L);
        QTest::newRow("chord") << ctrlAltL << true << ctrlAltL;
        QTest::newRow("function key alone") << QKeyCombination(Qt::Key_F5) << true << QKeyCombination(Qt::Key_F5);
        QTest::newRow("keypad dropped") << QKeyCombination(Qt::MetaModifier | Qt::KeypadModifier, Qt::Key_5) << true
                                        << QKeyCombination(Qt::MetaModifier, Qt::Key_5);
        QTest::newRow("modifier alone") << QKeyCombination(Qt::ControlModifier, Qt::Key_Control) << false
                                        << QKeyCombination();
        QTest::newRow("no key") << QKeyCombination(Qt::ShiftModifier, Qt::Key(0)) << false << QKeyCombination();
        QTest::newRow("unknown key") << QKeyCombination(Qt::Key_unknown) << false << QKeyCombination();
        QTest::newRow("a letter alone") << QKeyCombination(Qt::Key_L) << false << QKeyCombination();
        QTest::newRow("shift and a letter") << QKeyCombination(Qt::ShiftModifier, Qt::Key_L) << false
                                            << QKeyCombination();
        QTest::newRow("escape alone") << QKeyCombination(Qt::Key_Escape) << false << QKeyCombination();
        QTest::newRow("a media key alone") << QKeyCombination(Qt::Key_VolumeUp) << true
                                           << QKeyCombination(Qt::Key_VolumeUp);
        QTest::newRow("shift and a function key") << QKeyCombination(Qt::ShiftModifier, Qt::Key_F35) << true
                                                  << QKeyCombination(Qt::ShiftModifier, Qt::Key_F35);
    }

    // Alt+N is stored first, so a refused recording is seen to clear it rather than leave it in
    // place: for example Alt+N followed by a bare L leaves next with no shortcut and no key in the
    // file.
    void shortcutsAreStoredInTheDefaults()
    {
        QFETCH(QKeyCombination, recorded);
        QFETCH(bool, kept);
        QFETCH(QKeyCombination, stored);
        const QString path = quill::test::isolatedDirectory() + "/shortcuts.plist";
        // Removing the file first means an earlier row's file cannot be read back.
        QFile::remove(path);
        {
            UserDefaults defaults(path);
            KeyboardShortcuts service(defaults);
            service.setShortcut(next, QKeyCombination(Qt::AltModifier, Qt::Key_N));
            service.setShortcut(next, recorded);
            // The writing defaults and service are destroyed at the end of this block, so the
            // reread below sees only what synchronize() put in the file.
            QVERIFY(defaults.synchronize());
        }
        UserDefaults reread(path);
        KeyboardShortcuts service(reread);
        QCOMPARE(service.shortcut(next).has_value(), kept);
        if (kept)
            QCOMPARE(*service.shortcut(next), stored);
        QCOMPARE(reread.objectForKey(KeyboardShortcuts::defaultsKey(next)).isValid(), kept);
        // Setting next leaves toggle untouched.
        QVERIFY(!service.shortcut(toggle));
    }

    // Each row is a stored value that must read as no shortcut: not a map, a key as text, no
    // modifiers entry, a key out of range or carrying modifier bits, modifiers carrying key bits,
    // a modifier key, or a bare key that setShortcut would refuse.
    void damagedEntriesReadAsNone_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::newRow("text") << QVariant("Ctrl+L");
        QTest::newRow("key as text") << QVariant(QVariantMap{{"key", "76"}, {"modifiers", 0LL}});
        QTest::newRow("no modifiers") << QVariant(QVariantMap{{"key", 76LL}});
        QTest::newRow("negative key") << QVariant(QVariantMap{{"key", -1LL}, {"modifiers", 0LL}});
        QTest::newRow("huge key") << QVariant(QVariantMap{{"key", 1LL << 40}, {"modifiers", 0LL}});
        QTest::newRow("key with modifier bits")
            << QVariant(QVariantMap{{"key", qint64(Qt::ControlModifier) | Qt::Key_L}, {"modifiers", 0LL}});
        QTest::newRow("modifiers with key bits") << QVariant(QVariantMap{{"key", 76LL}, {"modifiers", 76LL}});
        QTest::newRow("modifier key") << QVariant(QVariantMap{{"key", qint64(Qt::Key_Shift)}, {"modifiers", 0LL}});
        // What an older recorder let through would take the key from every other application.
        QTest::newRow("a bare key") << QVariant(QVariantMap{{"key", qint64(Qt::Key_Escape)}, {"modifiers", 0LL}});
    }

    // A damaged entry is not bound to handlers either: releasing L runs none of toggle's handlers.
    void damagedEntriesReadAsNone()
    {
        QFETCH(QVariant, stored);
        UserDefaults defaults;
        defaults.setObject(KeyboardShortcuts::defaultsKey(toggle), stored);
        KeyboardShortcuts service(defaults);
        QVERIFY(!service.shortcut(toggle));
        int calls = 0;
        service.onKeyUp(toggle, [&] { ++calls; });
        service.shortcutReleased(QKeyCombination(Qt::Key_L));
        QCOMPARE(calls, 0);
    }

    // Two names share Ctrl+Space through storeDirectly. One release runs the handlers of every
    // matching name, with next's before toggle's here, and each name's handlers run in the order
    // they were registered. A handler added during a release first runs on the next release. The
    // modifiers must match as well, so a bare Space runs nothing.
    void everyHandlerOfTheReleasedShortcutRuns()
    {
        UserDefaults defaults;
        KeyboardShortcuts service(defaults);
        const Shortcut shared(Qt::ControlModifier, Qt::Key_Space);
        storeDirectly(defaults, toggle, shared);
        storeDirectly(defaults, next, shared);
        service.setShortcut(previous, Shortcut(Qt::ControlModifier, Qt::Key_Left));
        QStringList calls;
        service.onKeyUp(toggle, [&] { calls << "toggle 1"; });
        service.onKeyUp(toggle, [&] {
            calls << "toggle 2";
            // Registered during a release: runs from the next release on.
            service.onKeyUp(toggle, [&] { calls << "toggle 3"; });
        });
        service.onKeyUp(next, [&] { calls << "next"; });
        service.onKeyUp(previous, [&] { calls << "previous"; });

        service.shortcutReleased(shared);
        QCOMPARE(calls, (QStringList{"next", "toggle 1", "toggle 2"}));
        calls.clear();
        service.shortcutReleased(Shortcut(Qt::Key_Space));
        QVERIFY(calls.isEmpty());
        // With next cleared, only toggle's handlers, now three, remain on the shared shortcut.
        service.setShortcut(next, std::nullopt);
        service.shortcutReleased(shared);
        QCOMPARE(calls, (QStringList{"toggle 1", "toggle 2", "toggle 3"}));
    }

    // bind() receives each distinct shortcut of the names that have both a shortcut and a handler.
    // Installing the binder binds an empty list at once, because no handler exists yet. a is bound
    // once even though two names hold it, and previous, which has no handler, is never bound.
    void theBinderGetsTheShortcutsOfNamesWithHandlers()
    {
        UserDefaults defaults;
        KeyboardShortcuts service(defaults);
        RecordingBinder binder;
        const Shortcut a(Qt::ControlModifier, Qt::Key_A);
        const Shortcut b(Qt::ControlModifier, Qt::Key_B);
        storeDirectly(defaults, toggle, a);
        storeDirectly(defaults, next, a);
        service.setShortcut(previous, Shortcut(Qt::ControlModifier, Qt::Key_C));
        service.setHotKeyBinder(&binder);
        QCOMPARE(binder.bindings.last(), QList<Shortcut>{});

        service.onKeyUp(toggle, [] {});
        service.onKeyUp(next, [] {});
        QCOMPARE(binder.bindings.last(), QList<Shortcut>{a});
        service.setShortcut(next, b);
        // After next moves to b, the list holds b before a, in the order the test expects.
        QCOMPARE(binder.bindings.last(), (QList<Shortcut>{b, a}));
        service.setShortcut(toggle, std::nullopt);
        QCOMPARE(binder.bindings.last(), QList<Shortcut>{b});

        // Removing the binder first binds an empty list on it; after that, changes no longer reach
        // it, as the unchanged count shows.
        service.setHotKeyBinder(nullptr);
        QCOMPARE(binder.bindings.last(), QList<Shortcut>{});
        const auto count = binder.bindings.size();
        service.setShortcut(toggle, a);
        QCOMPARE(binder.bindings.size(), count);
    }

    // The settings file holds a shortcut and cannot be read at the start (mode 000 for a while, as another owner's
    // file): nothing is bound. Once the defaults read it, the shortcut is bound as at a start that read it, and
    // whatever shows the stored shortcuts is told to show them again.
    void aShortcutTheDefaultsReadLateIsBound()
    {
        const QString path = quill::test::isolatedDirectory() + QStringLiteral("/late-shortcuts.plist");
        const Shortcut stored(Qt::ControlModifier | Qt::AltModifier, Qt::Key_L);
        {
            UserDefaults file(path);
            storeDirectly(file, toggle, stored);
            // The write goes through separate defaults that close at the end of the block, before
            // the file is made unreadable.
            QVERIFY(file.synchronize());
        }
        quill::test::FileNobodyMayOpen unreadable(path);
        QVERIFY(unreadable.isSet());
        // Without this hold, mode 000 might not stop the read, and the late read would not be
        // tested.
        const quill::test::PermissionBitsHold hold;
        if (!hold.isSet())
            QSKIP("the system does not let this thread be held to permission bits");
        UserDefaults defaults(path);
        KeyboardShortcuts service(defaults);
        RecordingBinder binder;
        service.setHotKeyBinder(&binder);
        service.onKeyUp(toggle, [] {});
        QCOMPARE(binder.bindings.last(), QList<Shortcut>{});
        QObject listener;
        int told = 0;
        // told counts the notifications this service posts under KeyboardShortcutsStoredDidChange.
        NotificationCenter::defaultCenter().addObserver(KeyboardShortcutsStoredDidChange, &service, &listener,
                                                        [&](const Notification&) { ++told; });

        // A failed synchronize() neither binds nor notifies; after restore(), a successful one
        // binds the stored shortcut and notifies exactly once.
        QVERIFY(!defaults.synchronize());
        QCOMPARE(binder.bindings.last(), QList<Shortcut>{});
        QCOMPARE(told, 0);
        QVERIFY(unreadable.restore());
        QVERIFY(defaults.synchronize());
        QCOMPARE(binder.bindings.last(), QList<Shortcut>{stored});
        QCOMPARE(service.shortcut(toggle), stored);
        QCOMPARE(told, 1);
        // binder is declared after service, so it is destroyed first; detaching it here keeps the
        // service from holding it after that.
        service.setHotKeyBinder(nullptr);
    }

    // A shortcut the binder reports as held by another program is refused with takenElsewhere, and
    // the earlier shortcut a stays; clearing with nullopt is stored.
    void aShortcutHeldElsewhereIsRefused()
    {
        BoundService bound;
        KeyboardShortcuts& service = bound.service;
        RecordingBinder& binder = bound.binder;
        const Shortcut a(Qt::ControlModifier, Qt::Key_A);
        const Shortcut taken(Qt::ControlModifier | Qt::AltModifier, Qt::Key_T);
        binder.takenElsewhere << taken;
        QCOMPARE(service.setShortcut(next, a), KeyboardShortcuts::Outcome::stored);
        QCOMPARE(service.setShortcut(next, taken), KeyboardShortcuts::Outcome::takenElsewhere);
        QCOMPARE(service.shortcut(next), a);
        QCOMPARE(service.setShortcut(next, std::nullopt), KeyboardShortcuts::Outcome::stored);
        QVERIFY(!service.shortcut(next));
    }

    // The refusal holds with or without a handler on the other name and with or without a binder,
    // so it rests on the stored shortcuts, not on what is bound.
    void aShortcutAnotherNameHasIsRefused_data()
    {
        QTest::addColumn<bool>("otherListens");
        QTest::addColumn<bool>("bound");
        QTest::newRow("the other name has a handler") << true << true;
        QTest::newRow("the other name has none yet") << false << true;
        QTest::newRow("without a binder") << true << false;
    }

    void aShortcutAnotherNameHasIsRefused()
    {
        QFETCH(bool, otherListens);
        QFETCH(bool, bound);
        BoundService world;
        KeyboardShortcuts& service = world.service;
        if (!bound)
            service.setHotKeyBinder(nullptr);
        if (otherListens)
            service.onKeyUp(toggle, [] {});
        const Shortcut a(Qt::ControlModifier | Qt::AltModifier, Qt::Key_K);
        const Shortcut b(Qt::ControlModifier | Qt::AltModifier, Qt::Key_L);
        QCOMPARE(service.setShortcut(toggle, a), KeyboardShortcuts::Outcome::stored);
        QCOMPARE(service.setShortcut(next, b), KeyboardShortcuts::Outcome::stored);
        // Refused as the service keeps it, whatever extra modifier bits came with it; nothing changes.
        QCOMPARE(service.setShortcut(next, Shortcut(a.keyboardModifiers() | Qt::KeypadModifier, a.key())),
                 KeyboardShortcuts::Outcome::heldByAnotherName);
        QCOMPARE(service.shortcut(next), b);
        QCOMPARE(service.shortcut(toggle), a);
        // nameWithShortcut skips the name given as its second argument: asking for a while
        // excluding next finds toggle, and excluding toggle finds nothing.
        QCOMPARE(service.nameWithShortcut(a, next), std::optional(toggle));
        QVERIFY(!service.nameWithShortcut(a, toggle));
        // A name may take its own shortcut again, and the other's once that one let it go.
        QCOMPARE(service.setShortcut(toggle, a), KeyboardShortcuts::Outcome::stored);
        QCOMPARE(service.setShortcut(toggle, std::nullopt), KeyboardShortcuts::Outcome::stored);
        QCOMPARE(service.setShortcut(next, a), KeyboardShortcuts::Outcome::stored);
        QCOMPARE(service.shortcut(next), a);
    }

    // Suspensions nest by count: two suspends bind an empty list, the first resume keeps it empty,
    // the second binds what is recorded now, and a resume beyond the count changes nothing.
    void suspendedBindingsAreLetGoUntilTheLastResume()
    {
        BoundService bound;
        KeyboardShortcuts& service = bound.service;
        RecordingBinder& binder = bound.binder;
        const Shortcut a(Qt::ControlModifier, Qt::Key_A);
        service.setShortcut(toggle, a);
        service.onKeyUp(toggle, [] {});
        QCOMPARE(binder.bindings.last(), QList<Shortcut>{a});
        service.suspendBindings();
        service.suspendBindings();
        QCOMPARE(binder.bindings.last(), QList<Shortcut>{});
        // What is recorded meanwhile is bound on the resume.
        const Shortcut b(Qt::ControlModifier, Qt::Key_B);
        service.setShortcut(toggle, b);
        // The new shortcut is stored at once, but while suspended the binder still gets an empty
        // list.
        QCOMPARE(binder.bindings.last(), QList<Shortcut>{});
        service.resumeBindings();
        QCOMPARE(binder.bindings.last(), QList<Shortcut>{});
        service.resumeBindings();
        QCOMPARE(binder.bindings.last(), QList<Shortcut>{b});
        service.resumeBindings(); // one too many changes nothing
        QVERIFY(!service.areBindingsSuspended());
        QCOMPARE(binder.bindings.last(), QList<Shortcut>{b});
    }
};

QUILLSPAN_TEST_MAIN(TestKeyboardShortcuts)
#include "tst_KeyboardShortcuts.moc"
