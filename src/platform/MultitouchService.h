#pragma once

// Raw touchpad contacts for the trackpad recognisers. A service opens every touchpad it may read (evdev nodes
// under /dev/input that are pointers, not touch screens, and track contacts in multitouch slotStates), reads them on
// one thread of its own and hands each contact frame (one per SYN_REPORT) to `onTouchUpdate`, on that thread.
// It knows nothing of gestures. Each recogniser owns its own service, so stopping one never silences another.
//
// Touchpad nodes are readable by root and the group "input" only; a desktop user gets read access through a
// udev rule that tags touchpads with "uaccess" (see the README). Without a readable touchpad `start` fails and
// says why through the status handler.

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace quill {

// One contact of a frame. The recognisers use `state` (2, 3 and 4 count as touching) and the normalized
// position (0 to 1 across the touchpad's width and height). From evdev a live contact has state 4, the slot's
// tracking id as `identifier` and the slot index as `fingerID`; `absoluteX`/`absoluteY` are in millimetres when
// the device states its resolution, else 0. Fields evdev has no counterpart for stay 0.
struct MTTouch {
    qint32 frame = 0;
    double timestamp = 0;
    qint32 identifier = 0;
    qint32 state = 0;
    qint32 fingerID = 0;
    qint32 handID = 0;
    float normalizedX = 0;
    float normalizedY = 0;
    float velocityX = 0;
    float velocityY = 0;
    float size = 0;
    float angle = 0;
    float majorAxis = 0;
    float minorAxis = 0;
    float absoluteX = 0;
    float absoluteY = 0;
    float zDensity = 0;

    bool isTouching() const { return state >= 2 && state <= 4; }
};

// A position in normalized touchpad units.
struct TouchPoint {
    double x = 0;
    double y = 0;
    bool operator==(const TouchPoint&) const = default;
};

// The mean position of the contacts (summed in double precision); (0, 0) for none.
TouchPoint touchCentroid(const std::vector<MTTouch>& touches);

// The contact record of the binary frame layout: 96 bytes per contact, little-endian.
inline constexpr int contactRecordSize = 96;
QByteArray encodeContactRecords(const std::vector<MTTouch>& touches);
// Reads `count` records from `bytes`; records the bytes do not hold in full are not read.
std::vector<MTTouch> decodeContactRecords(const QByteArray& bytes, int count);
// The debug dump of a frame's records: a heading, one line per 4-byte word of at most the first 512 bytes
// (never more than the records hold), and a closing line.
QStringList contactRecordDump(const QByteArray& records, int count, qint32 frame, int dumpNumber);

// The range of one absolute axis of a device, and its resolution in units per millimetre (0: unknown).
struct TouchAxis {
    qint32 minimum = 0;
    qint32 maximum = 0;
    qint32 resolution = 0;
};

// Turns the event stream of one multitouch device (protocol B: slotStates) into contact frames. Pure: fed plain
// values, it owns no device, so it can be driven by hand.
class TouchFrameAssembler {
public:
    struct Slot {
        qint32 trackingId = -1;
        qint32 x = 0;
        qint32 y = 0;
    };

    TouchFrameAssembler(int slotCount, TouchAxis x, TouchAxis y);

    // Feeds one event (type, code and value as in struct input_event; time in seconds). Returns true when the
    // event completed a frame, which `touches`, `frameNumber` and `timestamp` then describe. A SYN_REPORT gives a
    // frame while a contact is down, and once more, empty, after the last one lifted. After SYN_DROPPED the
    // changes since the last frame and everything up to the next SYN_REPORT are dropped, until `resync`.
    bool feed(quint16 type, quint16 code, qint32 value, double time);
    // Replaces the slotStates by the device's state after lost events (current slot included) and makes a frame of it
    // under the same rule as a SYN_REPORT; returns whether it did.
    bool resync(const std::vector<Slot>& slotStates, int currentSlot, double time);

    const std::vector<MTTouch>& touches() const { return m_touches; }
    qint32 frameNumber() const { return m_frameNumber; }
    double timestamp() const { return m_timestamp; }

private:
    bool makeFrame(double time);
    float normalized(qint32 value, const TouchAxis& axis) const;

    TouchAxis m_x;
    TouchAxis m_y;
    std::vector<Slot> m_slots;
    std::vector<Slot> m_reported;
    int m_currentSlot = 0;
    int m_reportedSlot = 0;
    bool m_dropping = false;
    bool m_lastFrameHadContacts = false;
    std::vector<MTTouch> m_touches;
    qint32 m_frameNumber = 0;
    double m_timestamp = 0;
};

class MultitouchService {
public:
    using StatusHandler = std::function<void(const QString&)>;
    using TouchHandler = std::function<void(const std::vector<MTTouch>& touches, double timestamp, qint32 frame)>;

    explicit MultitouchService(StatusHandler statusHandler);
    ~MultitouchService();
    MultitouchService(const MultitouchService&) = delete;
    MultitouchService& operator=(const MultitouchService&) = delete;

    // Receives every frame on the reader thread. Set it before `start`.
    TouchHandler onTouchUpdate;

    // Opens the touchpads and starts reading; true when at least one runs. A running service answers true at
    // once. A failed start leaves nothing open, so a later start tries again. Main thread.
    bool start();
    // Stops the reader thread (waiting for it) and closes the devices. Harmless on a stopped service.
    void stop();
    bool isRunning() const { return m_reader.joinable(); }
    // The touchpads that were started, by their node path.
    QStringList devices() const;

private:
    struct Device;
    void read();
    void deliver(const Device& device);

    StatusHandler m_statusHandler;
    std::vector<std::unique_ptr<Device>> m_devices;
    int m_stopEvent = -1;
    std::thread m_reader;
    int m_rawDumpCount = 0;
};

} // namespace quill
