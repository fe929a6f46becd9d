#include "platform/SystemError.h"

#include <cstring>

namespace quill {

QString systemErrorText(int error)
{
    // The GNU strerror_r: it returns the text, in the buffer or a static one; std::strerror's buffer is shared
    // between threads.
    char buffer[256];
    return QString::fromLocal8Bit(strerror_r(error, buffer, sizeof buffer));
}

} // namespace quill
