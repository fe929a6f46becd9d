#pragma once

// The raw input of the whole X display: XInput 2 raw key, button and motion events of every master device,
// selected on the root window over a connection of its own. Raw events arrive even while another client holds a
// grab, but carry no position; `queryPointer` asks the server where the pointer is. Absolute motion that the server
// is handed directly (XTest, as remote-desktop servers inject it) makes no raw event; `rootMotion` adds the pointer
// motion that reaches the root window itself (over the desktop, where no window listens), with its position.
// Events are handed over in batches, one per wake-up of the event loop, so a burst of motion costs one handler
// call. Main thread only.

#include <QObject>
#include <QPoint>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

struct xcb_connection_t;
class QSocketNotifier;

namespace quill {

class X11RawInput : public QObject {
    Q_OBJECT

public:
    enum Kind : unsigned {
        keyPress = 1u << 0,
        keyRelease = 1u << 1,
        buttonPress = 1u << 2,
        buttonRelease = 1u << 3,
        motion = 1u << 4,
        rootMotion = 1u << 5,
    };
    struct Event {
        Kind kind;
        std::uint32_t detail; // key code or button number; 0 for motion
        std::uint32_t time;   // server time in milliseconds
        QPoint position;      // for root motion: the pointer on the root window, in the server's pixels
    };
    using BatchHandler = std::function<void(const std::vector<Event>& batch)>;

    // Listens to the kinds in `kinds` (a mask of Kind) on the display named by DISPLAY.
    X11RawInput(unsigned kinds, BatchHandler handler, QObject* parent = nullptr);
    ~X11RawInput() override;

    // False without an X display or without XInput 2 on it.
    bool isAvailable() const { return m_connection != nullptr; }
    // Why it is not available.
    QString errorString() const { return m_errorString; }
    // The pointer on the root window, in the server's (native) pixels.
    std::optional<QPoint> queryPointer() const;
    // Waits until the server has sent every event it made so far and handles them.
    void sync();

private:
    void handleEvents();

    BatchHandler m_handler;
    xcb_connection_t* m_connection = nullptr;
    std::uint32_t m_root = 0;
    std::uint8_t m_extension = 0;
    std::unique_ptr<QSocketNotifier> m_notifier;
    std::vector<Event> m_batch;
    QString m_errorString;
};

} // namespace quill
