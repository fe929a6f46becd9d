#pragma once

// The process's limit of open files. The usual soft limit of 1,024 is a relic of select(), which this program does
// not use, while it holds many files at once (icon files, watches, connections), so it raises the soft limit to
// the hard one at start. Programs it starts get the soft limit it was started with: some still use select(), which
// breaks on descriptors past 1,023.

namespace quill {

// Raises the soft limit of open files to the hard limit, keeping the one the process was started with.
void raiseOpenFileLimit();
// Puts back the soft limit the process was started with; for a child between fork and exec (async-signal-safe).
void restoreOpenFileLimitForExec() noexcept;

} // namespace quill
