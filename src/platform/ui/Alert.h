#pragma once

// Alerts: a message, an informative text and buttons, run modally or as a sheet on a window. Callers hand an Alert
// to an AlertPresenter, so tests can answer alerts with a fake instead of a dialog that would wait for a person.

#include <QString>
#include <QStringList>

#include <functional>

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
};

class AlertPresenter {
public:
    virtual ~AlertPresenter() = default;
    // Runs the alert modally (returning when it ends) and returns the index of the button pressed, or -1 when it
    // was dismissed otherwise (Escape, the window's close button). The alert blocks `window` (its top-level window),
    // or no window when null, as for an alert of the launcher's menu, which runs once the launcher has gone. The
    // program's other windows go on working: the launcher, shown above the alert by its shortcut or a hot corner,
    // takes keys and clicks.
    virtual int runModal(const Alert& alert, QWidget* window) = 0;
    // Shows the alert as a sheet: modal for `window` only, returning at once; `completion` gets the answer (as
    // runModal returns it) when the alert ends.
    virtual void beginSheet(const Alert& alert, QWidget* window, std::function<void(int answer)> completion) = 0;
};

// Alerts as dialogs: window-modal on the alert's window, or standing alone without one.
class DialogAlertPresenter final : public AlertPresenter {
public:
    int runModal(const Alert& alert, QWidget* window) override;
    void beginSheet(const Alert& alert, QWidget* window, std::function<void(int answer)> completion) override;
};

} // namespace quill
