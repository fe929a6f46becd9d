/*
 * A read-only QBuffer whose reads return -1 once globalQueuesEnding is set, so its reader fails at
 * the next read.
 */
#include "platform/BytesUntilStopped.h"

#include "platform/Dispatch.h"

namespace quill {

BytesUntilStopped::BytesUntilStopped(const QByteArray& bytes)
{
    setData(bytes);
    open(QIODevice::ReadOnly);
}

qint64 BytesUntilStopped::readData(char* data, qint64 maxSize)
{
    return globalQueuesEnding() ? -1 : QBuffer::readData(data, maxSize);
}

} // namespace quill
