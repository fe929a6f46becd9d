#pragma once

// The recorder of one named shortcut: shows the name's shortcut, takes the next key chord pressed while it has
// the focus (one key with its modifiers; modifier keys alone record nothing) and stores it at once; the clear
// button removes it.

#include "platform/KeyboardShortcuts.h"

#include <QKeySequenceEdit>

namespace quill {

class KeyboardShortcutRecorder : public QKeySequenceEdit {
    Q_OBJECT

public:
    explicit KeyboardShortcutRecorder(KeyboardShortcuts::Name name, QWidget* parent = nullptr);
    KeyboardShortcutRecorder(KeyboardShortcuts::Name name, KeyboardShortcuts& service, QWidget* parent = nullptr);

    const KeyboardShortcuts::Name& name() const { return m_name; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    void store(const QKeySequence& sequence);

    KeyboardShortcuts::Name m_name;
    KeyboardShortcuts& m_service;
};

} // namespace quill
