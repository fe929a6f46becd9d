/*
 * Tests for the shortcut recorder, a QKeySequenceEdit that edits one KeyboardShortcuts name, each
 * run against a fresh UserDefaults and service. A test starts a recording by clicking the box or
 * pressing a key, sends key presses through QTest, and then checks several things: the stored
 * shortcut, the shown sequence and text, the message, whether recording goes on, and the list the
 * binder last received. FakeBinder shows which shortcuts the service binds globally and can mark
 * chords as held by other applications. Listening gives a service with F5 bound, and Form places
 * the recorder between two fields so focus moves can be observed.
 */
#include "HostileFiles.h"
#include "TestMain.h"

#include "platform/ui/KeyboardShortcutRecorder.h"

#include <QApplication>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QSignalSpy>
#include <QToolButton>

#include <algorithm>
#include <map>
#include <memory>

using namespace quill;

namespace {

// The name every recorder here edits; one test adds a second name so that its chord clashes with
// this one.
const KeyboardShortcuts::Name next(QStringLiteral("nextPage"));
// What a recording box says.
const QString prompt = QStringLiteral("Press a shortcut");

// Binder given to the service so the tests can see its calls: bind keeps only the latest list, and
// isTakenElsewhere answers from takenElsewhere, which a test fills to make a chord look taken by
// another application.
class FakeBinder : public KeyboardShortcuts::HotKeyBinder {
public:
    // Each call replaces the list, so an empty bound after a recording starts shows that the
    // service let every global shortcut go.
    void bind(const QList<KeyboardShortcuts::Shortcut>& shortcuts) override { bound = shortcuts; }
    bool isTakenElsewhere(const KeyboardShortcuts::Shortcut& shortcut) override
    {
        return takenElsewhere.contains(shortcut);
    }
    QList<KeyboardShortcuts::Shortcut> bound;
    QList<KeyboardShortcuts::Shortcut> takenElsewhere;
};

// The shortcut Listening stores; tests expect binder.bound to be exactly {f5} whenever nothing is
// recording.
const QKeyCombination f5(Qt::Key_F5);

// A service with a binder, F5 stored for `next` and a handler for it: F5 is bound while nothing records.
struct Listening {
    Listening()
    {
        // The binder is set before the shortcut is stored, so the store and the handler below
        // already reach this binder.
        service.setHotKeyBinder(&binder);
        service.setShortcut(next, f5);
        // The empty handler is never expected to run; the tests only look at what ends up in
        // binder.bound.
        service.onKeyUp(next, [] {});
    }
    // The binder is declared after the service and so is destroyed before it; clearing it here
    // keeps the service from holding a pointer to a destroyed binder.
    ~Listening() { service.setHotKeyBinder(nullptr); }
    UserDefaults defaults;
    // Members initialise in declaration order, so defaults exists before the service takes it by
    // reference.
    KeyboardShortcuts service{defaults};
    FakeBinder binder;
};

// A click on the box, where the user starts a recording.
void clickBox(KeyboardShortcutRecorder* recorder)
{
    // With no position given, QTest clicks the centre of the recorder's inner line edit, the
    // widget a user would click.
    QTest::mouseClick(recorder->findChild<QLineEdit*>(), Qt::LeftButton);
}

// True when the line edit's clear button, a QToolButton child of it, would show; isVisibleTo works
// even when the window is not on screen.
bool clearButtonShows(KeyboardShortcutRecorder* recorder)
{
    auto* edit = recorder->findChild<QLineEdit*>();
    const auto buttons = edit->findChildren<QToolButton*>();
    return std::any_of(buttons.begin(), buttons.end(), [edit](QToolButton* button) { return button->isVisibleTo(edit); });
}

// A window with a field before and after the recorder, so the focus has somewhere to go.
struct Form {
    explicit Form(KeyboardShortcuts& service)
    {
        // The layout, and through it the three widgets, belong to window, so the raw pointers stay
        // valid for as long as the Form does.
        auto* layout = new QVBoxLayout(&window);
        before = new QLineEdit;
        recorder = new KeyboardShortcutRecorder(next, service);
        after = new QLineEdit;
        layout->addWidget(before);
        layout->addWidget(recorder);
        layout->addWidget(after);
        window.show();
        // QApplication::focusWidget reports only within the active window, so the window is made
        // active before the recorder takes the focus.
        QApplication::setActiveWindow(&window);
        recorder->setFocus();
    }
    QString focused() const
    {
        const QWidget* focus = QApplication::focusWidget();
        // Gives the name the tests' focus column uses; "none" means the focus left all three
        // widgets, as escape does.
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
        // The box shows the stored chord as soon as it is made, with no recording.
        QCOMPARE(recorder.keySequence(), QKeySequence(Qt::ControlModifier | Qt::Key_Right));
        // Making the recorder leaves the stored shortcut as it was.
        QCOMPARE(service.shortcut(next), QKeyCombination(Qt::ControlModifier, Qt::Key_Right));
    }

    // The settings file cannot be read when the recorder is made (mode 000 for a while, as another owner's file):
    // the box is empty. Once the defaults have read the file, it shows the shortcut the file holds.
    void showsAShortcutTheDefaultsReadLate()
    {
        // A path in the test's own directory, so the file's permissions can change without
        // touching anything else.
        const QString path = quill::test::isolatedDirectory() + QStringLiteral("/late-recorder.plist");
        {
            // Written through a first UserDefaults that is synchronised and destroyed before the
            // file is made unreadable.
            UserDefaults file(path);
            KeyboardShortcuts(file).setShortcut(next, QKeyCombination(Qt::ControlModifier, Qt::Key_Right));
            QVERIFY(file.synchronize());
        }
        quill::test::FileNobodyMayOpen unreadable(path);
        QVERIFY(unreadable.isSet());
        // If the thread cannot be held to the mode bits, the unreadable file might still be read,
        // and the empty box below would prove nothing.
        const quill::test::PermissionBitsHold hold;
        if (!hold.isSet())
            QSKIP("the system does not let this thread be held to permission bits");
        UserDefaults defaults(path);
        KeyboardShortcuts service(defaults);
        KeyboardShortcutRecorder recorder(next, service);
        // The defaults could not read the file, so the recorder has no shortcut to show.
        QVERIFY(recorder.keySequence().isEmpty());
        QVERIFY(unreadable.restore());
        // Nothing tells the recorder directly; it must follow the defaults' own re-read to show
        // Ctrl+Right.
        QVERIFY(defaults.synchronize());
        QCOMPARE(recorder.keySequence(), QKeySequence(Qt::ControlModifier | Qt::Key_Right));
    }

    void recordsOneChord_data()
    {
        QTest::addColumn<QList<QKeyCombination>>("pressed");
        QTest::addColumn<QKeyCombination>("recorded");
        const QKeyCombination ctrlAltK(Qt::ControlModifier | Qt::AltModifier, Qt::Key_K);
        QTest::newRow("chord") << QList<QKeyCombination>{ctrlAltK} << ctrlAltK;
        // Control, then Control+Alt, arrive as modifier-only presses; they record nothing, and
        // only K completes the chord.
        QTest::newRow("modifiers first")
            << QList<QKeyCombination>{QKeyCombination(Qt::ControlModifier, Qt::Key_Control),
                                      QKeyCombination(Qt::ControlModifier | Qt::AltModifier, Qt::Key_Alt), ctrlAltK}
            << ctrlAltK;
        // Meta+F2 arrives after the first chord has ended the recording, so Ctrl+Alt+K stays.
        QTest::newRow("a chord ends the recording")
            << QList<QKeyCombination>{ctrlAltK, QKeyCombination(Qt::MetaModifier, Qt::Key_F2)} << ctrlAltK;
        // With Alt held, Tab is recorded as a chord rather than moving the focus as a bare Tab
        // does.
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
        // editingFinished comes from QKeySequenceEdit; the test expects exactly one emission for
        // one recording.
        QSignalSpy finished(&recorder, &QKeySequenceEdit::editingFinished);
        clickBox(&recorder);
        QVERIFY(recorder.isRecording());
        for (const auto& key : pressed)
            QTest::keyPress(&recorder, key.key(), key.keyboardModifiers());
        QCOMPARE(recorder.keySequence(), QKeySequence(recorded));
        // A QKeySequence can hold up to four chords; the recorder keeps just one.
        QCOMPARE(recorder.keySequence().count(), 1);
        QCOMPARE(service.shortcut(next), recorded);
        // The first chord finishes the recording; modifier keys alone do not, and what follows records nothing.
        QCOMPARE(finished.count(), 1);
        QVERIFY(!recorder.isRecording());
        // Once recording stops, the box shows the chord in native text instead of the prompt.
        QCOMPARE(recorder.findChild<QLineEdit*>()->text(), QKeySequence(recorded).toString(QKeySequence::NativeText));
        QVERIFY(clearButtonShows(&recorder));
    }

    void modifiersAloneRecordNothing()
    {
        UserDefaults defaults;
        KeyboardShortcuts service(defaults);
        service.setShortcut(next, QKeyCombination(Qt::Key_F5));
        KeyboardShortcutRecorder recorder(next, service);
        clickBox(&recorder);
        // Shift pressed and released without another key records nothing, keeps F5 and leaves the
        // recording on.
        QTest::keyPress(&recorder, Qt::Key_Shift, Qt::ShiftModifier);
        QTest::keyRelease(&recorder, Qt::Key_Shift, Qt::NoModifier);
        QCOMPARE(service.shortcut(next), QKeyCombination(Qt::Key_F5));
        QCOMPARE(recorder.keySequence(), QKeySequence(Qt::Key_F5));
        QVERIFY(recorder.isRecording());
    }

    void keysWithoutACommandModifier_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        // A default-constructed QKeyCombination in this column means the name ends up with no
        // shortcut.
        QTest::addColumn<QKeyCombination>("stored"); // QKeyCombination(): none
        // True when the key is refused with a message and recording goes on.
        QTest::addColumn<bool>("refused");
        QTest::addColumn<QString>("focus");
        const Qt::KeyboardModifiers none = Qt::NoModifier;
        // A letter with no modifier, or with Shift alone as in the next row, is refused and F5
        // stays.
        QTest::newRow("a bare letter") << int(Qt::Key_K) << none << f5 << true << "recorder";
        QTest::newRow("shift and a letter") << int(Qt::Key_K) << Qt::KeyboardModifiers(Qt::ShiftModifier) << f5
                                            << true << "recorder";
        QTest::newRow("a bare space") << int(Qt::Key_Space) << none << f5 << true << "recorder";
        QTest::newRow("return") << int(Qt::Key_Return) << none << f5 << true << "recorder";
        // Function and media keys need no modifier: F3 alone replaces F5.
        QTest::newRow("a function key alone") << int(Qt::Key_F3) << none << QKeyCombination(Qt::Key_F3) << false
                                              << "recorder";
        QTest::newRow("F35 with shift") << int(Qt::Key_F35) << Qt::KeyboardModifiers(Qt::ShiftModifier)
                                        << QKeyCombination(Qt::ShiftModifier, Qt::Key_F35) << false << "recorder";
        QTest::newRow("a media key alone") << int(Qt::Key_MediaPlay) << none << QKeyCombination(Qt::Key_MediaPlay)
                                           << false << "recorder";
        // Escape cancels and keeps F5; the focus then leaves the form entirely.
        QTest::newRow("escape cancels") << int(Qt::Key_Escape) << none << f5 << false << "none";
        // Backspace and Delete remove the shortcut rather than recording themselves.
        QTest::newRow("backspace clears") << int(Qt::Key_Backspace) << none << QKeyCombination() << false
                                          << "recorder";
        QTest::newRow("delete clears") << int(Qt::Key_Delete) << none << QKeyCombination() << false << "recorder";
        // Bare Tab and Shift+Tab move the focus to the next or previous field and store nothing.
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
        // Form gave the recorder the focus, but focus alone does not start recording; the click
        // below does.
        QCOMPARE(form.focused(), QStringLiteral("recorder"));
        clickBox(form.recorder);
        QTest::keyPress(form.recorder, Qt::Key(key), modifiers);
        // value_or turns a missing shortcut into QKeyCombination() so it can be compared with the
        // stored column.
        QCOMPARE(service.shortcut(next).value_or(QKeyCombination()), stored);
        QCOMPARE(form.recorder->keySequence(), stored == QKeyCombination() ? QKeySequence() : QKeySequence(stored));
        // A refusal is seen from outside only as a non-empty message.
        QCOMPARE(!form.recorder->message().isEmpty(), refused);
        QCOMPARE(form.focused(), focus);
        // Only a refused key leaves the recording going, for another try; the prompt shows only while it does.
        QCOMPARE(form.recorder->isRecording(), refused);
        QCOMPARE(form.recorder->findChild<QLineEdit*>()->text() == prompt, refused);
        // A box without a shortcut says nothing (pressing a key there records nothing).
        QVERIFY(form.recorder->findChild<QLineEdit*>()->placeholderText().isEmpty());
    }

    void aShortcutHeldElsewhereIsRefused()
    {
        UserDefaults defaults;
        KeyboardShortcuts service(defaults);
        FakeBinder binder;
        service.setHotKeyBinder(&binder);
        service.setShortcut(next, QKeyCombination(Qt::Key_F5));
        const QKeyCombination taken(Qt::ControlModifier | Qt::AltModifier, Qt::Key_T);
        // From here on, the binder reports Ctrl+Alt+T as held by another application.
        binder.takenElsewhere << taken;
        KeyboardShortcutRecorder recorder(next, service);
        QSignalSpy messages(&recorder, &KeyboardShortcutRecorder::messageChanged);
        QSignalSpy finished(&recorder, &QKeySequenceEdit::editingFinished);
        clickBox(&recorder);
        QTest::keyPress(&recorder, Qt::Key_T, Qt::ControlModifier | Qt::AltModifier);
        QCOMPARE(service.shortcut(next), QKeyCombination(Qt::Key_F5));
        QCOMPARE(recorder.keySequence(), QKeySequence(Qt::Key_F5));
        // A refused chord does not finish editing, so editingFinished is not emitted.
        QCOMPARE(finished.count(), 0);
        // The message names the chord in native text and says the old shortcut is kept.
        QCOMPARE(recorder.message(), QKeySequence(taken).toString(QKeySequence::NativeText) +
                                         QStringLiteral(" is already used by another application; the shortcut "
                                                        "stays as it was."));
        // One refusal changes the message exactly once.
        QCOMPARE(messages.count(), 1);
        // Still recording, the box asking for a chord.
        QVERIFY(recorder.isRecording());
        QCOMPARE(recorder.findChild<QLineEdit*>()->text(), prompt);
        // The next chord that is free is taken and the message goes.
        QTest::keyPress(&recorder, Qt::Key_Y, Qt::ControlModifier | Qt::AltModifier);
        QCOMPARE(service.shortcut(next), QKeyCombination(Qt::ControlModifier | Qt::AltModifier, Qt::Key_Y));
        QVERIFY(recorder.message().isEmpty());
        // binder is declared after service and destroyed before it, so the service must let it go
        // first.
        service.setHotKeyBinder(nullptr);
    }

    // The message about a shortcut that another application took follows the stored shortcut at once: a new chord
    // recorded over it is never said to do nothing before the next binding reports on it.
    void aShortcutRecordedOverOneHeldElsewhereIsNotMarked()
    {
        Listening listening;
        // F5 is reported as taken elsewhere, so the recorder opens with a message that F5 does
        // nothing.
        listening.service.reportTakenElsewhere({f5});
        KeyboardShortcutRecorder recorder(next, listening.service);
        QVERIFY(recorder.message().contains(QStringLiteral("does nothing")));
        // The spy starts after construction, so it sees only messages caused by the new recording.
        QSignalSpy messages(&recorder, &KeyboardShortcutRecorder::messageChanged);
        clickBox(&recorder);
        const QKeyCombination ctrlAltY(Qt::ControlModifier | Qt::AltModifier, Qt::Key_Y);
        QTest::keyPress(&recorder, ctrlAltY.key(), ctrlAltY.keyboardModifiers());
        QCOMPARE(listening.service.shortcut(next), ctrlAltY);
        QVERIFY2(recorder.message().isEmpty(), qPrintable(recorder.message()));
        // The first argument of each messageChanged emission is the message text; none of them may
        // claim the new chord does nothing.
        for (const QList<QVariant>& message : std::as_const(messages))
            QVERIFY2(!message.at(0).toString().contains(QStringLiteral("does nothing")),
                     qPrintable(message.at(0).toString()));
    }

    void onlyAClickOrSpaceOrReturnStartsARecording_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("records");
        QTest::newRow("click") << "click" << true;
        QTest::newRow("space") << "space" << true;
        QTest::newRow("return") << "return" << true;
        QTest::newRow("enter") << "enter" << true;
        // Focus gained by setFocus, by Tab or by the window becoming active again must not start a
        // recording.
        QTest::newRow("focus alone") << "focus" << false;
        QTest::newRow("tab into it") << "tab" << false;
        QTest::newRow("its window active again") << "activate" << false;
        // A chord or Backspace pressed while the box is focused but not recording does nothing
        // either.
        QTest::newRow("a chord while focused") << "chord" << false;
        QTest::newRow("backspace while focused") << "backspace" << false;
    }

    void onlyAClickOrSpaceOrReturnStartsARecording()
    {
        QFETCH(QString, action);
        QFETCH(bool, records);
        Listening listening;
        KeyboardShortcuts& service = listening.service;
        const FakeBinder& binder = listening.binder;
        {
            Form form(service);
            // The focus starts on the field before, so each action has to bring it to the
            // recorder.
            form.before->setFocus();
            // A second shown window gives the activate case somewhere to move activation to and
            // back from.
            QWidget other;
            other.show();
            if (action == "click") {
                clickBox(form.recorder);
            } else if (action == "tab") {
                QTest::keyClick(form.before, Qt::Key_Tab);
            } else if (action == "activate") {
                form.recorder->setFocus();
                // Activation goes away and back while the recorder keeps its focus.
                QApplication::setActiveWindow(&other);
                QApplication::setActiveWindow(&form.window);
            } else {
                form.recorder->setFocus();
                // Actions missing from this map, such as "focus", press nothing; the setFocus
                // above is the whole action.
                const std::map<QString, QKeyCombination> keys{
                    {"space", QKeyCombination(Qt::Key_Space)},
                    {"return", QKeyCombination(Qt::Key_Return)},
                    {"enter", QKeyCombination(Qt::KeypadModifier, Qt::Key_Enter)},
                    {"chord", QKeyCombination(Qt::ControlModifier | Qt::AltModifier, Qt::Key_L)},
                    {"backspace", QKeyCombination(Qt::Key_Backspace)}};
                if (const auto key = keys.find(action); key != keys.end())
                    QTest::keyClick(form.recorder, key->second.key(), key->second.keyboardModifiers());
            }
            QCOMPARE(form.focused(), QStringLiteral("recorder"));
            QCOMPARE(form.recorder->isRecording(), records);
            // The global shortcuts are let go only while recording.
            QCOMPARE(service.areBindingsSuspended(), records);
            // Recording suspends bindings, which leaves binder.bound empty; otherwise F5 alone is
            // bound.
            QCOMPARE(binder.bound, records ? QList<QKeyCombination>{} : QList<QKeyCombination>{f5});
            // Nothing was stored on the way, and the box shows the shortcut or asks for one.
            QCOMPARE(service.shortcut(next), f5);
            // While recording the box shows the prompt, and otherwise it shows the shortcut.
            QCOMPARE(form.recorder->findChild<QLineEdit*>()->text() == prompt, records);
        }
    }

    void aRecordingEndsWhenTheBoxOrItsWindowLosesTheFocus_data()
    {
        QTest::addColumn<QString>("ending");
        QTest::newRow("another field takes the focus") << "field";
        QTest::newRow("another window becomes active") << "window";
        QTest::newRow("the window is closed") << "close";
        QTest::newRow("escape") << "escape";
        QTest::newRow("the recorder goes away") << "destroy";
    }

    void aRecordingEndsWhenTheBoxOrItsWindowLosesTheFocus()
    {
        QFETCH(QString, ending);
        Listening listening;
        KeyboardShortcuts& service = listening.service;
        const FakeBinder& binder = listening.binder;
        // Held by a unique_ptr so the destroy ending can delete the recorder partway through the
        // test.
        auto form = std::make_unique<Form>(service);
        QWidget other;
        other.show();
        // A click starts recording, which lets every global shortcut go.
        clickBox(form->recorder);
        QVERIFY(service.areBindingsSuspended());
        QVERIFY(binder.bound.isEmpty());
        if (ending == "field")
            form->after->setFocus();
        else if (ending == "window")
            QApplication::setActiveWindow(&other);
        else if (ending == "close")
            form->window.close();
        else if (ending == "escape")
            QTest::keyClick(form->recorder, Qt::Key_Escape);
        else
            form.reset();
        // Each ending resumes the bindings and binds F5 again.
        QVERIFY(!service.areBindingsSuspended());
        QCOMPARE(binder.bound, QList<QKeyCombination>{f5});
        if (form) {
            QVERIFY(!form->recorder->isRecording());
            // The box shows the stored F5 again instead of the prompt.
            QCOMPARE(form->recorder->findChild<QLineEdit*>()->text(), QKeySequence(f5).toString(QKeySequence::NativeText));
            // Whatever gives the box the focus back, a chord pressed now records nothing.
            form->window.show();
            QApplication::setActiveWindow(&form->window);
            form->recorder->setFocus();
            // Focus is back, but recording has not started, so Ctrl+Alt+L is ignored.
            QTest::keyClick(form->recorder, Qt::Key_L, Qt::ControlModifier | Qt::AltModifier);
            QCOMPARE(service.shortcut(next), f5);
            QVERIFY(!service.areBindingsSuspended());
        }
    }

    void aShortcutAnotherNameHasIsRefusedNamingIt()
    {
        UserDefaults defaults;
        KeyboardShortcuts service(defaults);
        const KeyboardShortcuts::Name toggle(QStringLiteral("toggleLaunchpad"));
        const QKeyCombination ctrlAltK(Qt::ControlModifier | Qt::AltModifier, Qt::Key_K);
        // The other name already holds Ctrl+Alt+K, so recording it for next must be refused.
        service.setShortcut(toggle, ctrlAltK);
        service.setShortcut(next, QKeyCombination(Qt::Key_F5));
        KeyboardShortcutRecorder recorder(next, service);
        // Maps the other name's raw value to the title the refusal message quotes.
        recorder.setNameTitles({{toggle.rawValue(), QStringLiteral("Show/Hide")}});
        clickBox(&recorder);
        QTest::keyPress(&recorder, Qt::Key_K, Qt::ControlModifier | Qt::AltModifier);
        QCOMPARE(service.shortcut(next), QKeyCombination(Qt::Key_F5));
        QCOMPARE(service.shortcut(toggle), ctrlAltK);
        QCOMPARE(recorder.message(), QKeySequence(ctrlAltK).toString(QKeySequence::NativeText) +
                                         QStringLiteral(" is already the shortcut for \u201cShow/Hide\u201d; the "
                                                        "shortcut stays as it was."));
        QVERIFY(recorder.isRecording());
        // Once the other name lets it go, it can be recorded here.
        service.setShortcut(toggle, std::nullopt);
        // The refusal left recording on, so this press is recorded without another click.
        QTest::keyPress(&recorder, Qt::Key_K, Qt::ControlModifier | Qt::AltModifier);
        QCOMPARE(service.shortcut(next), ctrlAltK);
        QVERIFY(recorder.message().isEmpty());
    }

    void itIsAsWideAsItsShortcut_data()
    {
        QTest::addColumn<QKeyCombination>("shortcut");
        QTest::newRow("short") << QKeyCombination(Qt::Key_F5);
        // All four modifiers and a long key name give the widest text among these rows.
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
        // The widget takes the size it asks for, so the checks below test sizeHint.
        recorder.resize(recorder.sizeHint());
        recorder.show();
        // Font metrics and cursor positions are only reliable once the window is exposed.
        QVERIFY(QTest::qWaitForWindowExposed(&recorder));
        auto* edit = recorder.findChild<QLineEdit*>();
        QVERIFY(edit);
        // The text fits between the edit's margins, beside the clear button.
        const int text = edit->fontMetrics().horizontalAdvance(edit->text());
        // Even a short shortcut such as F5 gets at least 160 px.
        QVERIFY(recorder.width() >= 160);
        // The edit's height stands for the roughly square clear button beside the text.
        QVERIFY2(text + edit->height() <= recorder.width(),
                 qPrintable(QStringLiteral("%1 px of text in %2 px").arg(text).arg(recorder.width())));
        // The cursor rectangle's left edge, taken through the input method query, gives the
        // on-screen x of the cursor.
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
        // The recorder enables its clear button, so the button can appear whenever the box has
        // text.
        QVERIFY(recorder.isClearButtonEnabled());
        auto* edit = recorder.findChild<QLineEdit*>();
        QVERIFY(edit);
        // The clear button of the line edit empties its text, which clears the recorder.
        edit->clear();
        QVERIFY(recorder.keySequence().isEmpty());
        QVERIFY(!service.shortcut(next));
        // Clearing removes the defaults entry instead of storing an empty value.
        QVERIFY(!defaults.objectForKey(KeyboardShortcuts::defaultsKey(next)).isValid());
    }
};

QUILLSPAN_TEST_MAIN(TestKeyboardShortcutRecorder)
#include "tst_KeyboardShortcutRecorder.moc"
