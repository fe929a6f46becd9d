/*
 * Writes text lines to standard output, to standard error after the program's name, or to the
 * system log, opened once under that name.
 */
#include "platform/Log.h"

#include <cstdio>
#include <mutex>
#include <syslog.h>

namespace quill {

void debugLine(const QString& line)
{
    static std::mutex mutex;
    const QByteArray bytes = line.toUtf8();
    // One lock spans text, newline and flush, so lines from different threads never interleave.
    std::lock_guard lock(mutex);
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void errorLine(const QString& line)
{
    std::fprintf(stderr, "Quillspan: %s\n", line.toLocal8Bit().constData());
}

void systemLog(SystemLogPriority priority, const QString& line)
{
    static std::once_flag opened;
    std::call_once(opened, [] { openlog("Quillspan", LOG_PID, LOG_USER); });
    const int level = priority == SystemLogPriority::Error     ? LOG_ERR
                      : priority == SystemLogPriority::Warning ? LOG_WARNING
                                                               : LOG_NOTICE;
    // Passing the line through "%s" keeps any '%' in it from being read as a format.
    syslog(level, "%s", line.toUtf8().constData());
}

} // namespace quill
