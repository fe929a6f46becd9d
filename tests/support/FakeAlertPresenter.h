#pragma once

// Answers alerts instead of a person: records every alert, runs an optional hook while it is "open", and answers
// with the next queued button index (the first button when none is queued).

#include "platform/ui/Alert.h"

#include <QList>

#include <functional>

namespace quill::test {

class FakeAlertPresenter final : public AlertPresenter {
public:
    QList<Alert> shown;
    QList<int> answers;
    std::function<void(const Alert&)> onShow;

    int runModal(const Alert& alert) override
    {
        shown.append(alert);
        if (onShow)
            onShow(alert);
        return answers.isEmpty() ? 0 : answers.takeFirst();
    }

    QStringList messages() const
    {
        QStringList texts;
        for (const Alert& alert : shown)
            texts << alert.messageText;
        return texts;
    }
};

} // namespace quill::test
