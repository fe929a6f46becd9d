#include "TestMain.h"

#include "platform/ui/KeyboardShortcutRecorder.h"

#include <QLineEdit>
#include <QSignalSpy>

#include <algorithm>

using namespace quill;

namespace {
const KeyboardShortcuts::Name next(QStringLiteral("nextPage"));
}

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
