#pragma once

// Alerts: a message, an informative text and buttons, run modally. Callers hand an Alert to an AlertPresenter, so
// tests can answer alerts with a fake instead of a dialog that would wait for a person.

#include <QString>
#include <QStringList>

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
};

class AlertPresenter {
public:
    virtual ~AlertPresenter() = default;
    // Runs the alert modally for the whole application and returns the index of the button pressed, or -1 when
    // it was dismissed otherwise (Escape, the window's close button).
    virtual int runModal(const Alert& alert) = 0;
};

// Alerts as application-modal dialogs.
class DialogAlertPresenter final : public AlertPresenter {
public:
    int runModal(const Alert& alert) override;
};

} // namespace quill
