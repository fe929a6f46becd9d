#pragma once

// The recorder of one named shortcut: shows the name's shortcut, whole, also one that the defaults take from their
// file later. It records only when asked to: a click on
// the box, or Space or Return while it has the focus; the focus alone (a click elsewhere coming back, the window
// shown again) never starts a recording. While recording the box asks for a chord and the service lets its
// shortcuts go system-wide, so pressing one records it instead of running it; everywhere else they act as usual.
// The next chord pressed (one key with Control, Alt or Meta, or a function or media key alone; modifier keys
// alone record nothing) is stored at once and ends the recording. Escape ends it and keeps the shortcut;
// Backspace or Delete alone removes the shortcut, as the clear button does; Tab and Shift+Tab move the focus on.
// The recording also ends when the box or its window loses the focus, and at a press anywhere outside the box, the
// window manager's frame of its window included (on X11, whose raw input tells of presses no widget gets). A chord
// that cannot be a shortcut, that another name has, or that another application holds is refused: the shortcut
// stays, the recording goes on, and `message` says why. A stored shortcut that another application took
// before it could be bound does nothing; `message` says so, naming the row, from each binding that fails until one
// takes it or the shortcut changes. The box is drawn here, its edge apart from any background it stands on.

#include "platform/KeyboardShortcuts.h"

#include <QKeySequenceEdit>
#include <QMap>

namespace quill {

class X11RawInput;

class KeyboardShortcutRecorder : public QKeySequenceEdit {
    Q_OBJECT

public:
    explicit KeyboardShortcutRecorder(KeyboardShortcuts::Name name, QWidget* parent = nullptr);
    KeyboardShortcutRecorder(KeyboardShortcuts::Name name, KeyboardShortcuts& service, QWidget* parent = nullptr);
    ~KeyboardShortcutRecorder() override;

    const KeyboardShortcuts::Name& name() const { return m_name; }
    bool isRecording() const { return m_recording; }
    // Why the last chord was refused (until a chord is taken or the recording ends), else why the stored shortcut
    // does nothing; empty when there is nothing to say.
    const QString& message() const { return m_message; }
    // Whether the stored shortcut does nothing because another application held it at the last binding.
    bool isTakenElsewhere() const { return m_isTakenElsewhere; }
    // What the user calls each name (by raw value), for the messages that name a row.
    void setNameTitles(QMap<QString, QString> titles);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

signals:
    void messageChanged(const QString& message);
    void takenElsewhereChanged(bool taken);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void store(const QKeySequence& sequence);
    void showStored();
    void showText();
    void setRecording(bool recording);
    // A press outside the box: the recording ends and the box lets the focus go.
    void endRecordingForPressElsewhere();
    void setRefusal(const QString& refusal);
    // Brings `message` up to date, announcing a change.
    void updateMessage();
    QString refusal(const QKeySequence& sequence, KeyboardShortcuts::Outcome outcome) const;
    QString titleOf(const KeyboardShortcuts::Name& name) const;

    KeyboardShortcuts::Name m_name;
    KeyboardShortcuts& m_service;
    bool m_recording = false;
    // While recording on X11: the presses of the whole display (a child, so it never outlives the recorder).
    X11RawInput* m_displayPresses = nullptr;
    QString m_refusal;
    QString m_message;
    QMap<QString, QString> m_nameTitles;
    QList<KeyboardShortcuts::Shortcut> m_takenElsewhere;
    bool m_isTakenElsewhere = false;
    Subscription m_takenElsewhereSubscription;
};

} // namespace quill
