#pragma once

// The program: the command-line options first (they end it before any application object exists), then one
// application per user: a second start hands "reopen" to the first and ends with status 0, before it makes an
// application object or opens the display (when the first holds the user's lock but does not answer within a few
// seconds, the second ends with a message and status 1: it never runs beside the first); a first start runs on an
// X display with at least one screen (else a clear message and status 1) until quitting or SIGTERM, which both
// save the layout.

#include "app/UsageTracking.h"

#include <memory>

namespace quill {

// `tracking` null: the standard one.
int quillspanMain(int argc, char** argv, std::unique_ptr<UsageTracking> tracking = nullptr);

} // namespace quill
