// Touchpad frames: a device (slot count and axis ranges) and a stream of evdev events taken from the input, put
// together into contact frames as the reader thread does (lost events and resyncs included), and each frame handed
// to the swipe tracker and the pinch recogniser, and through the binary contact records and their dump.

#include "FuzzTarget.h"

#include "app/PinchRecognizer.h"
#include "platform/MultitouchService.h"
#include "platform/SwipeDetector.h"

#include <linux/input.h>

#include <algorithm>
#include <iterator>

namespace {

quill::TouchAxis takeAxis(quill::fuzz::ByteReader& reader)
{
    quill::TouchAxis axis;
    axis.minimum = reader.take<qint32>();
    axis.maximum = reader.take<qint32>();
    axis.resolution = reader.take<qint32>();
    return axis;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using quill::TouchFrameAssembler;
    quill::fuzz::ByteReader reader(data, size);
    const int slotCount = reader.take<uint8_t>() % 17;
    const quill::TouchAxis x = takeAxis(reader);
    const quill::TouchAxis y = takeAxis(reader);
    TouchFrameAssembler assembler(slotCount, x, y);
    quill::SwipeTracker swipes;
    quill::PinchRecognizer pinches;
    double time = 0;
    int dumps = 0;
    while (!reader.atEnd()) {
        const auto kind = reader.take<uint8_t>();
        const auto value = reader.take<qint32>();
        time += (kind >> 3) * 0.001; // frames a few milliseconds apart, at times the same instant
        bool frame = false;
        switch (kind & 7) {
        case 0: frame = assembler.feed(EV_SYN, SYN_REPORT, 0, time); break;
        case 1: frame = assembler.feed(EV_SYN, SYN_DROPPED, 0, time); break;
        case 2: frame = assembler.feed(EV_ABS, ABS_MT_SLOT, value, time); break;
        case 3: frame = assembler.feed(EV_ABS, ABS_MT_TRACKING_ID, value, time); break;
        case 4: frame = assembler.feed(EV_ABS, ABS_MT_POSITION_X, value, time); break;
        case 5: frame = assembler.feed(EV_ABS, ABS_MT_POSITION_Y, value, time); break;
        case 6: frame = assembler.feed(quint16(value), quint16(value >> 16), reader.take<qint32>(), time); break;
        default: { // the device's state read again after lost events
            std::vector<TouchFrameAssembler::Slot> states(size_t(std::clamp(value & 0xff, 0, 20)));
            for (auto& slot : states)
                slot = {reader.take<qint32>(), reader.take<qint32>(), reader.take<qint32>()};
            frame = assembler.resync(states, reader.take<qint32>(), time);
            break;
        }
        }
        if (!frame)
            continue;
        const std::vector<quill::MTTouch>& touches = assembler.touches();
        quill::touchCentroid(touches);
        const QByteArray records = quill::encodeContactRecords(touches);
        quill::decodeContactRecords(records, int(touches.size()));
        if (++dumps <= 3) // the service dumps its first few frames only
            quill::contactRecordDump(records, int(touches.size()), assembler.frameNumber(), dumps);
        std::vector<quill::MTTouch> touching;
        std::copy_if(touches.begin(), touches.end(), std::back_inserter(touching),
                     [](const quill::MTTouch& t) { return t.isTouching(); });
        swipes.process(touching, assembler.timestamp(), assembler.frameNumber());
        pinches.processFrame(touching, assembler.timestamp());
    }
    swipes.stop();
    return 0;
}
