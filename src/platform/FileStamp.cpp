/*
 * Fills a FileStamp from stat and compares stamps field by field, including the nanoseconds of
 * both times. When stat fails, the stamp keeps its defaults, and its zero mode reads as "no file".
 */
#include "platform/FileStamp.h"

#include "platform/NativePath.h"

namespace quill {

namespace {

bool same(const struct timespec& a, const struct timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

} // namespace

FileStamp FileStamp::of(const QByteArray& path)
{
    FileStamp stamp;
    struct stat info {};
    if (::stat(path.constData(), &info) != 0)
        return stamp;
    stamp.device = quint64(info.st_dev);
    stamp.inode = quint64(info.st_ino);
    stamp.modified = info.st_mtim;
    stamp.changed = info.st_ctim;
    stamp.size = qint64(info.st_size);
    stamp.mode = quint32(info.st_mode);
    return stamp;
}

FileStamp FileStamp::ofPath(const QString& path)
{
    const auto native = NativePath::systemPath(path);
    // A path with no native form gives the empty stamp, the same as a missing file.
    return native ? of(*native) : FileStamp();
}

struct timespec FileStamp::currentTime()
{
    struct timespec now {};
    // The wall clock is used because file times are wall-clock times.
    clock_gettime(CLOCK_REALTIME, &now);
    return now;
}

bool FileStamp::isSettled(const struct timespec& now) const
{
    constexpr time_t timestampGranularity = 2;
    // Whole seconds, rounded towards "not settled".
    const time_t settledBefore = now.tv_sec - timestampGranularity - 1;
    return modified.tv_sec < settledBefore && changed.tv_sec < settledBefore;
}

bool FileStamp::operator==(const FileStamp& other) const
{
    return device == other.device && inode == other.inode && same(modified, other.modified) &&
           same(changed, other.changed) && size == other.size && mode == other.mode;
}

} // namespace quill
