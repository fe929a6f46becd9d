/*
 * Checks that the display link created once installScreenDisplayLinks has run is not a
 * ManualDisplayLink, and that it reports a frame duration of one over the primary screen's refresh
 * rate.
 */
#include "TestMain.h"

#include "platform/DisplayLink.h"
#include "platform/ui/ScreenDisplayLinks.h"

#include <QScreen>
#include <QSemaphore>

#include <atomic>

using namespace quill;

class TestScreenDisplayLinks : public QObject {
    Q_OBJECT

private slots:
    void linksTickAtThePrimaryScreensRefreshRate()
    {
        installScreenDisplayLinks();
        auto link = DisplayLink::createWithActiveDisplays();
        DisplayLink::installFactory(nullptr);
        QVERIFY(dynamic_cast<ManualDisplayLink*>(link.get()) == nullptr);
        QSemaphore frames;
        std::atomic<double> duration{0};
        link->setOutputCallback([&](const DisplayLinkOutputTime& time) {
            duration = time.frameDuration();
            frames.release();
        });
        QVERIFY(link->start());
        // Waits for two callbacks; duration holds the value from the latest one, kept atomic
        // because the callback may run on another thread.
        frames.acquire(2);
        link->stop();
        const double rate = QGuiApplication::primaryScreen()->refreshRate();
        QVERIFY(std::abs(duration.load() - 1.0 / rate) < 1e-6);
    }
};

QUILLSPAN_TEST_MAIN(TestScreenDisplayLinks)
#include "tst_ScreenDisplayLinks.moc"
