/*
 * Reads evdev touchpads on a thread of its own and turns their slot events into contact frames.
 * start picks the touchpads among the /dev/input/event* nodes and wraps each in a Device that owns
 * its descriptor, its libevdev handle and a TouchFrameAssembler. It then starts read, which polls
 * every device together with an eventfd; stop writes to that eventfd to end the thread. Each event
 * goes through its device's assembler, and when one completes a frame, deliver hands it to
 * onTouchUpdate on the reader thread. The little-endian record codec, the record dump and the
 * centroid helper are plain functions.
 */
#include "platform/MultitouchService.h"

#include "platform/Log.h"
#include "platform/NativePath.h"
#include "platform/Paths.h"
#include "platform/SystemError.h"

#include <QDir>
#include <QtEndian>

#include <libevdev/libevdev.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/input.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace quill {

namespace {

// Writes a value at a byte offset in little-endian order through memcpy, so the record needs no
// alignment and its bytes are the same on any host.
template <typename T>
void put(char* record, int offset, T value)
{
    value = qToLittleEndian(value);
    std::memcpy(record + offset, &value, sizeof value);
}

// The reverse of put: copies the bytes out and converts them from little-endian, so take<T>(r, o)
// gives back what put(r, o, v) stored.
template <typename T>
T take(const char* record, int offset)
{
    T value;
    std::memcpy(&value, record + offset, sizeof value);
    return qFromLittleEndian(value);
}

// Floats travel as their bit patterns, so byte order applies to them as to integers.
template <typename Bits, typename Real>
void putReal(char* record, int offset, Real value)
{
    put(record, offset, std::bit_cast<Bits>(value));
}

// Reads the bit pattern as an integer of the float's width, then reinterprets it. For example, a
// double is read as a quint64 at offset 8.
template <typename Real, typename Bits>
Real takeReal(const char* record, int offset)
{
    return std::bit_cast<Real>(take<Bits>(record, offset));
}

// The dump shows at most 512 bytes per frame, and deliver dumps at most three frames in the
// service's life.
constexpr int maximumDumpBytes = 512;
constexpr int maximumDumps = 3;

} // namespace

// Adds the coordinates in double so that many float contacts lose no precision. For example,
// contacts at x 0.2 and 0.6 give x 0.4.
TouchPoint touchCentroid(const std::vector<MTTouch>& touches)
{
    if (touches.empty())
        return {};
    double x = 0;
    double y = 0;
    for (const MTTouch& t : touches) {
        x += double(t.normalizedX);
        y += double(t.normalizedY);
    }
    return {x / double(touches.size()), y / double(touches.size())};
}

QByteArray encodeContactRecords(const std::vector<MTTouch>& touches)
{
    // The buffer is zero-filled, so any offset that no put below writes stays 0 in every record.
    QByteArray bytes(qsizetype(touches.size()) * contactRecordSize, '\0');
    char* record = bytes.data();
    for (const MTTouch& t : touches) {
        put(record, 0, t.frame);
        putReal<quint64>(record, 8, t.timestamp);
        put(record, 16, t.identifier);
        put(record, 20, t.state);
        put(record, 24, t.fingerID);
        put(record, 28, t.handID);
        const float floats[] = {t.normalizedX, t.normalizedY, t.velocityX, t.velocityY};
        for (int i = 0; i < 4; ++i)
            putReal<quint32>(record, 32 + 4 * i, floats[i]);
        const float more[] = {t.size, t.angle, t.majorAxis, t.minorAxis, t.absoluteX, t.absoluteY};
        for (int i = 0; i < 6; ++i)
            putReal<quint32>(record, 52 + 4 * i, more[i]);
        putReal<quint32>(record, 84, t.zDensity);
        // Each contact takes exactly contactRecordSize bytes, so record i starts at i * 96.
        record += contactRecordSize;
    }
    return bytes;
}

std::vector<MTTouch> decodeContactRecords(const QByteArray& bytes, int count)
{
    std::vector<MTTouch> touches;
    // Reads only whole records, and a negative count reads none. For example, 200 bytes with a
    // count of 3 hold two full records (192 bytes), so two contacts come back.
    const int available = int(std::min<qsizetype>(bytes.size() / contactRecordSize, std::max(count, 0)));
    touches.reserve(size_t(available));
    for (int i = 0; i < available; ++i) {
        const char* r = bytes.constData() + i * contactRecordSize;
        MTTouch t;
        t.frame = take<qint32>(r, 0);
        t.timestamp = takeReal<double, quint64>(r, 8);
        t.identifier = take<qint32>(r, 16);
        t.state = take<qint32>(r, 20);
        t.fingerID = take<qint32>(r, 24);
        t.handID = take<qint32>(r, 28);
        t.normalizedX = takeReal<float, quint32>(r, 32);
        t.normalizedY = takeReal<float, quint32>(r, 36);
        t.velocityX = takeReal<float, quint32>(r, 40);
        t.velocityY = takeReal<float, quint32>(r, 44);
        t.size = takeReal<float, quint32>(r, 52);
        t.angle = takeReal<float, quint32>(r, 56);
        t.majorAxis = takeReal<float, quint32>(r, 60);
        t.minorAxis = takeReal<float, quint32>(r, 64);
        t.absoluteX = takeReal<float, quint32>(r, 68);
        t.absoluteY = takeReal<float, quint32>(r, 72);
        t.zDensity = takeReal<float, quint32>(r, 84);
        touches.push_back(t);
    }
    return touches;
}

QStringList contactRecordDump(const QByteArray& records, int count, qint32 frame, int dumpNumber)
{
    QStringList lines{QString(), QStringLiteral("🔬 RAW DUMP #%1 count=%2 frame=%3").arg(dumpNumber).arg(count).arg(frame),
                      QStringLiteral("  off | hex      | int32      | float")};
    // Dumps only bytes that both exist and belong to `count` records, then caps them at 512. For
    // example, a count of 2 gives 192 bytes and 48 word lines, and a count of 6 gives 576 bytes
    // capped to 512, which is 128 lines.
    const qsizetype held = std::min<qsizetype>(records.size(), qsizetype(std::max(count, 0)) * contactRecordSize);
    const int bytes = int(std::min<qsizetype>(held, maximumDumpBytes));
    for (int offset = 0; offset + 4 <= bytes; offset += 4) {
        // Each word is shown three ways (hex, signed integer and float) because a record field may
        // be any of these.
        const quint32 word = take<quint32>(records.constData(), offset);
        qint32 signedWord;
        float real;
        std::memcpy(&signedWord, &word, sizeof word);
        std::memcpy(&real, &word, sizeof word);
        lines << QString::asprintf("  %3d | %08X | %10d | %12.4f", offset, word, signedWord, double(real));
    }
    lines << QStringLiteral("🔬 END DUMP") << QString();
    return lines;
}

// Keeps at least one slot even when the device reports none or a negative count. m_reported starts
// as the same all-empty slots (tracking id -1), which is the state a SYN_DROPPED falls back to
// before any frame.
TouchFrameAssembler::TouchFrameAssembler(int slotCount, TouchAxis x, TouchAxis y)
    : m_x(x), m_y(y), m_slots(size_t(std::max(slotCount, 1))), m_reported(m_slots)
{
    m_touches.reserve(m_slots.size());
}

float TouchFrameAssembler::normalized(qint32 value, const TouchAxis& axis) const
{
    // Computes in double because maximum minus minimum may not fit in 32 bits. An empty or
    // inverted range gives 0, and values are clamped to 0..1. For example, a range of 0..1000 maps
    // 250 to 0.25 and maps -10 to 0.
    const double span = double(axis.maximum) - double(axis.minimum);
    if (span <= 0)
        return 0;
    return float(std::clamp((double(value) - axis.minimum) / span, 0.0, 1.0));
}

bool TouchFrameAssembler::feed(quint16 type, quint16 code, qint32 value, double time)
{
    if (type == EV_SYN) {
        // Lost events make the slots untrustworthy, so they fall back to the last reported frame's
        // state, and everything up to the next SYN_REPORT is ignored.
        if (code == SYN_DROPPED) {
            m_slots = m_reported;
            m_currentSlot = m_reportedSlot;
            m_dropping = true;
            return false;
        }
        if (code != SYN_REPORT)
            return false;
        // The SYN_REPORT that ends a dropped stretch makes no frame. It restores the last reported
        // state once more and resumes normal feeding.
        if (m_dropping) {
            m_dropping = false;
            m_slots = m_reported;
            m_currentSlot = m_reportedSlot;
            return false;
        }
        return makeFrame(time);
    }
    if (type != EV_ABS || m_dropping)
        return false;
    // ABS_MT_SLOT only chooses which slot the following ABS_MT events change. The index is checked
    // when those events arrive, not here.
    if (code == ABS_MT_SLOT) {
        m_currentSlot = value;
        return false;
    }
    // A slot the device did not announce is ignored rather than trusted.
    if (m_currentSlot < 0 || size_t(m_currentSlot) >= m_slots.size())
        return false;
    Slot& slot = m_slots[size_t(m_currentSlot)];
    switch (code) {
    // A tracking id of -1 marks the slot as lifted, and makeFrame skips it.
    case ABS_MT_TRACKING_ID: slot.trackingId = value; break;
    case ABS_MT_POSITION_X: slot.x = value; break;
    case ABS_MT_POSITION_Y: slot.y = value; break;
    default: break;
    }
    return false;
}

// Slots missing from slotStates are cleared to untracked. States beyond the assembler's slot count
// are dropped, and the dropping state ends here.
bool TouchFrameAssembler::resync(const std::vector<Slot>& slotStates, int currentSlot, double time)
{
    std::fill(m_slots.begin(), m_slots.end(), Slot{});
    std::copy_n(slotStates.begin(), std::min(slotStates.size(), m_slots.size()), m_slots.begin());
    m_currentSlot = currentSlot;
    m_dropping = false;
    return makeFrame(time);
}

bool TouchFrameAssembler::makeFrame(double time)
{
    // Snapshots the state even when no frame results, because this is what SYN_DROPPED rolls back
    // to.
    m_reported = m_slots;
    m_reportedSlot = m_currentSlot;
    m_touches.clear();
    for (size_t i = 0; i < m_slots.size(); ++i) {
        const Slot& slot = m_slots[i];
        if (slot.trackingId < 0)
            continue;
        MTTouch t;
        t.timestamp = time;
        t.identifier = slot.trackingId;
        // The state the recognisers count as a live contact. The slot index becomes fingerID, so a
        // contact keeps it while it stays in the same slot.
        t.state = 4;
        t.fingerID = qint32(i);
        t.normalizedX = normalized(slot.x, m_x);
        t.normalizedY = normalized(slot.y, m_y);
        // In double: a device may report values far outside its announced range, and the difference of two
        // 32-bit values need not fit in 32 bits.
        if (m_x.resolution > 0)
            t.absoluteX = float((double(slot.x) - m_x.minimum) / m_x.resolution);
        // The resolution is in units per millimetre. For example, x 500 with a minimum of 0 and a
        // resolution of 10 is 50 mm.
        if (m_y.resolution > 0)
            t.absoluteY = float((double(slot.y) - m_y.minimum) / m_y.resolution);
        m_touches.push_back(t);
    }
    const bool hasContacts = !m_touches.empty();
    // Empty frames are reported once, after the last contact lifts. A run of empty reports after
    // that yields nothing and leaves the frame number unchanged.
    if (!hasContacts && !m_lastFrameHadContacts)
        return false;
    m_lastFrameHadContacts = hasContacts;
    // Frame numbers count delivered frames only, and every contact of a frame carries the same
    // number.
    ++m_frameNumber;
    m_timestamp = time;
    for (MTTouch& t : m_touches)
        t.frame = m_frameNumber;
    return true;
}

// Owns one opened touchpad. The destructor frees the libevdev handle and then closes the
// descriptor, so clearing m_devices releases every device.
struct MultitouchService::Device {
    QString path;
    int fd = -1;
    libevdev* evdev = nullptr;
    TouchFrameAssembler assembler;

    Device(QString nodePath, int descriptor, libevdev* device, int slotCount, TouchAxis x, TouchAxis y)
        : path(std::move(nodePath)), fd(descriptor), evdev(device), assembler(slotCount, x, y)
    {
    }
    ~Device()
    {
        libevdev_free(evdev);
        ::close(fd);
    }
};

namespace {

// An axis the device does not describe reads as all zeros, which makes normalized give 0 and
// leaves absolute positions unset.
TouchAxis axis(const libevdev* device, unsigned code)
{
    const input_absinfo* info = libevdev_get_abs_info(device, code);
    return info ? TouchAxis{info->minimum, info->maximum, info->resolution} : TouchAxis{};
}

bool isTouchpad(const libevdev* device)
{
    // A pointer without the direct property separates touchpads from touch screens. The slot,
    // position and tracking-id codes are the ones the assembler relies on.
    return libevdev_has_property(device, INPUT_PROP_POINTER) && !libevdev_has_property(device, INPUT_PROP_DIRECT) &&
           libevdev_has_event_code(device, EV_ABS, ABS_MT_SLOT) &&
           libevdev_has_event_code(device, EV_ABS, ABS_MT_POSITION_X) &&
           libevdev_has_event_code(device, EV_ABS, ABS_MT_POSITION_Y) &&
           libevdev_has_event_code(device, EV_ABS, ABS_MT_TRACKING_ID);
}

// Event times as seconds in double. For example, tv_sec 5 with tv_usec 250000 is 5.25.
double seconds(const timeval& time)
{
    return double(time.tv_sec) + double(time.tv_usec) / 1e6;
}

// Devices with fewer slots are still used; start only warns about them.
constexpr int fewestUsefulSlots = 5;

} // namespace

MultitouchService::MultitouchService(StatusHandler statusHandler) : m_statusHandler(std::move(statusHandler)) {}

MultitouchService::~MultitouchService()
{
    stop();
}

QStringList MultitouchService::devices() const
{
    QStringList paths;
    for (const auto& device : m_devices)
        paths << device->path;
    return paths;
}

bool MultitouchService::start()
{
    if (isRunning())
        return true;
    const auto report = [this](const QString& line) {
        if (m_statusHandler)
            m_statusHandler(line);
    };

    // Nodes are sorted by name, so the devices are opened, and appear in devices(), in a steady
    // order.
    const QDir directory(Paths::systemPath(QStringLiteral("/dev/input")));
    QStringList unreadable;
    for (const QString& name : directory.entryList({QStringLiteral("event*")}, QDir::System | QDir::Files,
                                                   QDir::Name)) {
        const QString path = directory.filePath(name);
        // Opened non-blocking so that read can drain each node until EAGAIN without stalling the
        // poll loop.
        const int fd = ::open(NativePath::encode(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            // Permission failures are only reported when no touchpad at all could be opened. Other
            // open errors are skipped silently.
            if (errno == EACCES || errno == EPERM)
                unreadable << path;
            continue;
        }
        libevdev* evdev = nullptr;
        // A node that libevdev cannot wrap, or that is not a touchpad, is released at once, so
        // only devices in m_devices stay open.
        if (libevdev_new_from_fd(fd, &evdev) < 0 || !isTouchpad(evdev)) {
            libevdev_free(evdev);
            ::close(fd);
            continue;
        }
        const char* deviceName = libevdev_get_name(evdev);
        const QString label = QString::fromUtf8(deviceName ? deviceName : "") + QStringLiteral(" (") + path +
                              QStringLiteral(")");
        if (libevdev_has_property(evdev, INPUT_PROP_SEMI_MT))
            report(QStringLiteral("⚠️ ") + label +
                   QStringLiteral(" reports only the box around its contacts, not each finger"));
        const int slotCount = libevdev_get_num_slots(evdev);
        if (slotCount < fewestUsefulSlots)
            report(QStringLiteral("⚠️ ") + label + QStringLiteral(" tracks at most %1 contacts").arg(slotCount));
        // Frame times on the monotonic clock, like the rest of the program's time.
        clockid_t clock = CLOCK_MONOTONIC;
        // The result is not checked; if it fails, the frames keep the device's default clock.
        ioctl(fd, EVIOCSCLOCKID, &clock);
        m_devices.push_back(std::make_unique<Device>(path, fd, evdev, slotCount, axis(evdev, ABS_MT_POSITION_X),
                                                     axis(evdev, ABS_MT_POSITION_Y)));
    }

    if (m_devices.empty()) {
        for (const QString& path : unreadable)
            report(QStringLiteral("❌ Cannot read ") + path +
                   QStringLiteral(": permission denied (a udev rule with uaccess gives the user touchpad access)"));
        report(QStringLiteral("❌ No multitouch devices found"));
        return false;
    }
    // The eventfd is the only way stop can wake the reader from a poll that has no timeout.
    // Without it the devices are released again, so a failed start leaves nothing open.
    m_stopEvent = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_stopEvent < 0) {
        m_devices.clear();
        report(QStringLiteral("❌ Cannot start the touchpad reader: ") + systemErrorText(errno));
        return false;
    }
    // The thread starts only after m_devices and m_stopEvent are complete, because read works on
    // both without locking.
    m_reader = std::thread([this] { read(); });
    report(QStringLiteral("✅ Started %1 multitouch device(s)").arg(m_devices.size()));
    return true;
}

void MultitouchService::stop()
{
    // Writing 1 makes the eventfd readable, so the reader's poll returns and the thread ends. The
    // descriptors are closed only after the join, so the reader never polls a closed descriptor.
    if (m_reader.joinable()) {
        const quint64 one = 1;
        [[maybe_unused]] const ssize_t written = ::write(m_stopEvent, &one, sizeof one);
        m_reader.join();
    }
    if (m_stopEvent >= 0)
        ::close(m_stopEvent);
    m_stopEvent = -1;
    m_devices.clear();
}

void MultitouchService::deliver(const Device& device)
{
    const TouchFrameAssembler& frame = device.assembler;
    const std::vector<MTTouch>& touches = frame.touches();
    // Dumps only frames with two or more contacts, and at most three over the service's life,
    // through the record encoding so that the dump shows the bytes of the binary layout.
    if (touches.size() >= 2 && m_rawDumpCount < maximumDumps) {
        ++m_rawDumpCount;
        for (const QString& line :
             contactRecordDump(encodeContactRecords(touches), int(touches.size()), frame.frameNumber(), m_rawDumpCount))
            debugLine(line);
    }
    if (onTouchUpdate)
        onTouchUpdate(touches, frame.timestamp(), frame.frameNumber());
}

void MultitouchService::read()
{
    std::vector<pollfd> fds;
    // Slot 0 is the stop event. Device i sits at index i + 1, in the order of m_devices, which
    // read relies on when it maps a ready descriptor back to its device.
    fds.push_back({m_stopEvent, POLLIN, 0});
    for (const auto& device : m_devices)
        fds.push_back({device->fd, POLLIN, 0});

    for (;;) {
        // Waits without a timeout. A signal interruption retries, and any other poll failure ends
        // the thread.
        if (::poll(fds.data(), nfds_t(fds.size()), -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (fds[0].revents)
            return;
        for (size_t i = 1; i < fds.size(); ++i) {
            // A descriptor set to -1 belongs to a removed device. poll ignores negative
            // descriptors, and this check skips them as well.
            if (!fds[i].revents || fds[i].fd < 0)
                continue;
            Device& device = *m_devices[i - 1];
            input_event event;
            int rc;
            // Drains the device until libevdev reports no more events, because the node is
            // non-blocking and poll reports readiness only once.
            while ((rc = libevdev_next_event(device.evdev, LIBEVDEV_READ_FLAG_NORMAL, &event)) >= 0) {
                if (rc == LIBEVDEV_READ_STATUS_SYNC) {
                    // Events were lost: libevdev reads the device's state again; the frame is built from it.
                    device.assembler.feed(event.type, event.code, event.value, seconds(event.time));
                    // Consumes the sync events. Only the state libevdev has rebuilt is used, not
                    // the individual events.
                    while (libevdev_next_event(device.evdev, LIBEVDEV_READ_FLAG_SYNC, &event) ==
                           LIBEVDEV_READ_STATUS_SYNC) {
                    }
                    std::vector<TouchFrameAssembler::Slot> slotStates(size_t(libevdev_get_num_slots(device.evdev)));
                    for (size_t s = 0; s < slotStates.size(); ++s) {
                        slotStates[s].trackingId = libevdev_get_slot_value(device.evdev, unsigned(s), ABS_MT_TRACKING_ID);
                        slotStates[s].x = libevdev_get_slot_value(device.evdev, unsigned(s), ABS_MT_POSITION_X);
                        slotStates[s].y = libevdev_get_slot_value(device.evdev, unsigned(s), ABS_MT_POSITION_Y);
                    }
                    // Rebuilds the slots from libevdev's view of each slot and of the current
                    // slot.
                    if (device.assembler.resync(slotStates, libevdev_get_current_slot(device.evdev), seconds(event.time)))
                        deliver(device);
                    continue;
                }
                if (device.assembler.feed(event.type, event.code, event.value, seconds(event.time)))
                    deliver(device);
            }
            // Any end other than EAGAIN means the device cannot be read. Its entry stays in
            // m_devices until stop, but poll no longer watches it.
            if (rc != -EAGAIN) {
                // The touchpad went away (unplugged, or its node was revoked): stop listening to it.
                fds[i].fd = -1;
                debugLine(QStringLiteral("⚠️ Multitouch device removed: ") + device.path);
            }
        }
    }
}

} // namespace quill
