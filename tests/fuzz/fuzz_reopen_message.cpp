// The reopen socket's reader: the input is what a client sends, cut into the pieces the socket delivers (each
// piece's length taken from the input), read as the server reads them. Only the exact message may open the
// launcher, and the reader must come to a decision by the time the message's length is exceeded.

#include "FuzzTarget.h"

#include "app/ReopenChannel.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using quill::ReopenChannel;
    quill::fuzz::ByteReader reader(data, size);
    QByteArray received;
    while (!reader.atEnd()) {
        received += reader.bytes(reader.take<uint8_t>() % 8);
        const ReopenChannel::Received made = ReopenChannel::readMessage(received);
        if ((made == ReopenChannel::Received::message) != (received == ReopenChannel::kMessage))
            std::abort();
        if (made == ReopenChannel::Received::partial && received.size() >= ReopenChannel::kMessage.size())
            std::abort();
        if (made != ReopenChannel::Received::partial)
            break;
    }
    return 0;
}
