#pragma once

// The recorder of one named shortcut: shows the name's shortcut, whole, and takes the next key chord pressed while
// it has the focus (one key with Control, Alt or Meta, or a function or media key alone; modifier keys alone record
// nothing) and stores it at once. Escape ends the recording and keeps the shortcut; Backspace or Delete alone, or
// the clear button, removes it; Tab and Shift+Tab move the focus on. While it has the focus the service lets its
// shortcuts go system-wide, so pressing one records it instead of running it. A chord that cannot be a shortcut,
// or that another application holds, is refused: the shortcut stays and `message` says why.

#include "platform/KeyboardShortcuts.h"

#include <QKeySequenceEdit>

namespace quill {

class KeyboardShortcutRecorder : public QKeySequenceEdit {
    Q_OBJECT

public:
    explicit KeyboardShortcutRecorder(KeyboardShortcuts::Name name, QWidget* parent = nullptr);
    KeyboardShortcutRecorder(KeyboardShortcuts::Name name, KeyboardShortcuts& service, QWidget* parent = nullptr);
    ~KeyboardShortcutRecorder() override;

    const KeyboardShortcuts::Name& name() const { return m_name; }
    // Why the last chord was refused; empty once a chord was taken or the recording ended.
    const QString& message() const { return m_message; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

signals:
    void messageChanged(const QString& message);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void store(const QKeySequence& sequence);
    void showStored();
    void setListening(bool listening);
    void setMessage(const QString& message);

    KeyboardShortcuts::Name m_name;
    KeyboardShortcuts& m_service;
    bool m_listening = false;
    QString m_message;
};

} // namespace quill
