#pragma once

// Running applications for tests: installed as the shared ones while it exists. `bringToFront` plays another
// application coming to the front; what the code under test activates is recorded (and comes to the front).

#include "platform/ui/RunningApplications.h"

#include <QCoreApplication>
#include <QList>
#include <QSet>

namespace quill::test {

class FakeRunningApplications final : public RunningApplications {
public:
    FakeRunningApplications() { RunningApplications::setShared(this); }
    ~FakeRunningApplications() override { RunningApplications::setShared(nullptr); }

    std::optional<RunningApplication> active;
    std::optional<RunningApplication> desktop;
    QSet<qint64> terminatedProcesses;
    QList<RunningApplication> activated;

    static RunningApplication application(qint64 pid, const QString& identifier, quint32 window = 0)
    {
        return RunningApplication{pid, window ? window : quint32(pid), identifier};
    }

    void bringToFront(const RunningApplication& application)
    {
        active = application;
        emit didActivateApplication(application);
    }

    std::optional<RunningApplication> activeApplication() override { return active; }
    std::optional<RunningApplication> desktopApplication() override { return desktop; }
    bool isTerminated(const RunningApplication& application) override
    {
        return terminatedProcesses.contains(application.processIdentifier);
    }
    // The application in front is this program.
    bool isThisProgramFocused() override
    {
        return active && active->processIdentifier == QCoreApplication::applicationPid();
    }
    bool activate(const RunningApplication& application) override
    {
        activated << application;
        bringToFront(application);
        return true;
    }
};

} // namespace quill::test
