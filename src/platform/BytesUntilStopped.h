#pragma once

// Bytes as a decoder or parser reads them through a device, which end (as a damaged file does) once the program's end
// has begun (globalQueuesEnding): a picture being decoded or a document being parsed on a worker when the program ends
// is abandoned at its reader's next read, however long the rest would take, so quitting never waits for it. Only for
// readers whose caller takes a failed read as "unknown for now" (the scan, the icons), never for what the user keeps.

#include <QBuffer>
#include <QByteArray>

namespace quill {

class BytesUntilStopped final : public QBuffer {
public:
    BytesUntilStopped() = default;
    // Opened for reading.
    explicit BytesUntilStopped(const QByteArray& bytes);

protected:
    qint64 readData(char* data, qint64 maxSize) override;
};

} // namespace quill
