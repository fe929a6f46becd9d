#pragma once

// Wallpaper sources for tests: one that always gives the same picture, and one whose captures wait until the
// test hands each one its picture, so that the order of requests and results is the test's to choose.

#include "platform/ui/WallpaperSource.h"

#include <condition_variable>
#include <deque>
#include <mutex>

namespace quill::test {

class FixedWallpaperSource final : public WallpaperSource {
public:
    explicit FixedWallpaperSource(QImage picture) : m_picture(std::move(picture)) {}
    QImage capture(const WallpaperDisplay&) override { return m_picture; }

private:
    QImage m_picture;
};

class GatedWallpaperSource final : public WallpaperSource {
public:
    ~GatedWallpaperSource() override { close(); }

    // Blocks until `release` hands it a picture (or `close` was called).
    QImage capture(const WallpaperDisplay& display) override;
    // The picture for the oldest waiting capture, or for the next one to come.
    void release(const QImage& picture);
    // Lets every waiting and future capture return no picture at once. Call before the test ends.
    void close();

    // Waits (up to `timeoutMs`) until `count` captures have begun; the displays they were asked for.
    bool waitForRequests(int count, int timeoutMs = 5000);
    QList<WallpaperDisplay> requests() const;

    void setExcludedWindows(const QList<quint32>& windows) override;
    QList<quint32> excludedWindows() const;

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<QImage> m_pictures;
    QList<WallpaperDisplay> m_requests;
    QList<quint32> m_excluded;
    bool m_closed = false;
};

} // namespace quill::test
