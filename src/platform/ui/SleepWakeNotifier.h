#pragma once

// Tells when the machine is about to sleep and when it woke, from logind's PrepareForSleep signal on the system
// bus. Without a system bus or logind it simply never tells. Main thread.

#include <QObject>

namespace quill {

class SleepWakeNotifier : public QObject {
    Q_OBJECT

public:
    explicit SleepWakeNotifier(QObject* parent = nullptr);

signals:
    void willSleep();
    void didWake();

public slots:
    // logind's signal: true before sleeping, false after waking.
    void prepareForSleep(bool sleeping);
};

} // namespace quill
