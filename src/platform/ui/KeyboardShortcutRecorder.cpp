#include "platform/ui/KeyboardShortcutRecorder.h"

#include "platform/NotificationCenter.h"
#include "platform/ui/X11RawInput.h"

#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QSignalBlocker>
#include <QStyle>

#include <algorithm>
#include <utility>

namespace quill {

namespace {

constexpr int kMinimumWidth = 160;
constexpr qreal kCornerRadius = 5;
// Between the box's edge and its text, beside the line edit's own margin.
constexpr int kTextInset = 3;

// The edge of an idle box: the text colour at half strength, which stands apart from the rows of light and dark
// boxes alike (at least 3:1) while it stays quieter than the text.
QColor boxEdge(const QPalette& palette)
{
    QColor edge = palette.color(QPalette::WindowText);
    edge.setAlphaF(0.5f);
    return edge;
}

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
    // The line edit draws the text only; the box around it is drawn here, in the frame's place.
    if (QLineEdit* edit = findChild<QLineEdit*>()) {
        edit->installEventFilter(this);
        edit->setFrame(false);
        edit->setTextMargins(kTextInset, 0, 0, 0);
        const int frame = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this);
        layout()->setContentsMargins(frame, frame, frame, frame);
    }
    showStored();
    // A shortcut the defaults take from their file later shows then, unless a new one is being recorded.
    NotificationCenter::defaultCenter().addObserver(KeyboardShortcutsStoredDidChange, &m_service, this,
                                                    [this](const Notification&) {
                                                        if (!m_recording)
                                                            showStored();
                                                        updateMessage();
                                                    });
    connect(this, &QKeySequenceEdit::keySequenceChanged, this, &KeyboardShortcutRecorder::store);
    connect(this, &QKeySequenceEdit::keySequenceChanged, this, [this] { updateGeometry(); });
    // The service hands each report over before it keeps it, so what it would answer now is the report before.
    m_takenElsewhereSubscription =
        m_service.observeTakenElsewhere([this](const QList<KeyboardShortcuts::Shortcut>& takenElsewhere) {
            m_takenElsewhere = takenElsewhere;
            updateMessage();
        });
}

KeyboardShortcutRecorder::~KeyboardShortcutRecorder() { setRecording(false); }

QSize KeyboardShortcutRecorder::sizeHint() const
{
    // The edit's own hint is a fixed width that cuts long chords; this one fits the text, the frame and the clear
    // button.
    const QSize hint = QKeySequenceEdit::sizeHint();
    const QLineEdit* edit = findChild<QLineEdit*>();
    const int frame = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this);
    const int clearButton = edit ? edit->sizeHint().height() : hint.height();
    const int text = fontMetrics().horizontalAdvance(keySequence().toString(QKeySequence::NativeText));
    return QSize(std::max(kMinimumWidth, text + 2 * frame + kTextInset + clearButton + 12), hint.height());
}

void KeyboardShortcutRecorder::showStored()
{
    const auto stored = m_service.shortcut(m_name);
    {
        const QSignalBlocker blocker(this);
        setKeySequence(stored ? QKeySequence(*stored) : QKeySequence());
    }
    showText();
    updateGeometry();
}

// The box shows the shortcut (nothing when there is none), or while recording a prompt in the placeholder's
// colour. The prompt is the line's text, not its placeholder: the edit takes an empty line for the clear button's
// press and clears the shortcut. The edit puts its own placeholder back whenever its sequence is set, so this runs
// after each.
void KeyboardShortcutRecorder::showText()
{
    QLineEdit* edit = findChild<QLineEdit*>();
    if (!edit)
        return;
    QPalette prompt; // only these colours are its own; the rest follows the recorder's palette
    prompt.setColor(QPalette::Base, Qt::transparent);
    if (m_recording)
        prompt.setColor(QPalette::Text, palette().color(QPalette::PlaceholderText));
    edit->setPalette(prompt);
    // An empty line sets the edit's (empty) sequence again, and with it its placeholder: that goes last.
    edit->setText(m_recording ? QStringLiteral("Press a shortcut")
                              : keySequence().toString(QKeySequence::NativeText));
    edit->setPlaceholderText(QString());
}

// A press on the box (not on its clear button, which is a child of the line edit) starts a recording. While it
// records, the filter also watches the whole application: a press anywhere outside the box ends the recording,
// also where the press takes no focus away (the pane's empty space).
bool KeyboardShortcutRecorder::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonPress && watched == findChild<QLineEdit*>() &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton && isEnabled()) {
        setFocus(Qt::MouseFocusReason);
        setRecording(true);
        return true;
    }
    if (m_recording && event->type() == QEvent::MouseButtonPress && watched->isWidgetType() && watched != this &&
        !isAncestorOf(static_cast<QWidget*>(watched)))
        endRecordingForPressElsewhere();
    // The box shows whether it has the focus.
    if ((event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) && watched == findChild<QLineEdit*>())
        update();
    return QKeySequenceEdit::eventFilter(watched, event);
}

// The edit's own recording collects up to four chords over a pause; a global shortcut is one chord, taken as soon
// as its key goes down.
void KeyboardShortcutRecorder::keyPressEvent(QKeyEvent* event)
{
    event->accept();
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    const int key = event->key();
    if (!hasCommandModifier(modifiers) && (key == Qt::Key_Tab || key == Qt::Key_Backtab)) {
        focusNextPrevChild(key == Qt::Key_Tab && !(modifiers & Qt::ShiftModifier));
        return;
    }
    if (!m_recording) {
        if (modifiers == Qt::NoModifier && (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter))
            setRecording(true);
        else
            event->ignore();
        return;
    }
    if (!hasCommandModifier(modifiers)) {
        if (key == Qt::Key_Escape && modifiers == Qt::NoModifier) {
            clearFocus();
            return;
        }
        if ((key == Qt::Key_Backspace || key == Qt::Key_Delete) && modifiers == Qt::NoModifier) {
            setKeySequence(QKeySequence());
            setRecording(false);
            emit editingFinished();
            return;
        }
    }
    const auto shortcut = KeyboardShortcuts::normalized(event->keyCombination());
    if (!shortcut) {
        // A key that would do with Control is refused for want of a modifier; a modifier key alone says nothing,
        // the chord is still being pressed.
        if (KeyboardShortcuts::normalized(QKeyCombination(Qt::ControlModifier, Qt::Key(key))))
            setRefusal(QStringLiteral("A shortcut needs Control, Alt or Meta; only function and media keys work alone."));
        return;
    }
    setRefusal({});
    setKeySequence(QKeySequence(*shortcut));
    if (m_refusal.isEmpty()) {
        setRecording(false);
        emit editingFinished();
    }
}

void KeyboardShortcutRecorder::keyReleaseEvent(QKeyEvent* event) { event->accept(); }

void KeyboardShortcutRecorder::focusOutEvent(QFocusEvent* event)
{
    setRecording(false);
    setRefusal({});
    QKeySequenceEdit::focusOutEvent(event);
}

void KeyboardShortcutRecorder::hideEvent(QHideEvent* event)
{
    setRecording(false);
    QKeySequenceEdit::hideEvent(event);
}

void KeyboardShortcutRecorder::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool focused = hasFocus();
    const qreal width = focused ? 2 : 1;
    painter.setPen(QPen(focused ? palette().color(QPalette::Highlight) : boxEdge(palette()), width));
    painter.setBrush(palette().color(QPalette::Base));
    painter.drawRoundedRect(QRectF(rect()).adjusted(width / 2, width / 2, -width / 2, -width / 2), kCornerRadius,
                            kCornerRadius);
}

void KeyboardShortcutRecorder::setRecording(bool recording)
{
    if (recording == m_recording)
        return;
    m_recording = recording;
    if (recording) {
        qApp->installEventFilter(this);
        m_service.suspendBindings();
        // A press on the window manager's frame (the title bar) reaches no widget, nor does the window lose its
        // activation: only the display's raw input tells of it.
        if (QGuiApplication::platformName() == QLatin1String("xcb")) {
            m_displayPresses = new X11RawInput(
                X11RawInput::buttonPress,
                [this](const std::vector<X11RawInput::Event>& presses) {
                    // Buttons 4 to 7 are the wheel's turns, no presses.
                    const bool clicked = std::any_of(presses.begin(), presses.end(), [](const X11RawInput::Event& e) {
                        return e.detail < 4 || e.detail > 7;
                    });
                    if (m_recording && clicked && !rect().contains(mapFromGlobal(QCursor::pos())))
                        endRecordingForPressElsewhere();
                },
                this);
        }
    } else {
        qApp->removeEventFilter(this);
        m_service.resumeBindings();
        // Possibly called from its own handler: it goes once that has returned.
        if (m_displayPresses)
            std::exchange(m_displayPresses, nullptr)->deleteLater();
    }
    showText();
}

void KeyboardShortcutRecorder::endRecordingForPressElsewhere()
{
    clearFocus();
    setRecording(false);
    setRefusal({});
}

void KeyboardShortcutRecorder::store(const QKeySequence& sequence)
{
    const std::optional<KeyboardShortcuts::Shortcut> wanted =
        sequence.isEmpty() ? std::nullopt : std::optional(sequence[0]);
    const KeyboardShortcuts::Outcome outcome = m_service.setShortcut(m_name, wanted);
    if (outcome == KeyboardShortcuts::Outcome::stored) {
        setRefusal({});
        showText();
        return;
    }
    setRefusal(refusal(sequence, outcome));
    showStored();
}

QString KeyboardShortcutRecorder::refusal(const QKeySequence& sequence, KeyboardShortcuts::Outcome outcome) const
{
    const QString chord = sequence.toString(QKeySequence::NativeText);
    const std::optional<KeyboardShortcuts::Name> holder =
        outcome == KeyboardShortcuts::Outcome::heldByAnotherName ? m_service.nameWithShortcut(sequence[0], m_name)
                                                                  : std::nullopt;
    if (!holder)
        return QStringLiteral("%1 is already used by another application; the shortcut stays as it was.").arg(chord);
    return QStringLiteral("%1 is already the shortcut for \u201c%2\u201d; the shortcut stays as it was.")
        .arg(chord, titleOf(*holder));
}

QString KeyboardShortcutRecorder::titleOf(const KeyboardShortcuts::Name& name) const
{
    return m_nameTitles.value(name.rawValue(), name.rawValue());
}

void KeyboardShortcutRecorder::setNameTitles(QMap<QString, QString> titles)
{
    m_nameTitles = std::move(titles);
    updateMessage();
}

void KeyboardShortcutRecorder::setRefusal(const QString& refusal)
{
    m_refusal = refusal;
    updateMessage();
}

void KeyboardShortcutRecorder::updateMessage()
{
    const auto stored = m_service.shortcut(m_name);
    const bool takenElsewhere = stored && m_takenElsewhere.contains(*stored);
    QString message = m_refusal;
    if (message.isEmpty() && takenElsewhere)
        message = QStringLiteral("%1 (\u201c%2\u201d) does nothing: another application uses it. Record another "
                                 "shortcut.")
                      .arg(QKeySequence(*stored).toString(QKeySequence::NativeText), titleOf(m_name));
    // Both are kept before either is announced, so a listener to one sees the other as it is.
    const bool messageChanges = std::exchange(m_message, message) != message;
    if (std::exchange(m_isTakenElsewhere, takenElsewhere) != takenElsewhere)
        emit takenElsewhereChanged(takenElsewhere);
    if (messageChanges)
        emit messageChanged(message);
}

} // namespace quill
