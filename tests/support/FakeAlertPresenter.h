#pragma once

// Answers alerts instead of a person: records every alert and its window, makes its accessory view and runs an
// optional hook while it is "open", and answers with what the accessory view ended it with, else the next queued
// button index (the first button when none is queued), before show returns. Alerts held open instead are answered
// later, one by one in any order, as a person answers dialogs.

#include "platform/ui/Alert.h"

#include <QList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace quill::test {

class FakeAlertPresenter final : public AlertPresenter {
public:
    QList<Alert> shown;
    // The window of each alert in `shown`: the one it is modal for (null: none).
    QList<QWidget*> windows;
    QList<int> answers;
    // Runs while the alert is open; `accessory` is its accessory view (null when it has none).
    std::function<void(const Alert&, QWidget* accessory)> onShow;
    // Alerts shown from now on stay open until answer() ends them (or their accessory view does).
    bool holdAnswers = false;

    void show(const Alert& alert, QWidget* window, std::function<void(int)> completion) override
    {
        shown.append(alert);
        windows.append(window);
        auto open = std::make_shared<Open>();
        open->completion = std::move(completion);
        m_open.append(open);
        if (alert.makeAccessoryView)
            open->accessory.reset(alert.makeAccessoryView([this, weak = std::weak_ptr<Open>(open)](int answer) {
                if (const auto ending = weak.lock()) {
                    if (holdAnswers)
                        end(*ending, answer);
                    else if (!ending->endedWith)
                        ending->endedWith = answer;
                }
            }));
        if (onShow)
            onShow(alert, open->accessory.get());
        if (holdAnswers)
            return;
        const int queued = answers.isEmpty() ? 0 : answers.takeFirst();
        end(*open, open->endedWith.value_or(queued));
    }

    // Whether the alert shown at `index` (of `shown`) is still open.
    bool isOpen(qsizetype index) const { return m_open.at(index)->open; }
    // Ends the alert shown at `index`, still open, with `answer`.
    void answer(qsizetype index, int answer) { end(*m_open.at(index), answer); }

    QStringList messages() const
    {
        QStringList texts;
        for (const Alert& alert : shown)
            texts << alert.messageText;
        return texts;
    }

private:
    struct Open {
        bool open = true;
        std::unique_ptr<QWidget> accessory;
        std::function<void(int)> completion;
        std::optional<int> endedWith;
    };

    static void end(Open& alert, int answer)
    {
        if (!alert.open)
            return;
        alert.open = false;
        // Later: the accessory view may be what ends the alert, in one of its own handlers.
        if (QWidget* accessory = alert.accessory.release())
            accessory->deleteLater();
        if (auto completion = std::exchange(alert.completion, nullptr))
            completion(answer);
    }

    QList<std::shared_ptr<Open>> m_open;
};

} // namespace quill::test
