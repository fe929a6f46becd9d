#pragma once

// Answers alerts instead of a person: records every alert and its window, makes its accessory view
// and runs an optional hook while it is "open", and answers with what the accessory view ended it with, else the
// next queued button index (the first button when none is queued). A sheet ends before beginSheet returns.

#include "platform/ui/Alert.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace quill::test {

class FakeAlertPresenter final : public AlertPresenter {
public:
    QList<Alert> shown;
    // The window of each alert in `shown`: the sheet's, or the one a modal alert blocks (null: none).
    QList<QWidget*> windows;
    QList<int> answers;
    // Runs while the alert is open; `accessory` is its accessory view (null when it has none).
    std::function<void(const Alert&, QWidget* accessory)> onShow;

    int runModal(const Alert& alert, QWidget* window) override { return show(alert, window); }

    void beginSheet(const Alert& alert, QWidget* window, std::function<void(int)> completion) override
    {
        const int answer = show(alert, window);
        if (completion)
            completion(answer);
    }

    QStringList messages() const
    {
        QStringList texts;
        for (const Alert& alert : shown)
            texts << alert.messageText;
        return texts;
    }

private:
    int show(const Alert& alert, QWidget* window)
    {
        shown.append(alert);
        windows.append(window);
        auto endedWith = std::make_shared<std::optional<int>>();
        std::unique_ptr<QWidget> accessory;
        if (alert.makeAccessoryView)
            accessory.reset(alert.makeAccessoryView([endedWith](int answer) {
                if (!*endedWith)
                    *endedWith = answer;
            }));
        if (onShow)
            onShow(alert, accessory.get());
        const int queued = answers.isEmpty() ? 0 : answers.takeFirst();
        return endedWith->value_or(queued);
    }
};

} // namespace quill::test
