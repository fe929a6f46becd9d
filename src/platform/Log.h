#pragma once

// Output conventions: debug lines go to standard output as plain text; a few failures go to the system log.

#include <QString>

namespace quill {

void debugLine(const QString& line);

enum class SystemLogPriority { Error, Warning, Notice };
void systemLog(SystemLogPriority priority, const QString& line);

} // namespace quill
