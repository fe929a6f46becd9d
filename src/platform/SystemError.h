#pragma once

// What the system says about an error number, for the messages that tell why a system call failed. Any thread:
// the file writer and the workers call it too.

#include <QString>

namespace quill {

// The system's text for `error` (an errno value), in the user's locale.
QString systemErrorText(int error);

} // namespace quill
