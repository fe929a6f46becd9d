/*
 * Implements the gated source's blocking. One mutex guards the request log, the queued pictures,
 * the excluded windows and the closed flag, and one condition variable wakes waiters on each
 * change. A capture logs its display and wakes waitForRequests, then waits for a released picture
 * or for close; release and close wake it.
 */
#include "FakeWallpaperSource.h"

#include <chrono>

namespace quill::test {

QImage GatedWallpaperSource::capture(const WallpaperDisplay& display)
{
    std::unique_lock lock(m_mutex);
    m_requests << display;
    m_changed.notify_all();
    // Pictures come before closing: after close, pictures already released are still handed out
    // first, and only an empty queue gives a null image.
    m_changed.wait(lock, [this] { return m_closed || !m_pictures.empty(); });
    if (m_pictures.empty())
        return {};
    QImage picture = std::move(m_pictures.front());
    m_pictures.pop_front();
    return picture;
}

void GatedWallpaperSource::release(const QImage& picture)
{
    std::lock_guard lock(m_mutex);
    m_pictures.push_back(picture);
    m_changed.notify_all();
}

void GatedWallpaperSource::close()
{
    std::lock_guard lock(m_mutex);
    m_closed = true;
    m_changed.notify_all();
}

bool GatedWallpaperSource::waitForRequests(int count, int timeoutMs)
{
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                              [&] { return m_requests.size() >= count; });
}

QList<WallpaperDisplay> GatedWallpaperSource::requests() const
{
    std::lock_guard lock(m_mutex);
    return m_requests;
}

void GatedWallpaperSource::setExcludedWindows(const QList<quint32>& windows)
{
    std::lock_guard lock(m_mutex);
    m_excluded = windows;
}

QList<quint32> GatedWallpaperSource::excludedWindows() const
{
    std::lock_guard lock(m_mutex);
    return m_excluded;
}

} // namespace quill::test
