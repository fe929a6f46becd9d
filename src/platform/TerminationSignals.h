#pragma once

// SIGTERM, SIGINT and SIGHUP end the program through its event loop (QCoreApplication::exit), so that everything
// hooked to the application's end runs, as it does for a quit from inside: a signal handler itself may only write to
// a pipe, which the main thread reads. Main thread, once, after the application object exists.

namespace quill {

void quitOnTerminationSignals();

} // namespace quill
