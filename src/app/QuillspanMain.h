#pragma once

// The program: the command-line options first (they end it before any application object exists), then the
// application: one per user (a second start hands "reopen" to the first and ends), on an X display with at least
// one screen (else a clear message and status 1), ended by quitting or by SIGTERM, which both save the layout.

#include "app/UsageTracking.h"

#include <memory>

namespace quill {

// `tracking` null: the standard one.
int quillspanMain(int argc, char** argv, std::unique_ptr<UsageTracking> tracking = nullptr);

} // namespace quill
