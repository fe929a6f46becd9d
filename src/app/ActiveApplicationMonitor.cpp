/*
 * Tracks which application is in front and picks the screen under the pointer. The constructor
 * seeds the remembered applications from whatever is in front, then each didActivateApplication
 * signal passes through handleDidActivate. screenWithMouse collects the screens' geometries and
 * leaves the choice of screen to screenIndexWithPoint.
 */
#include "app/ActiveApplicationMonitor.h"

#include "platform/Bundle.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

namespace quill {

namespace {

QString identifierOf(const std::optional<RunningApplication>& application)
{
    return application ? application->bundleIdentifier : QString();
}

} // namespace

ActiveApplicationMonitor& ActiveApplicationMonitor::shared()
{
    // Made on the first call and parented to the application object, so it lives as long as the
    // application does.
    static auto* monitor = new ActiveApplicationMonitor(RunningApplications::shared(),
                                                        Bundle::main().bundleIdentifier(), qApp);
    return *monitor;
}

ActiveApplicationMonitor::ActiveApplicationMonitor(RunningApplications& applications, QString ownBundleIdentifier,
                                                   QObject* parent)
    : QObject(parent), m_currentBundleIdentifier(std::move(ownBundleIdentifier))
{
    connect(&applications, &RunningApplications::didActivateApplication, this,
            &ActiveApplicationMonitor::handleDidActivate);
    const auto active = applications.activeApplication();
    // When this program is in front at creation, the active slot stays empty while the current
    // slot still records it.
    if (active && active->bundleIdentifier != m_currentBundleIdentifier)
        m_activeApplication = active;
    m_currentApplication = active;
}

void ActiveApplicationMonitor::handleDidActivate(const RunningApplication& application)
{
    // An absent identifier is an empty one: two absent ones are the same, an absent and a present one differ.
    if (identifierOf(m_activeApplication) != application.bundleIdentifier)
        m_previousApp = m_activeApplication;
    // Updated on every activation, even a repeat of the same identifier.
    m_activeApplication = application;
    if (application.bundleIdentifier != m_currentBundleIdentifier)
        m_currentApplication = application;
}

std::optional<int> screenIndexWithPoint(const QPointF& point, const QList<QRectF>& frames, int mainIndex)
{
    for (int i = 0; i < frames.size(); ++i) {
        const QRectF& frame = frames.at(i);
        // Half-open edges: with frames spanning x 0–1920 and 1920–3840, a point at x=1920 falls in
        // the second frame only.
        if (point.x() >= frame.left() && point.x() < frame.left() + frame.width() && point.y() >= frame.top() &&
            point.y() < frame.top() + frame.height())
            return i;
    }
    if (mainIndex >= 0 && mainIndex < frames.size())
        return mainIndex;
    if (!frames.isEmpty())
        return 0;
    return std::nullopt;
}

QScreen* screenWithMouse()
{
    const QList<QScreen*> screens = QGuiApplication::screens();
    QList<QRectF> frames;
    for (const QScreen* screen : screens)
        frames << QRectF(screen->geometry());
    // indexOf returns -1 when the primary screen is missing from the list, and
    // screenIndexWithPoint then falls back to index 0.
    const auto index = screenIndexWithPoint(QCursor::pos(), frames, int(screens.indexOf(QGuiApplication::primaryScreen())));
    return index ? screens.at(*index) : nullptr;
}

} // namespace quill
