#pragma once

// A local event monitor: sees every event the application delivers to its own objects before they do. The
// handler returns true to consume an event, false to pass it on. Monitoring ends when the monitor is destroyed.
// Main thread only.

#include <QObject>

#include <functional>
#include <memory>
#include <vector>

namespace quill {

class LocalEventMonitor final : public QObject {
    Q_OBJECT

public:
    using Handler = std::function<bool(QObject* receiver, QEvent* event)>;

    // Monitors the events of `types` (QEvent::Type values); installs itself on the application object.
    static std::unique_ptr<LocalEventMonitor> add(std::vector<int> types, Handler handler);
    ~LocalEventMonitor() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    LocalEventMonitor(std::vector<int> types, Handler handler);
    std::vector<int> m_types;
    Handler m_handler;
};

} // namespace quill
