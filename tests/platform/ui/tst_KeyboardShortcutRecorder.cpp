#include "TestMain.h"

#include "platform/ui/KeyboardShortcutRecorder.h"

#include <QApplication>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QSignalSpy>

#include <algorithm>

using namespace quill;

namespace {

const KeyboardShortcuts::Name next(QStringLiteral("nextPage"));

class FakeBinder : public KeyboardShortcuts::HotKeyBinder {
public:
    void bind(const QList<KeyboardShortcuts::Shortcut>& shortcuts) override { bound = shortcuts; }
    bool isTakenElsewhere(const KeyboardShortcuts::Shortcut& shortcut) override
    {
        return takenElsewhere.contains(shortcut);
    }
    QList<KeyboardShortcuts::Shortcut> bound;
    QList<KeyboardShortcuts::Shortcut> takenElsewhere;
};

// A window with a field before and after the recorder, so the focus has somewhere to go.
struct Form {
    explicit Form(KeyboardShortcuts& service)
    {
        auto* layout = new QVBoxLayout(&window);
        before = new QLineEdit;
        recorder = new KeyboardShortcutRecorder(next, service);
        after = new QLineEdit;
        layout->addWidget(before);
        layout->addWidget(recorder);
        layout->addWidget(after);
        window.show();
        QApplication::setActiveWindow(&window);
        recorder->setFocus();
    }
    QString focused() const
    {
        const QWidget* focus = QApplication::focusWidget();
        return focus == recorder ? "recorder" : focus == before ? "before" : focus == after ? "after" : "none";
    }
    QWidget window;
    QLineEdit* before;
    KeyboardShortcutRecorder* recorder;
    QLineEdit* after;
};

} // namespace

class TestKeyboardShortcutRecorder : public QObject {
    Q_OBJECT

private slots:
    void showsTheStoredShortcut()
    {
        UserDefaults defaults;
        KeyboardShortcuts service(defaults);
        service.setShortcut(next, QKeyCombination(Qt::ControlModifier, Qt::Key_Right));
        KeyboardShortcutRecorder recorder(next, service);
        QCOMPARE(recorder.keySequence(), QKeySequence(Qt::ControlModifier | Qt::Key_Right));
        QCOMPARE(service.shortcut(next), QKeyCombination(Qt::ControlModifier, Qt::Key_Right));
    }

    void recordsOneChord_data()
    {
        QTest::addColumn<QList<QKeyCombination>>("pressed");
        QTest::addColumn<QKeyCombination>("recorded");
        const QKeyCombination ctrlAltK(Qt::ControlModifier | Qt::AltModifier, Qt::Key_K);
        QTest::newRow("chord") << QList<QKeyCombination>{ctrlAltK} << ctrlAltK;
        QTest::newRow("modifiers first")
            << QList<QKeyCombination>{QKeyCombination(Qt::ControlModifier, Qt::Key_Control),
                                      QKeyCombination(Qt::ControlModifier | Qt::AltModifier, Qt::Key_Alt), ctrlAltK}
            << ctrlAltK;
        QTest::newRow("the last chord wins")
            << QList<QKeyCombination>{ctrlAltK, QKeyCombination(Qt::MetaModifier, Qt::Key_F2)}
            << QKeyCombination(Qt::MetaModifier, Qt::Key_F2);
        QTest::newRow("tab") << QList<QKeyCombination>{QKeyCombination(Qt::AltModifier, Qt::Key_Tab)}
                             << QKeyCombination(Qt::AltModifier, Qt::Key_Tab);
    }

    void recordsOneChord()
    {
        QFETCH(QList<QKeyCombination>, pressed);
        QFETCH(QKeyCombination, recorded);
        UserDefaults defaults;
        KeyboardShortcuts service(defaults);
        KeyboardShortcutRecorder recorder(next, service);
        QSignalSpy finished(&recorder, &QKeySequenceEdit::editingFinished);
        for (const auto& key : pressed)
            QTest::keyPress(&recorder, key.key(), key.keyboardModifiers());
        QCOMPARE(recorder.keySequence(), QKeySequence(recorded));
        QCOMPARE(recorder.keySequence().count(), 1);
        QCOMPARE(service.shortcut(next), recorded);
        // Each chord finishes the recording; modifier keys alone do not.
        const auto chords = std::count_if(pressed.begin(), pressed.end(),
                                          [](const QKeyCombination& key) { return KeyboardShortcuts::normalized(key); });
        QCOMPARE(finished.count(), chords);
    }

    void modifiersAloneRecordNothing()
    {
        UserDefaults defaults;
        KeyboardShortcuts service(defaults);
        service.setShortcut(next, QKeyCombination(Qt::Key_F5));
        KeyboardShortcutRecorder recorder(next, service);
        QTest::keyPress(&recorder, Qt::Key_Shift, Qt::ShiftModifier);
        QTest::keyRelease(&recorder, Qt::Key_Shift, Qt::NoModifier);
        QCOMPARE(service.shortcut(next), QKeyCombination(Qt::Key_F5));
        QCOMPARE(recorder.keySequence(), QKeySequence(Qt::Key_F5));
    }

    void keysWithoutACommandModifier_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::addColumn<QKeyCombination>("stored"); // QKeyCombination(): none
        QTest::addColumn<bool>("refused");
        QTest::addColumn<QString>("focus");
        const QKeyCombination f5(Qt::Key_F5);
        const Qt::KeyboardModifiers none = Qt::NoModifier;
        QTest::newRow("a bare letter") << int(Qt::Key_K) << none << f5 << true << "recorder";
        QTest::newRow("shift and a letter") << int(Qt::Key_K) << Qt::KeyboardModifiers(Qt::ShiftModifier) << f5
                                            << true << "recorder";
        QTest::newRow("a bare space") << int(Qt::Key_Space) << none << f5 << true << "recorder";
        QTest::newRow("return") << int(Qt::Key_Return) << none << f5 << true << "recorder";
        QTest::newRow("a function key alone") << int(Qt::Key_F3) << none << QKeyCombination(Qt::Key_F3) << false
                                              << "recorder";
        QTest::newRow("F35 with shift") << int(Qt::Key_F35) << Qt::KeyboardModifiers(Qt::ShiftModifier)
                                        << QKeyCombination(Qt::ShiftModifier, Qt::Key_F35) << false << "recorder";
        QTest::newRow("a media key alone") << int(Qt::Key_MediaPlay) << none << QKeyCombination(Qt::Key_MediaPlay)
                                           << false << "recorder";
        QTest::newRow("escape cancels") << int(Qt::Key_Escape) << none << f5 << false << "none";
        QTest::newRow("backspace clears") << int(Qt::Key_Backspace) << none << QKeyCombination() << false
                                          << "recorder";
        QTest::newRow("delete clears") << int(Qt::Key_Delete) << none << QKeyCombination() << false << "recorder";
        QTest::newRow("tab moves on") << int(Qt::Key_Tab) << none << f5 << false << "after";
        QTest::newRow("shift+tab moves back") << int(Qt::Key_Backtab) << Qt::KeyboardModifiers(Qt::ShiftModifier)
                                              << f5 << false << "before";
    }

    void keysWithoutACommandModifier()
    {
        QFETCH(int, key);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QFETCH(QKeyCombination, stored);
        QFETCH(bool, refused);
        QFETCH(QString, focus);
        UserDefaults defaults;
        KeyboardShortcuts service(defaults);
        service.setShortcut(next, QKeyCombination(Qt::Key_F5));
        Form form(service);
        QCOMPARE(form.focused(), QStringLiteral("recorder"));
        QTest::keyPress(form.recorder, Qt::Key(key), modifiers);
        QCOMPARE(service.shortcut(next).value_or(QKeyCombination()), stored);
        QCOMPARE(form.recorder->keySequence(), stored == QKeyCombination() ? QKeySequence() : QKeySequence(stored));
        QCOMPARE(!form.recorder->message().isEmpty(), refused);
        QCOMPARE(form.focused(), focus);
    }

    void aShortcutHeldElsewhereIsRefused()
    {
        UserDefaults defaults;
        KeyboardShortcuts service(defaults);
        FakeBinder binder;
        service.setHotKeyBinder(&binder);
        service.setShortcut(next, QKeyCombination(Qt::Key_F5));
        const QKeyCombination taken(Qt::ControlModifier | Qt::AltModifier, Qt::Key_T);
        binder.takenElsewhere << taken;
        KeyboardShortcutRecorder recorder(next, service);
        QSignalSpy messages(&recorder, &KeyboardShortcutRecorder::messageChanged);
        QSignalSpy finished(&recorder, &QKeySequenceEdit::editingFinished);
        QTest::keyPress(&recorder, Qt::Key_T, Qt::ControlModifier | Qt::AltModifier);
        QCOMPARE(service.shortcut(next), QKeyCombination(Qt::Key_F5));
        QCOMPARE(recorder.keySequence(), QKeySequence(Qt::Key_F5));
        QCOMPARE(finished.count(), 0);
        QCOMPARE(recorder.message(), QKeySequence(taken).toString(QKeySequence::NativeText) +
                                         QStringLiteral(" is already used by another application; the shortcut "
                                                        "stays as it was."));
        QCOMPARE(messages.count(), 1);
        // The next chord that is free is taken and the message goes.
        QTest::keyPress(&recorder, Qt::Key_Y, Qt::ControlModifier | Qt::AltModifier);
        QCOMPARE(service.shortcut(next), QKeyCombination(Qt::ControlModifier | Qt::AltModifier, Qt::Key_Y));
        QVERIFY(recorder.message().isEmpty());
        service.setHotKeyBinder(nullptr);
    }

    void theShortcutsAreLetGoWhileItHasTheFocus()
    {
        UserDefaults defaults;
        KeyboardShortcuts service(defaults);
        FakeBinder binder;
        service.setHotKeyBinder(&binder);
        const QKeyCombination f5(Qt::Key_F5);
        service.setShortcut(next, f5);
        service.onKeyUp(next, [] {});
        {
            Form form(service);
            QVERIFY(service.areBindingsSuspended());
            QVERIFY(binder.bound.isEmpty());
            form.after->setFocus();
            QVERIFY(!service.areBindingsSuspended());
            QCOMPARE(binder.bound, QList<QKeyCombination>{f5});
            form.recorder->setFocus();
            QVERIFY(service.areBindingsSuspended());
            // Closing the window gives them back.
            form.window.close();
            QVERIFY(!service.areBindingsSuspended());
            QCOMPARE(binder.bound, QList<QKeyCombination>{f5});
            form.window.show();
            QApplication::setActiveWindow(&form.window);
            form.recorder->setFocus();
            QVERIFY(service.areBindingsSuspended());
        }
        // So does the recorder going away.
        QVERIFY(!service.areBindingsSuspended());
        QCOMPARE(binder.bound, QList<QKeyCombination>{f5});
        service.setHotKeyBinder(nullptr);
    }

    void itIsAsWideAsItsShortcut_data()
    {
        QTest::addColumn<QKeyCombination>("shortcut");
        QTest::newRow("short") << QKeyCombination(Qt::Key_F5);
        QTest::newRow("long") << QKeyCombination(Qt::MetaModifier | Qt::ControlModifier | Qt::AltModifier |
                                                     Qt::ShiftModifier,
                                                 Qt::Key_PageDown);
    }

    void itIsAsWideAsItsShortcut()
    {
        QFETCH(QKeyCombination, shortcut);
        UserDefaults defaults;
        KeyboardShortcuts service(defaults);
        service.setShortcut(next, shortcut);
        KeyboardShortcutRecorder recorder(next, service);
        recorder.resize(recorder.sizeHint());
        recorder.show();
        QVERIFY(QTest::qWaitForWindowExposed(&recorder));
        auto* edit = recorder.findChild<QLineEdit*>();
        QVERIFY(edit);
        // The text fits between the edit's margins, beside the clear button.
        const int text = edit->fontMetrics().horizontalAdvance(edit->text());
        QVERIFY(recorder.width() >= 160);
        QVERIFY2(text + edit->height() <= recorder.width(),
                 qPrintable(QStringLiteral("%1 px of text in %2 px").arg(text).arg(recorder.width())));
        const auto cursorX = [edit] { return edit->inputMethodQuery(Qt::ImCursorRectangle).toRect().left(); };
        edit->setCursorPosition(0);
        const int first = cursorX();
        edit->setCursorPosition(int(edit->text().size()));
        // The whole text is on show: the edit need not scroll to put the cursor after its last character.
        QVERIFY2(std::abs(cursorX() - first - text) <= 1,
                 qPrintable(QStringLiteral("scrolled by %1 px").arg(first + text - cursorX())));
    }

    void theClearButtonRemovesTheShortcut()
    {
        UserDefaults defaults;
        KeyboardShortcuts service(defaults);
        service.setShortcut(next, QKeyCombination(Qt::AltModifier, Qt::Key_N));
        KeyboardShortcutRecorder recorder(next, service);
        QVERIFY(recorder.isClearButtonEnabled());
        auto* edit = recorder.findChild<QLineEdit*>();
        QVERIFY(edit);
        // The clear button of the line edit empties its text, which clears the recorder.
        edit->clear();
        QVERIFY(recorder.keySequence().isEmpty());
        QVERIFY(!service.shortcut(next));
        QVERIFY(!defaults.objectForKey(KeyboardShortcuts::defaultsKey(next)).isValid());
    }
};

QUILLSPAN_TEST_MAIN(TestKeyboardShortcutRecorder)
#include "tst_KeyboardShortcutRecorder.moc"
