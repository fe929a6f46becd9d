#pragma once

// Alerts: a message, an informative text and buttons. An alert is shown and answered later: its answer goes to a
// completion, and nothing waits for it (no alert runs an event loop of its own), so what the user confirms runs when
// it is confirmed, whatever other alerts are open, and alerts are answered in any order. Callers hand an Alert to an
// AlertPresenter, so tests can answer alerts with a fake instead of a dialog that would wait for a person.

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class QWidget;

namespace quill {

struct Alert {
    enum class Style { warning, informational, critical };
    Style style = Style::warning;
    QString messageText;
    // Shown as plain text; "\n" breaks lines.
    QString informativeText;
    // Button titles; the first is the default button (Return). At least one is expected.
    QStringList buttons;
    // Makes a widget shown under the informative text, when set; the alert's window owns it. Its argument ends the
    // alert as if the button at that index had been chosen (nothing once the alert has ended).
    std::function<QWidget*(const std::function<void(int answer)>& endAlert)> makeAccessoryView = nullptr;
    // Blocks every other window of the program while it is up (the quit's alert: the program is ending, and nothing
    // may change what the alert says).
    bool blocksEveryWindow = false;
};

class AlertPresenter {
public:
    virtual ~AlertPresenter() = default;
    // Shows the alert and returns at once. `completion`, when set, gets the answer once: the index of the button
    // chosen, or -1 when the alert ended otherwise (Escape, its close button, or its window going away first: hidden
    // or destroyed). With a window, the alert is modal for that window (its top-level window) only, a sheet on it;
    // without one (unless it blocks every window) it blocks none, as for an alert of the launcher's menu, which runs
    // once the launcher has gone: the program's other windows go on working, and the launcher, shown above the
    // alert by its shortcut or a hot corner, takes keys and clicks.
    virtual void show(const Alert& alert, QWidget* window, std::function<void(int answer)> completion) = 0;
};

// Where a new alert's frame of `frame` size goes (its top left): on `screen` (with its top left there at least, when
// it is larger), where its frame covers the title bar of none of the `openFrames` of the alerts already open nor its
// own title bar lies under one of them, so that every title bar stays in sight whichever alert the window manager
// puts above the other; as near as can be to `preferred`, and below rather than above. Frames' title bars are
// `titleHeight` high. Where the screen has no such place, the one that meets the fewest open alerts so.
QPoint placeAlert(QSize frame, int titleHeight, QPoint preferred, const QRect& screen,
                  const std::vector<QRect>& openFrames);

// Alerts as dialogs: window-modal on the alert's window, or standing alone without one. A question still open (the
// same texts, buttons and reach), from whichever window it is asked again, is not asked twice: its dialog comes to
// the front (restored, with its window, when minimised) and the repeat's completion gets -1 at once. The open
// dialogs stay above every other window of the program, whatever brought that one up (but the launcher, which the
// window manager keeps above them), and the one that blocks a window that takes the keyboard (restored, when
// minimised) takes it back; a dialog comes up where the title bars of the dialogs open stay in sight (placeAlert).
// A dialog answered with the keyboard hands it to the newest dialog still open on the same window.
class DialogAlertPresenter final : public AlertPresenter {
public:
    void show(const Alert& alert, QWidget* window, std::function<void(int answer)> completion) override;
};

} // namespace quill
