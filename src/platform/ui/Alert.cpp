#include "platform/ui/Alert.h"

#include "platform/ui/WindowManagerHints.h"

#include <QDialog>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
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

QDialog* makeDialog(const Alert& alert, QWidget* parent)
{
    auto* dialog = new QDialog(parent);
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

// Whether the alert's dialog keeps the user's input from that window: a window-modal alert blocks its own window.
// (The window manager already hands the keyboard to an alert that blocks every window.)
bool blocks(const QDialog* dialog, const QWidget* owner, const QWindow* window)
{
    return dialog->windowModality() == Qt::WindowModal && owner && window == owner->windowHandle();
}

// Whether two alerts ask the same question: the same texts, buttons and reach.
bool sameQuestion(const Alert& one, const Alert& other)
{
    return one.style == other.style && one.messageText == other.messageText &&
        one.informativeText == other.informativeText && one.buttons == other.buttons &&
        one.blocksEveryWindow == other.blocksEveryWindow;
}

// Brings a dialog to the front with the keyboard, and its window with it; either is restored when the window
// manager holds it minimised.
void bringToFront(QDialog& dialog, QWidget* owner)
{
    if (owner)
        showRestored(*owner);
    showRestored(dialog);
    dialog.raise();
    dialog.activateWindow();
    requestWindowActivation(dialog.windowHandle());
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
        // A click on a window behind the alert that the alert blocks makes the window manager activate that
        // window, which then swallows the keys: the alert takes the keyboard back, so that what the user types
        // next (Escape, Return) answers it.
        connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow* focus) {
            if (focus && m_dialog->isVisible() && blocks(m_dialog, m_owner, focus))
                requestWindowActivation(m_dialog->windowHandle());
        });
        if (owner)
            owner->installEventFilter(this);
    }
    // The dialog goes before it ended: its window was destroyed.
    ~AlertEnding() override
    {
        close(false);
        end(-1);
    }

    // The alert still open that asks this question on that window, if any.
    static AlertEnding* asking(const Alert& alert, const QWidget* owner)
    {
        for (AlertEnding* open : openAlerts()) {
            if (open->m_owner == owner && sameQuestion(open->m_alert, alert))
                return open;
        }
        return nullptr;
    }
    void bringToFront() { quill::bringToFront(*m_dialog, m_owner); }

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

    QDialog* const m_dialog;
    const Alert m_alert;
    // The window the alert is modal for; null for an alert standing alone (or blocking every window).
    const QPointer<QWidget> m_owner;
    // Empty once the alert has ended (or when nobody wants the answer).
    std::function<void(int answer)> m_completion;
};

} // namespace

void DialogAlertPresenter::show(const Alert& alert, QWidget* window, std::function<void(int answer)> completion)
{
    QWidget* owner = window ? window->window() : nullptr;
    // A question still open on the same window is not asked twice: its alert comes to the front, and the repeat
    // ends at once as Cancel.
    if (AlertEnding* asked = AlertEnding::asking(alert, owner)) {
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
