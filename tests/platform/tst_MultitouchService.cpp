/*
 * Exercises TouchFrameAssembler, which tracks evdev multitouch slots and emits a frame of contacts
 * at each SYN_REPORT. Positions are normalised and clamped to the device's ranges. Events that
 * follow a SYN_DROPPED are ignored until the next report, and resync replaces the slots with the
 * device's state. Further tests round-trip contact records and check their word dump.
 * MultitouchService is checked twice: start must fail and log when no touchpad is readable, and
 * frames must arrive from a uinput virtual touchpad.
 */
#include "TestMain.h"

#include "platform/MultitouchService.h"
#include "platform/SystemError.h"

#include <QDir>
#include <QFile>
#include <QMutex>

#include <libevdev/libevdev-uinput.h>
#include <libevdev/libevdev.h>

#include <cerrno>
#include <fcntl.h>
#include <linux/input.h>
#include <unistd.h>

using namespace quill;

namespace {

// One input event's type, code and value, without the kernel's timestamp.
struct Event {
    quint16 type;
    quint16 code;
    qint32 value;
};

Event slot(int n) { return {EV_ABS, ABS_MT_SLOT, n}; }
Event tracking(int id) { return {EV_ABS, ABS_MT_TRACKING_ID, id}; }
Event x(int v) { return {EV_ABS, ABS_MT_POSITION_X, v}; }
Event y(int v) { return {EV_ABS, ABS_MT_POSITION_Y, v}; }
const Event report{EV_SYN, SYN_REPORT, 0};
// SYN_DROPPED: the kernel's event buffer overflowed and events were lost.
const Event dropped{EV_SYN, SYN_DROPPED, 0};

// A copy of the frame number and contacts at the moment a frame completed.
struct Frame {
    qint32 number;
    std::vector<MTTouch> touches;
};

// Feeds the events, one time step per SYN_REPORT, and collects the frames they complete.
std::vector<Frame> feed(TouchFrameAssembler& assembler, const std::vector<Event>& events)
{
    std::vector<Frame> frames;
    double time = 0;
    for (const Event& e : events) {
        // Time moves on before any EV_SYN, SYN_DROPPED included, so each report carries its own
        // later time.
        if (e.type == EV_SYN)
            time += 0.01;
        // feed returns true when the event completes a frame; the frame is copied at once because
        // later events change the assembler's state.
        if (assembler.feed(e.type, e.code, e.value, time))
            frames.push_back({assembler.frameNumber(), assembler.touches()});
    }
    return frames;
}

// A touchpad 0..1000 wide and -500..500 high with four slots.
TouchFrameAssembler pad()
{
    // Normalised values are (v - min) / (max - min), so y=0 gives 0.5 and y=250 gives 0.75. The
    // absolute value is (v - min) divided by the axis's third value: x=750 gives 75.
    return TouchFrameAssembler(4, TouchAxis{0, 1000, 10}, TouchAxis{-500, 500, 10});
}

// Positions are single precision: compared to six places.
QList<QPointF> positions(const Frame& frame)
{
    // Rounds to six decimal places, so 0.3f compares equal to 0.3.
    const auto round = [](float v) { return qRound(double(v) * 1e6) / 1e6; };
    QList<QPointF> points;
    for (const MTTouch& t : frame.touches)
        points << QPointF(round(t.normalizedX), round(t.normalizedY));
    return points;
}

} // namespace

class TestMultitouchService : public QObject {
    Q_OBJECT

private slots:
    void twoFingersDownMoveAndLift()
    {
        TouchFrameAssembler assembler = pad();
        // Frames come at each of the first five reports. The fourth has only the still-down
        // contact of slot 0, the fifth is empty, and the last report makes none.
        const auto frames = feed(assembler, {
            slot(0), tracking(7), x(250), y(0), slot(1), tracking(8), x(750), y(250), report,
            slot(0), x(300), report,
            slot(1), tracking(-1), report,
            report, // nothing changed but a contact is still down
            slot(0), tracking(-1), report,
            report, // after the empty frame, idle reports make no frames
        });
        QCOMPARE(frames.size(), size_t(5));
        QCOMPARE(positions(frames[0]), (QList<QPointF>{{0.25, 0.5}, {0.75, 0.75}}));
        // identifier is the tracking id and fingerID is the slot number.
        QCOMPARE(frames[0].touches[1].identifier, 8);
        QCOMPARE(frames[0].touches[1].fingerID, 1);
        QCOMPARE(frames[0].touches[1].state, 4);
        QCOMPARE(frames[0].touches[1].absoluteX, 75.0f);
        QCOMPARE(frames[0].touches[0].frame, 1);
        QCOMPARE(positions(frames[1]), (QList<QPointF>{{0.3, 0.5}, {0.75, 0.75}}));
        QCOMPARE(frames[2].touches.size(), size_t(1));
        QCOMPARE(frames[3].touches.size(), size_t(1));
        QVERIFY(frames[4].touches.empty());
        // Frame numbers count up by one per emitted frame, starting at 1.
        QCOMPARE(frames[4].number, 5);
    }

    void positionsAreClampedAndStrayInputIgnored()
    {
        TouchFrameAssembler assembler = pad();
        // x=-20 clamps to 0, and y=900 clamps to 1.0, since (900+500)/1000 is 1.4. Slot 9 is
        // beyond the four slots, so its tracking id and x are dropped. The key event and ABS_X
        // play no part in contacts.
        const auto frames = feed(assembler, {
            slot(0), tracking(1), x(-20), y(900),
            slot(9), tracking(2), x(500), // a slot the device never announced
            {EV_KEY, BTN_TOUCH, 1}, {EV_ABS, ABS_X, 3}, report,
        });
        QCOMPARE(frames.size(), size_t(1));
        QCOMPARE(positions(frames[0]), (QList<QPointF>{{0.0, 1.0}}));

        // With min equal to max there is no range to divide by: the position reads 0, and a zero
        // third value makes absoluteX 0.
        TouchFrameAssembler flat(2, TouchAxis{5, 5, 0}, TouchAxis{0, 100, 0});
        const auto flatFrames = feed(flat, {slot(0), tracking(1), x(5), y(50), report});
        QCOMPARE(positions(flatFrames[0]), (QList<QPointF>{{0.0, 0.5}}));
        QCOMPARE(flatFrames[0].touches[0].absoluteX, 0.0f);

        // Values as far outside the announced range as 32 bits go: their distance from the range's end does not
        // fit in 32 bits.
        constexpr qint32 lowest = std::numeric_limits<qint32>::min(), highest = std::numeric_limits<qint32>::max();
        // INT32_MAX lies 2147484647 above the minimum of -1000, which overflows 32 bits. The
        // normalised value still clamps to 1.0, and the absolute values follow the double
        // arithmetic in the checks.
        TouchFrameAssembler stray(1, TouchAxis{-1000, 1000, 10}, TouchAxis{1000, 2000, 10});
        const auto strayFrames = feed(stray, {slot(0), tracking(1), x(highest), y(lowest), report});
        QCOMPARE(positions(strayFrames[0]), (QList<QPointF>{{1.0, 0.0}}));
        QCOMPARE(strayFrames[0].touches[0].absoluteX, float((double(highest) + 1000) / 10));
        QCOMPARE(strayFrames[0].touches[0].absoluteY, float((double(lowest) - 1000) / 10));
    }

    void lostEventsAreDroppedUntilTheDeviceIsReadAgain()
    {
        TouchFrameAssembler assembler = pad();
        auto frames = feed(assembler, {
            slot(0), tracking(1), x(100), y(0), slot(1), tracking(2), x(200), y(0), report,
            slot(1), x(900), dropped,         // half a frame, then the buffer overflowed
            slot(0), tracking(-1), report,    // what follows the loss up to the next report is unreliable
        });
        // The report after the loss makes no frame: the slot 1 move and the slot 0 lift are thrown
        // away.
        QCOMPARE(frames.size(), size_t(1));
        // Nothing of the lost part leaks into a later frame.
        frames = feed(assembler, {report});
        QCOMPARE(frames.size(), size_t(1));
        // The next report repeats the state from before the loss.
        QCOMPARE(positions(frames[0]), (QList<QPointF>{{0.1, 0.5}, {0.2, 0.5}}));

        // A SYN_DROPPED never completes a frame.
        QVERIFY(assembler.feed(EV_SYN, SYN_DROPPED, 0, 1.0) == false);
        // Slot 0 is empty and slot 1 holds id 2 at (600, 500). Slot 1 becomes current and the time
        // becomes 1.5. y=500 normalises to (500+500)/1000 = 1.0, and a frame results.
        QVERIFY(assembler.resync({{-1, 0, 0}, {2, 600, 500}}, 1, 1.5));
        QCOMPARE(assembler.timestamp(), 1.5);
        QCOMPARE(assembler.touches().size(), size_t(1));
        QCOMPARE(assembler.touches()[0].normalizedX, 0.6f);
        // The resync took the current slot too: events go on from there.
        frames = feed(assembler, {x(700), report});
        QCOMPARE(positions(frames[0]), (QList<QPointF>{{0.7, 1.0}}));
        // A resync that finds the pad empty gives the closing empty frame.
        QVERIFY(assembler.resync({}, 0, 2.0));
        QVERIFY(assembler.touches().empty());
        // A second empty resync has nothing to close, so it gives no frame.
        QVERIFY(!assembler.resync({}, 0, 2.1));
    }

    void contactRecordsRoundTripAndTheDumpStaysInsideThem_data()
    {
        QTest::addColumn<int>("contacts");
        QTest::addColumn<int>("claimedCount");
        QTest::addColumn<int>("wordLines");
        // Two records take 192 bytes, so each is 96, and the dump shows one line per 4-byte word.
        // Six records (576 bytes) are dumped only up to 512 bytes, 128 lines. A count of 5 over
        // one record dumps just its 96 bytes, 24 lines.
        QTest::newRow("two contacts: their 192 bytes") << 2 << 2 << 48;
        QTest::newRow("six contacts: the first 512 bytes") << 6 << 6 << 128;
        QTest::newRow("a count beyond the records") << 1 << 5 << 24;
        QTest::newRow("no contacts") << 0 << 0 << 0;
    }

    void contactRecordsRoundTripAndTheDumpStaysInsideThem()
    {
        QFETCH(int, contacts);
        QFETCH(int, claimedCount);
        QFETCH(int, wordLines);
        std::vector<MTTouch> touches;
        for (int i = 0; i < contacts; ++i) {
            MTTouch t;
            t.frame = 42;
            t.timestamp = 1234.5 + i;
            t.identifier = 100 + i;
            t.state = 4;
            t.fingerID = i;
            t.normalizedX = 0.25f * float(i);
            t.normalizedY = -1.5f;
            t.size = 3;
            t.zDensity = 9;
            touches.push_back(t);
        }
        const QByteArray records = encodeContactRecords(touches);
        QCOMPARE(records.size(), contacts * contactRecordSize);
        // Decoding stops at the records present, even when claimedCount is larger.
        const std::vector<MTTouch> decoded = decodeContactRecords(records, claimedCount);
        QCOMPARE(decoded.size(), size_t(contacts));
        for (int i = 0; i < contacts; ++i) {
            QCOMPARE(decoded[size_t(i)].identifier, 100 + i);
            QCOMPARE(decoded[size_t(i)].timestamp, 1234.5 + i);
            QCOMPARE(decoded[size_t(i)].normalizedX, 0.25f * float(i));
            QCOMPARE(decoded[size_t(i)].zDensity, 9.0f);
        }

        const QStringList dump = contactRecordDump(records, claimedCount, 42, 3);
        // Besides the word lines, the dump has five others, among them the title, the column heads
        // and the end marker.
        QCOMPARE(dump.size(), wordLines + 5);
        QCOMPARE(dump[1], QStringLiteral("🔬 RAW DUMP #3 count=%1 frame=42").arg(claimedCount));
        QCOMPARE(dump[2], QStringLiteral("  off | hex      | int32      | float"));
        QCOMPARE(dump[dump.size() - 2], QStringLiteral("🔬 END DUMP"));
        if (wordLines > 0) {
            // Offset 0 holds frame 42 (0x2A) and offset 20 holds state 4, each shown as hex, int32
            // and float.
            QCOMPARE(dump[3], QStringLiteral("    0 | 0000002A |         42 |       0.0000"));
            QCOMPARE(dump[3 + 20 / 4], QStringLiteral("   20 | 00000004 |          4 |       0.0000"));
        }
    }

    void withoutAReadableTouchpadStartFailsAndSaysSo()
    {
        // The test's system root has no input devices, then one node that is no device.
        QStringList lines;
        MultitouchService service([&](const QString& line) { lines << line; });
        service.stop();
        // Without devices start returns false and logs exactly one line.
        QVERIFY(!service.start());
        QVERIFY(!service.isRunning());
        QCOMPARE(lines, QStringList{QStringLiteral("❌ No multitouch devices found")});

        const QString input = test::systemRoot() + QStringLiteral("/dev/input");
        QVERIFY(QDir().mkpath(input));
        // A regular file named like an event node is still no device.
        QFile notADevice(input + QStringLiteral("/event0"));
        QVERIFY(notADevice.open(QIODevice::WriteOnly));
        notADevice.write("not an input device");
        notADevice.close();
        lines.clear();
        QVERIFY(!service.start());
        QCOMPARE(lines, QStringList{QStringLiteral("❌ No multitouch devices found")});
        QVERIFY(service.devices().isEmpty());
        QVERIFY(QFile::remove(notADevice.fileName()));
    }

    void aVirtualTouchpadDeliversFrames()
    {
        // The test is skipped when the system gives no uinput access.
        const int uinput = ::open("/dev/uinput", O_RDWR | O_CLOEXEC);
        if (uinput < 0)
            QSKIP(qPrintable(QStringLiteral("cannot create a virtual touchpad: /dev/uinput: ") +
                             systemErrorText(errno)));

        libevdev* device = libevdev_new();
        libevdev_set_name(device, "Quillspan test touchpad");
        libevdev_enable_property(device, INPUT_PROP_POINTER);
        libevdev_enable_property(device, INPUT_PROP_BUTTONPAD);
        libevdev_enable_event_code(device, EV_KEY, BTN_LEFT, nullptr);
        libevdev_enable_event_code(device, EV_KEY, BTN_TOUCH, nullptr);
        libevdev_enable_event_code(device, EV_KEY, BTN_TOOL_FINGER, nullptr);
        libevdev_enable_event_code(device, EV_KEY, BTN_TOOL_DOUBLETAP, nullptr);
        // input_absinfo is value, minimum, maximum, fuzz, flat and resolution: five slots, x
        // 0..1000 and y 0..500, both at resolution 10.
        const input_absinfo slotInfo{0, 0, 4, 0, 0, 0};
        const input_absinfo xInfo{0, 0, 1000, 0, 0, 10};
        const input_absinfo yInfo{0, 0, 500, 0, 0, 10};
        const input_absinfo idInfo{0, 0, 65535, 0, 0, 0};
        libevdev_enable_event_code(device, EV_ABS, ABS_X, &xInfo);
        libevdev_enable_event_code(device, EV_ABS, ABS_Y, &yInfo);
        libevdev_enable_event_code(device, EV_ABS, ABS_MT_SLOT, &slotInfo);
        libevdev_enable_event_code(device, EV_ABS, ABS_MT_POSITION_X, &xInfo);
        libevdev_enable_event_code(device, EV_ABS, ABS_MT_POSITION_Y, &yInfo);
        libevdev_enable_event_code(device, EV_ABS, ABS_MT_TRACKING_ID, &idInfo);
        libevdev_uinput* pad = nullptr;
        const int rc = libevdev_uinput_create_from_device(device, uinput, &pad);
        libevdev_free(device);
        if (rc < 0) {
            ::close(uinput);
            QSKIP(qPrintable(QStringLiteral("cannot create a virtual touchpad: ") +
                             systemErrorText(-rc)));
        }

        // The service looks under the system root; give it the real input devices.
        QVERIFY(QDir().mkpath(test::systemRoot() + QStringLiteral("/dev")));
        // The link points the service's system root at the real /dev/input, where the virtual pad
        // appears.
        QFile::link(QStringLiteral("/dev/input"), test::systemRoot() + QStringLiteral("/dev/input"));
        QMutex mutex;
        std::vector<std::vector<MTTouch>> frames;
        MultitouchService service(nullptr);
        // Frames are pushed from the service's side while the test polls them, so access is
        // guarded by the mutex.
        service.onTouchUpdate = [&](const std::vector<MTTouch>& touches, double, qint32) {
            QMutexLocker lock(&mutex);
            frames.push_back(touches);
        };
        // QTRY_VERIFY retries until its timeout, because the new device node may not be listed at
        // once.
        QTRY_VERIFY(service.start() && service.devices().contains(QString::fromUtf8(
                                           libevdev_uinput_get_devnode(pad))));
        const auto write = [&](unsigned type, unsigned code, int value) {
            libevdev_uinput_write_event(pad, type, code, value);
        };
        write(EV_ABS, ABS_MT_SLOT, 0);
        write(EV_ABS, ABS_MT_TRACKING_ID, 1);
        write(EV_ABS, ABS_MT_POSITION_X, 100);
        write(EV_ABS, ABS_MT_POSITION_Y, 250);
        write(EV_ABS, ABS_MT_SLOT, 1);
        write(EV_ABS, ABS_MT_TRACKING_ID, 2);
        write(EV_ABS, ABS_MT_POSITION_X, 900);
        write(EV_ABS, ABS_MT_POSITION_Y, 250);
        write(EV_SYN, SYN_REPORT, 0);
        // Slot 1 is still current here, so its contact lifts first.
        write(EV_ABS, ABS_MT_TRACKING_ID, -1);
        write(EV_ABS, ABS_MT_SLOT, 0);
        write(EV_ABS, ABS_MT_TRACKING_ID, -1);
        write(EV_SYN, SYN_REPORT, 0);
        // Two frames are expected: both contacts down, then the empty frame after both lift.
        QTRY_COMPARE(([&] { QMutexLocker lock(&mutex); return frames.size(); })(), size_t(2));
        service.stop();
        QCOMPARE(frames[0].size(), size_t(2));
        // 900 of 0..1000 gives 0.9, and 250 of 0..500 gives 0.5.
        QCOMPARE(frames[0][1].normalizedX, 0.9f);
        QCOMPARE(frames[0][0].normalizedY, 0.5f);
        QVERIFY(frames[1].empty());
        libevdev_uinput_destroy(pad);
        ::close(uinput);
    }
};

QUILLSPAN_TEST_MAIN(TestMultitouchService)
#include "tst_MultitouchService.moc"
