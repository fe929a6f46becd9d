#pragma once

// Which other application was last in front, so that closing the launcher can give it the focus back; and the
// screen under the pointer, where the launcher opens. Activations of this program itself never replace the
// remembered application. Main thread only.

#include "platform/ui/RunningApplications.h"

#include <QList>
#include <QPointF>
#include <QRectF>

#include <optional>

class QScreen;

namespace quill {

class ActiveApplicationMonitor : public QObject {
    Q_OBJECT

public:
    // Made on first use over the shared running applications.
    static ActiveApplicationMonitor& shared();

    // Starts following `applications`; `ownBundleIdentifier` is this program's.
    ActiveApplicationMonitor(RunningApplications& applications, QString ownBundleIdentifier,
                             QObject* parent = nullptr);

    // The last application other than this one that came to the front; at creation, the one in front then (which
    // may be this one).
    const std::optional<RunningApplication>& currentApplication() const { return m_currentApplication; }
    // The last application that came to the front, this one included.
    const std::optional<RunningApplication>& activeApplication() const { return m_activeApplication; }
    // What `activeApplication` was before its last change to an application of another identifier.
    const std::optional<RunningApplication>& previousApp() const { return m_previousApp; }

    void handleDidActivate(const RunningApplication& application);

private:
    std::optional<RunningApplication> m_previousApp;
    std::optional<RunningApplication> m_currentApplication;
    std::optional<RunningApplication> m_activeApplication;
    const QString m_currentBundleIdentifier;
};

// The index of the first frame that holds the point, each frame taken as half-open (its left and top edges in,
// its right and bottom edges out); else `mainIndex` when it is a valid index; else 0 when there are frames; else
// none.
std::optional<int> screenIndexWithPoint(const QPointF& point, const QList<QRectF>& frames, int mainIndex);
// The screen under the mouse pointer, else the primary screen, else the first one; none without screens.
QScreen* screenWithMouse();

} // namespace quill
