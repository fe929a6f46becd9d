#include "platform/ui/Alert.h"

#include "platform/ui/KeyboardReturnMonitor.h"
#include "platform/ui/WindowManagerHints.h"
#include "platform/ui/XConnection.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QStyle>
#include <QVBoxLayout>
#include <QWindow>

#include <xcb/xcb.h>

#include <algorithm>
#include <limits>
#include <utility>
#include <vector>

namespace quill {

namespace {

QStyle::StandardPixmap iconOf(Alert::Style style)
{
    switch (style) {
    case Alert::Style::informational: return QStyle::SP_MessageBoxInformation;
    case Alert::Style::critical: return QStyle::SP_MessageBoxCritical;
    case Alert::Style::warning: break;
    }
    return QStyle::SP_MessageBoxWarning;
}

QLabel* plainLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

// A dialog's result is the chosen button's index plus one, so a rejection (Escape, the close button) is 0.
int answerOf(int dialogResult)
{
    return dialogResult - 1;
}

// An alert's dialog: where it comes up, it leaves the alerts already open in sight (see showEvent).
class AlertDialog final : public QDialog {
public:
    using QDialog::QDialog;

protected:
    void showEvent(QShowEvent* event) override;
};

QDialog* makeDialog(const Alert& alert, QWidget* parent)
{
    auto* dialog = new AlertDialog(parent);
    dialog->setWindowTitle(alert.messageText);

    auto* icon = new QLabel(dialog);
    const int iconSize = dialog->style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, dialog);
    icon->setPixmap(dialog->style()->standardIcon(iconOf(alert.style), nullptr, dialog).pixmap(iconSize));
    icon->setAlignment(Qt::AlignTop);

    auto* message = plainLabel(alert.messageText, dialog);
    QFont bold = message->font();
    bold.setBold(true);
    message->setFont(bold);
    auto* texts = new QVBoxLayout;
    texts->addWidget(message);
    if (!alert.informativeText.isEmpty())
        texts->addWidget(plainLabel(alert.informativeText, dialog));
    if (alert.makeAccessoryView) {
        const QPointer<QDialog> weak(dialog);
        if (QWidget* accessory = alert.makeAccessoryView([weak](int answer) {
                if (weak && weak->isVisible())
                    weak->done(answer + 1);
            }))
            texts->addWidget(accessory);
    }

    // The default button sits at the trailing end, the others before it in reverse order.
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    for (qsizetype index = alert.buttons.size() - 1; index >= 0; --index) {
        auto* button = new QPushButton(alert.buttons.at(index), dialog);
        button->setDefault(index == 0);
        button->setAutoDefault(index == 0);
        QObject::connect(button, &QPushButton::clicked, dialog, [dialog, index] { dialog->done(int(index) + 1); });
        buttons->addWidget(button);
    }

    auto* body = new QHBoxLayout;
    body->addWidget(icon, 0, Qt::AlignTop);
    body->addLayout(texts, 1);
    auto* layout = new QVBoxLayout(dialog);
    layout->addLayout(body);
    layout->addLayout(buttons);
    dialog->setMinimumWidth(360);
    return dialog;
}

// Whether the alert's dialog keeps the user's input from that window: an alert that blocks every window does, a
// window-modal alert blocks its own window.
bool blocks(const QDialog* dialog, const QWidget* owner, const QWindow* window)
{
    return dialog->windowModality() == Qt::ApplicationModal ||
        (dialog->windowModality() == Qt::WindowModal && owner && window == owner->windowHandle());
}

// Whether two alerts ask the same question: the same texts, buttons and reach.
bool sameQuestion(const Alert& one, const Alert& other)
{
    return one.style == other.style && one.messageText == other.messageText &&
        one.informativeText == other.informativeText && one.buttons == other.buttons &&
        one.blocksEveryWindow == other.blocksEveryWindow;
}

// Brings a dialog to the front with the keyboard, and its window with it; either is restored when the window
// manager holds it minimised. The keyboard is asked of the window manager and of Qt, which hears its own request:
// when the window manager has it on the dialog already, the first changes nothing, and only the second moves Qt's
// focus off a window that the dialog blocks, where Qt drops every key (Qt takes a blocked window that was clicked
// for its focus window when the dialog over it was all covered at that moment).
void bringToFront(QDialog& dialog, QWidget* owner)
{
    if (owner)
        showRestored(*owner);
    showRestored(dialog);
    dialog.raise();
    dialog.activateWindow();
    requestWindowActivation(dialog.windowHandle());
}

// The program's top-level window that has the X server's input focus, if any.
QWindow* windowWithServerFocus()
{
    xcb_connection_t* connection = qtConnection();
    if (!connection)
        return nullptr;
    const XReply<xcb_get_input_focus_reply_t> focus(
        xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    if (!focus)
        return nullptr;
    const auto windows = QGuiApplication::topLevelWindows();
    const auto found = std::find_if(windows.begin(), windows.end(), [&focus](const QWindow* window) {
        return window->handle() && window->winId() == WId(focus->focus);
    });
    return found != windows.end() ? *found : nullptr;
}

class AlertEnding;

// The alerts open now, oldest first.
std::vector<AlertEnding*>& openAlerts()
{
    static std::vector<AlertEnding*> alerts;
    return alerts;
}

// Ends an alert once: with the answer of its dialog, or as Cancel when the window it is modal for goes away first
// (is hidden, or destroyed with the dialog inside it). Lives as long as the dialog, which it deletes once ended
// (a window destroyed meanwhile takes the dialog with it, and the deferred deletion with it). While the alert is
// open, it is one of the open alerts.
class AlertEnding final : public QObject {
public:
    AlertEnding(QDialog* dialog, const Alert& alert, QWidget* owner, std::function<void(int answer)> completion)
        : QObject(dialog), m_dialog(dialog), m_alert(alert), m_owner(owner), m_completion(std::move(completion))
    {
        openAlerts().push_back(this);
        connect(dialog, &QDialog::finished, this, [this, dialog](int result) {
            dialog->deleteLater();
            close(true);
            end(answerOf(result));
        });
        if (owner)
            owner->installEventFilter(this);
        watchWindows();
    }
    // The dialog goes before it ended: its window was destroyed.
    ~AlertEnding() override
    {
        close(false);
        end(-1);
    }

    // The alert still open that asks this question, from whichever window, if any.
    static AlertEnding* asking(const Alert& alert)
    {
        for (AlertEnding* open : openAlerts()) {
            if (sameQuestion(open->m_alert, alert))
                return open;
        }
        return nullptr;
    }
    void bringToFront() { quill::bringToFront(*m_dialog, m_owner); }
    const QDialog& dialog() const { return *m_dialog; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Only the program hides a window; the window manager's hiding (a minimized window) is spontaneous.
        if (event->type() == QEvent::Hide && !event->spontaneous() && m_dialog->isVisible())
            m_dialog->done(0);
        // Its window restored, the alert that the window manager minimised with it comes back in front of it.
        if (event->type() == QEvent::WindowStateChange && m_owner && !m_owner->isMinimized() &&
            m_dialog->isVisible() && m_dialog->isMinimized())
            bringToFront();
        return QObject::eventFilter(watched, event);
    }

private:
    // The alert is no longer open. Answered while it had the keyboard (no other window of the program has it
    // now), it hands the keyboard to the newest alert still open on the same window (while that window is shown),
    // rather than to that window, which that alert blocks, or to whatever the window manager picks.
    void close(bool handOff)
    {
        auto& alerts = openAlerts();
        const auto self = std::find(alerts.begin(), alerts.end(), this);
        if (self == alerts.end())
            return;
        alerts.erase(self);
        if (!handOff || (m_owner && !m_owner->isVisible()))
            return;
        const QWindow* focus = QGuiApplication::focusWindow();
        if (focus && focus != m_dialog->windowHandle() && focus->isVisible())
            return;
        const auto next = std::find_if(alerts.rbegin(), alerts.rend(),
                                       [this](const AlertEnding* open) { return open->m_owner == m_owner; });
        if (next != alerts.rend())
            (*next)->bringToFront();
    }

    void end(int answer)
    {
        if (auto completion = std::exchange(m_completion, nullptr))
            completion(answer);
    }

    // Another window of the program took the keyboard (a click on it, the window switcher, the program showing
    // it): the newest alert that blocks it (restored, when minimised) takes the keyboard back, so that what the user
    // types next (Escape, Return) answers it rather than going to a window that swallows it.
    static void keepInFront(QWindow* focus)
    {
        const auto& alerts = openAlerts();
        if (!focus || std::any_of(alerts.begin(), alerts.end(), [focus](const AlertEnding* open) {
                return open->m_dialog->windowHandle() == focus;
            }))
            return;
        const auto blocking = std::find_if(alerts.rbegin(), alerts.rend(), [focus](const AlertEnding* open) {
            return open->m_dialog->isVisible() && blocks(open->m_dialog, open->m_owner, focus);
        });
        if (blocking != alerts.rend())
            (*blocking)->bringToFront();
    }
    // The window manager restacked the windows: a window of the program that came up over an open alert (a click in
    // it or on its title bar raises it, with or without the keyboard; the window switcher; the program showing it)
    // goes back beneath it: the alerts it covers are raised, lowest first, so they keep their order among themselves.
    // (Raising an alert on a window may raise that window with it, over another alert: the restack that follows
    // raises that one in turn.) The launcher is left above them, in the layer of its own that the window manager
    // keeps it in.
    static void keepAbove()
    {
        std::vector<QDialog*> shown;
        for (AlertEnding* open : openAlerts()) {
            if (open->m_dialog->isVisible() && !open->m_dialog->isMinimized())
                shown.push_back(open->m_dialog);
        }
        if (shown.empty())
            return;
        const std::vector<quint32> stacking = windowStacking(shown.front()->windowHandle());
        const auto levelOf = [&stacking](const QWidget* window) {
            const auto found = std::find(stacking.begin(), stacking.end(), quint32(window->winId()));
            return found != stacking.end() ? found - stacking.begin() : -1;
        };
        // The highest of the program's other windows, as the window manager stacks them.
        std::ptrdiff_t top = -1;
        for (const QWidget* window : QApplication::topLevelWidgets()) {
            if (window->isVisible() && !window->isMinimized() &&
                !window->windowFlags().testFlag(Qt::WindowStaysOnTopHint) &&
                std::find(shown.begin(), shown.end(), window) == shown.end())
                top = std::max(top, levelOf(window));
        }
        // Those the window manager has not taken in yet have no place to keep.
        std::erase_if(shown, [&](const QDialog* dialog) { return levelOf(dialog) < 0 || levelOf(dialog) > top; });
        // Raised again at each restack while some stay covered, a few times in a row only: a window manager that
        // leaves them there is not asked again and again.
        static int raisesInARow = 0;
        if (shown.empty()) {
            raisesInARow = 0;
            return;
        }
        if (++raisesInARow > 4)
            return;
        std::sort(shown.begin(), shown.end(),
                  [&levelOf](const QDialog* one, const QDialog* other) { return levelOf(one) < levelOf(other); });
        for (QDialog* dialog : shown)
            dialog->raise();
    }
    // Qt's focus window and the X server's input focus both tell what came to the front: a window that a minimised
    // alert blocks gets the server's focus (clicked, or given the keyboard by the window manager as the alert went)
    // while Qt hands its own on to the alert, once the alert shows again, and reports no change. So an alert that
    // blocks every window does not stay minimised while a window of the program shows, which it would leave dead.
    // The window manager's stacking tells what came up over an alert.
    static void watchWindows()
    {
        static bool watching = false;
        if (std::exchange(watching, true))
            return;
        connect(qGuiApp, &QGuiApplication::focusWindowChanged, qGuiApp, &AlertEnding::keepInFront);
        static KeyboardReturnMonitor serverFocus([] {
            // Once Qt has taken in the event that told it.
            QMetaObject::invokeMethod(qGuiApp, [] { keepInFront(windowWithServerFocus()); }, Qt::QueuedConnection);
        });
        static WindowStackingMonitor stacking(
            [] { QMetaObject::invokeMethod(qGuiApp, &keepAbove, Qt::QueuedConnection); });
    }

    QDialog* const m_dialog;
    const Alert m_alert;
    // The window the alert is modal for; null for an alert standing alone (or blocking every window).
    const QPointer<QWidget> m_owner;
    // Empty once the alert has ended (or when nobody wants the answer).
    std::function<void(int answer)> m_completion;
};

// Placed where Qt places it (over its window, or in the middle of the screen), the dialog could hide the title bar
// of an alert open there (two alerts over the same place, one on the settings window and one standing alone), or
// have its own hidden by it once the window manager raises that one: it moves to the nearest place that leaves
// every title bar in sight (placeAlert).
void AlertDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (event->spontaneous())
        return;
    std::vector<QRect> openFrames;
    // The window manager's frame around a dialog, as it framed the others: this one is not framed yet.
    QMargins frameMargins;
    for (const AlertEnding* open : openAlerts()) {
        const QDialog& other = open->dialog();
        if (&other == this || !other.isVisible() || other.isMinimized())
            continue;
        // As the window manager framed it: Qt's widget learns of its frame later than its window does.
        const QWindow* window = other.windowHandle();
        frameMargins = window->frameMargins();
        openFrames.push_back(window->frameGeometry());
    }
    if (openFrames.empty())
        return;
    const QScreen* screen = QGuiApplication::screenAt(geometry().center());
    if (!screen)
        screen = this->screen();
    // Where its frame will be, and what a move places: the frame, once known, else the dialog itself.
    const QPoint frameOrigin = geometry().topLeft() - QPoint(frameMargins.left(), frameMargins.top());
    const QPoint moved = geometry().topLeft() - pos();
    const QPoint place = placeAlert(size().grownBy(frameMargins), frameMargins.top(), frameOrigin,
                                    screen->availableGeometry(), openFrames);
    if (place != frameOrigin)
        move(place + QPoint(frameMargins.left(), frameMargins.top()) - moved);
}

} // namespace

QPoint placeAlert(QSize frame, int titleHeight, QPoint preferred, const QRect& screen,
                  const std::vector<QRect>& openFrames)
{
    // The corners that keep the frame on the screen; a frame larger than the screen keeps its own top left there.
    const int right = std::max(screen.left(), screen.right() + 1 - frame.width());
    const int bottom = std::max(screen.top(), screen.bottom() + 1 - frame.height());
    // The nearest free place lies on the screen's edges, the open frames' and title bars' edges or the preferred
    // place's lines; below an open alert comes before above it.
    std::vector<int> xs{preferred.x(), screen.left(), right};
    std::vector<int> ys{preferred.y(), screen.top(), bottom};
    for (const QRect& open : openFrames) {
        xs.insert(xs.end(), {open.right() + 1, open.left() - frame.width()});
        ys.insert(ys.end(), {open.bottom() + 1, open.top() + titleHeight, open.top() - frame.height(),
                             open.top() - titleHeight});
    }
    QPoint best;
    std::pair<qsizetype, qint64> bestCost{std::numeric_limits<qsizetype>::max(), 0};
    for (const int x : xs) {
        for (const int y : ys) {
            const QPoint place(std::clamp(x, screen.left(), right), std::clamp(y, screen.top(), bottom));
            const QRect placed(place, frame);
            const QRect titleBar(place, QSize(frame.width(), titleHeight));
            const qsizetype met = std::count_if(openFrames.begin(), openFrames.end(), [&](const QRect& open) {
                return placed.intersects(QRect(open.topLeft(), QSize(open.width(), titleHeight))) ||
                    titleBar.intersects(open);
            });
            const QPoint move = place - preferred;
            const std::pair<qsizetype, qint64> cost{met, qint64(move.x()) * move.x() + qint64(move.y()) * move.y()};
            if (cost < bestCost) {
                bestCost = cost;
                best = place;
            }
        }
    }
    return best;
}

void DialogAlertPresenter::show(const Alert& alert, QWidget* window, std::function<void(int answer)> completion)
{
    QWidget* owner = window ? window->window() : nullptr;
    // A question still open is not asked twice, from whichever window it is asked again: its alert comes to the
    // front, and the repeat ends at once as Cancel.
    if (AlertEnding* asked = AlertEnding::asking(alert)) {
        asked->bringToFront();
        if (completion)
            completion(-1);
        return;
    }
    QDialog* dialog = makeDialog(alert, owner);
    // Modal for its window only: an alert without one blocks nothing (QDialog::exec() would block every window of
    // the program), but for the alert that blocks them all.
    dialog->setWindowModality(alert.blocksEveryWindow ? Qt::ApplicationModal
                              : owner                ? Qt::WindowModal
                                                     : Qt::NonModal);
    new AlertEnding(dialog, alert, owner, std::move(completion));
    dialog->show();
}

} // namespace quill
