#pragma once

// Output conventions: debug lines go to standard output as plain text; what the user must read when no window can
// say it goes to standard error, after the program's name; a few failures go to the system log.

#include <QString>

namespace quill {

void debugLine(const QString& line);
// "Quillspan: <line>" on standard error.
void errorLine(const QString& line);

enum class SystemLogPriority { Error, Warning, Notice };
void systemLog(SystemLogPriority priority, const QString& line);

} // namespace quill
