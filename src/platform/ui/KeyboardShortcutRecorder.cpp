#include "platform/ui/KeyboardShortcutRecorder.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QStyle>

namespace quill {

namespace {

constexpr int kMinimumWidth = 160;

// Tab, Escape, Backspace and Delete act on the recorder itself unless Control, Alt or Meta is held.
bool hasCommandModifier(Qt::KeyboardModifiers modifiers)
{
    return modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
}

} // namespace

KeyboardShortcutRecorder::KeyboardShortcutRecorder(KeyboardShortcuts::Name name, QWidget* parent)
    : KeyboardShortcutRecorder(std::move(name), KeyboardShortcuts::shared(), parent)
{
}

KeyboardShortcutRecorder::KeyboardShortcutRecorder(KeyboardShortcuts::Name name, KeyboardShortcuts& service,
                                                   QWidget* parent)
    : QKeySequenceEdit(parent), m_name(std::move(name)), m_service(service)
{
    setClearButtonEnabled(true);
    showStored();
    connect(this, &QKeySequenceEdit::keySequenceChanged, this, &KeyboardShortcutRecorder::store);
    connect(this, &QKeySequenceEdit::keySequenceChanged, this, [this] { updateGeometry(); });
}

KeyboardShortcutRecorder::~KeyboardShortcutRecorder() { setListening(false); }

QSize KeyboardShortcutRecorder::sizeHint() const
{
    // The edit's own hint is a fixed width that cuts long chords; this one fits the text, the frame and the clear
    // button.
    const QSize hint = QKeySequenceEdit::sizeHint();
    const QLineEdit* edit = findChild<QLineEdit*>();
    const int frame = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this);
    const int clearButton = edit ? edit->sizeHint().height() : hint.height();
    const int text = fontMetrics().horizontalAdvance(keySequence().toString(QKeySequence::NativeText));
    return QSize(std::max(kMinimumWidth, text + 2 * frame + clearButton + 12), hint.height());
}

void KeyboardShortcutRecorder::showStored()
{
    const auto stored = m_service.shortcut(m_name);
    const QSignalBlocker blocker(this);
    setKeySequence(stored ? QKeySequence(*stored) : QKeySequence());
    updateGeometry();
}

// The edit's own recording collects up to four chords over a pause; a global shortcut is one chord, taken as soon
// as its key goes down.
void KeyboardShortcutRecorder::keyPressEvent(QKeyEvent* event)
{
    event->accept();
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    const int key = event->key();
    if (!hasCommandModifier(modifiers)) {
        if (key == Qt::Key_Tab || key == Qt::Key_Backtab) {
            focusNextPrevChild(key == Qt::Key_Tab && !(modifiers & Qt::ShiftModifier));
            return;
        }
        if (key == Qt::Key_Escape && modifiers == Qt::NoModifier) {
            clearFocus();
            return;
        }
        if ((key == Qt::Key_Backspace || key == Qt::Key_Delete) && modifiers == Qt::NoModifier) {
            setKeySequence(QKeySequence());
            emit editingFinished();
            return;
        }
    }
    const auto shortcut = KeyboardShortcuts::normalized(event->keyCombination());
    if (!shortcut) {
        // A key that would do with Control is refused for want of a modifier; a modifier key alone says nothing,
        // the chord is still being pressed.
        if (KeyboardShortcuts::normalized(QKeyCombination(Qt::ControlModifier, Qt::Key(key))))
            setMessage(QStringLiteral("A shortcut needs Control, Alt or Meta; only function and media keys work alone."));
        return;
    }
    setMessage({});
    setKeySequence(QKeySequence(*shortcut));
    if (m_message.isEmpty())
        emit editingFinished();
}

void KeyboardShortcutRecorder::keyReleaseEvent(QKeyEvent* event) { event->accept(); }

void KeyboardShortcutRecorder::focusInEvent(QFocusEvent* event)
{
    QKeySequenceEdit::focusInEvent(event);
    setListening(true);
}

void KeyboardShortcutRecorder::focusOutEvent(QFocusEvent* event)
{
    setListening(false);
    setMessage({});
    QKeySequenceEdit::focusOutEvent(event);
}

void KeyboardShortcutRecorder::hideEvent(QHideEvent* event)
{
    setListening(false);
    QKeySequenceEdit::hideEvent(event);
}

void KeyboardShortcutRecorder::setListening(bool listening)
{
    if (listening == m_listening)
        return;
    m_listening = listening;
    if (listening)
        m_service.suspendBindings();
    else
        m_service.resumeBindings();
}

void KeyboardShortcutRecorder::store(const QKeySequence& sequence)
{
    const std::optional<KeyboardShortcuts::Shortcut> wanted =
        sequence.isEmpty() ? std::nullopt : std::optional(sequence[0]);
    if (m_service.setShortcut(m_name, wanted)) {
        setMessage({});
        return;
    }
    setMessage(QStringLiteral("%1 is already used by another application; the shortcut stays as it was.")
                   .arg(sequence.toString(QKeySequence::NativeText)));
    showStored();
}

void KeyboardShortcutRecorder::setMessage(const QString& message)
{
    if (message == m_message)
        return;
    m_message = message;
    emit messageChanged(message);
}

} // namespace quill
