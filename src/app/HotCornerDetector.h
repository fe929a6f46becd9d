#pragma once

// Toggles the launcher when the pointer is pushed into a selected screen corner. Only exposed corners count: a
// corner where another screen continues the desktop is no corner. The detector fires once on entering a corner
// and is armed again when the pointer leaves every corner zone.
//
// Coordinates are the X server's root-window pixels (native pixels) throughout: the pointer comes from the
// server, and each screen's rectangle is its native one. The 10-point zone and the probes are scaled by the
// screen's device pixel ratio, so a corner is as large on a scaled screen as on a plain one.
//
// The geometry (`exposedTriggerCorners`, `hitTriggerCorner`) and the edge trigger (`handlePointer`) are
// synchronous and fed plain values; the detector around them follows the pointer whatever device moves it: the
// display's raw motion (relative devices, also under another client's grab), the motion that reaches the root
// window (absolute and injected motion over the desktop) and the motion over this program's own windows. It is
// woken only when the pointer moves. It polls the accessibility trust once a second and rebuilds its corners when
// the screens change.

#include "model/HotCornerOptions.h"
#include "platform/Dispatch.h"
#include "platform/ui/X11RawInput.h"

#include <QObject>
#include <QPointF>
#include <QRectF>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace quill {


enum class Corner { topLeft, topRight, bottomLeft, bottomRight };
HotCornerOptions optionFor(Corner corner);

// One screen: an identifier, its rectangle in native pixels and its native pixels per point.
struct HotCornerDisplay {
    quint32 displayID = 0;
    QRectF bounds;
    double scale = 1;
};

struct TriggerCorner {
    quint32 displayID = 0;
    QRectF displayBounds;
    Corner corner = Corner::topLeft;
    double zoneSize = 10; // the trigger zone in native pixels

    // The same corner of the same screen, wherever the screen now lies.
    bool operator==(const TriggerCorner& other) const
    {
        return displayID == other.displayID && corner == other.corner;
    }
};

// The selected corners of every screen that no other screen continues, screens in order, corners in the order
// top-left, top-right, bottom-left, bottom-right. Screens without area are left out.
std::vector<TriggerCorner> exposedTriggerCorners(const std::vector<HotCornerDisplay>& displays,
                                                 HotCornerOptions selected, double zoneSize);
// The first trigger corner whose zone holds the point. The point must lie on that corner's own screen.
std::optional<TriggerCorner> hitTriggerCorner(const std::vector<TriggerCorner>& corners, QPointF point);

class HotCornerDetector : public QObject {
    Q_OBJECT

public:
    static constexpr double triggerZoneSize = 10;
    using DisplayList = std::function<std::vector<HotCornerDisplay>()>;

    // The screens come from `displays`; by default Qt's screens with their native rectangles.
    explicit HotCornerDetector(DisplayList displays = {}, QObject* parent = nullptr);
    ~HotCornerDetector() override;

    HotCornerOptions selectedCorners;
    std::optional<TriggerCorner> activeCorner;
    // Called on the main queue with the corner's bit when a corner is entered.
    std::function<void(HotCornerOptions)> onHotCorner;

    // Rebuilds the trigger corners from the screens; also runs on every screen change once listening began.
    void refreshDisplayBounds();
    // Starts the trust poll and listens to pointer motion when trusted and a corner is selected.
    void start(bool prompt);
    // Stops listening and polling and forgets the corners; screen changes are still followed.
    void stop();

    const std::vector<TriggerCorner>& triggerCorners() const { return m_triggerCorners; }
    bool isListening() const { return m_listening; }
    bool isPolling() const { return m_permissionMonitor != nullptr; }

    // One pointer position (native pixels) after motion: fires on entering a corner, re-arms outside all.
    void handlePointer(QPointF point);
    // Where the pointer is, asked after each batch of motion; by default the server's answer. For tests.
    void setPointerSource(std::function<std::optional<QPointF>()> source);
    // Handles the motion the server has sent so far (for tests that move the pointer through the server).
    void syncInput();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void installMouseEventTap(bool prompt);
    void removeMouseEventTap();
    void checkAccessibilityPermission();
    void handleMotion(const std::vector<X11RawInput::Event>& batch);
    void observeScreenChanges();

    DisplayList m_displays;
    std::function<std::optional<QPointF>()> m_pointerSource;
    std::vector<TriggerCorner> m_triggerCorners;
    std::unique_ptr<X11RawInput> m_input;
    bool m_listening = false;
    bool m_ownMotionQueued = false;
    bool m_tapFailureLogged = false;
    TimerPtr m_permissionMonitor;
    bool m_isObservingScreenChanges = false;
};

} // namespace quill
