#include "platform/ui/KeyboardShortcutRecorder.h"

#include <QKeyEvent>

namespace quill {

KeyboardShortcutRecorder::KeyboardShortcutRecorder(KeyboardShortcuts::Name name, QWidget* parent)
    : KeyboardShortcutRecorder(std::move(name), KeyboardShortcuts::shared(), parent)
{
}

KeyboardShortcutRecorder::KeyboardShortcutRecorder(KeyboardShortcuts::Name name, KeyboardShortcuts& service,
                                                   QWidget* parent)
    : QKeySequenceEdit(parent), m_name(std::move(name)), m_service(service)
{
    setClearButtonEnabled(true);
    if (const auto current = m_service.shortcut(m_name))
        setKeySequence(QKeySequence(*current));
    connect(this, &QKeySequenceEdit::keySequenceChanged, this, &KeyboardShortcutRecorder::store);
}

// The edit's own recording collects up to four chords over a pause; a global shortcut is one chord, taken as soon
// as its key goes down.
void KeyboardShortcutRecorder::keyPressEvent(QKeyEvent* event)
{
    event->accept();
    const auto shortcut = KeyboardShortcuts::normalized(event->keyCombination());
    if (!shortcut)
        return;
    setKeySequence(QKeySequence(*shortcut));
    emit editingFinished();
}

void KeyboardShortcutRecorder::keyReleaseEvent(QKeyEvent* event) { event->accept(); }

void KeyboardShortcutRecorder::store(const QKeySequence& sequence)
{
    if (sequence.isEmpty())
        m_service.setShortcut(m_name, std::nullopt);
    else
        m_service.setShortcut(m_name, sequence[0]);
}

} // namespace quill
