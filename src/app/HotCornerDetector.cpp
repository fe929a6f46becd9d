/*
 * Finds the screen corners that no other screen continues and fires once when the pointer enters
 * one. `exposedTriggerCorners` turns the screens into trigger zones, which the detector keeps in
 * `m_triggerCorners` and rebuilds on install and on screen changes. `handleMotion` turns raw X11
 * motion, or mouse moves over this program's windows, into a position for `handlePointer`. A
 * once-a-second trust poll installs the listener when trust appears and removes it when trust
 * goes. `activeCorner` holds the corner last entered.
 */
#include "app/HotCornerDetector.h"

#include "platform/AccessibilityTrust.h"
#include "platform/Log.h"

#include <QGuiApplication>
#include <QMetaObject>
#include <QPointer>
#include <QScreen>

#include <algorithm>

namespace quill {

namespace {

// Half-open, as a display's pixels are: the far edges belong to the neighbour.
bool holds(const QRectF& r, QPointF p)
{
    // For example, a 1920-wide screen at x 0 holds x 1919.9 but not 1920, which belongs to a
    // screen placed at x 1920, so a probe past an edge never counts for both screens.
    return p.x() >= r.left() && p.x() < r.left() + r.width() && p.y() >= r.top() && p.y() < r.top() + r.height();
}

constexpr Corner allCorners[] = {Corner::topLeft, Corner::topRight, Corner::bottomLeft, Corner::bottomRight};

// Probes one `step` outside the screen: `beside` past the vertical edge, `zone` along from the
// corner, and `beyond` past the horizontal edge, `zone` in from it. The screen's own rectangle
// never holds a probe. Example: the top-left corner of a screen at (0,0) with zone 10 and step 1
// probes (-1,10) and (10,-1). A screen to the left spanning y 0..1080 holds (-1,10), so that
// corner is not exposed.
bool isExposedCorner(Corner corner, const std::vector<QRectF>& desktop, const QRectF& b, double zone, double step)
{
    const double minX = b.left();
    const double maxX = b.left() + b.width();
    const double minY = b.top();
    const double maxY = b.top() + b.height();
    QPointF beside;
    QPointF beyond;
    switch (corner) {
    case Corner::topLeft:
        beside = {minX - step, minY + zone};
        beyond = {minX + zone, minY - step};
        break;
    case Corner::topRight:
        beside = {maxX + step, minY + zone};
        beyond = {maxX - zone, minY - step};
        break;
    case Corner::bottomLeft:
        beside = {minX - step, maxY - zone};
        beyond = {minX + zone, maxY + step};
        break;
    case Corner::bottomRight:
        beside = {maxX + step, maxY - zone};
        beyond = {maxX - zone, maxY + step};
        break;
    }
    for (const QRectF& other : desktop) {
        if (holds(other, beside) || holds(other, beyond))
            return false;
    }
    return true;
}

// The origin is kept as Qt gives it and only the size is multiplied by the ratio, so a 1280x720
// geometry at ratio 2 becomes 2560x1440. The identifier is a hash of the screen's name.
std::vector<HotCornerDisplay> qtScreens()
{
    std::vector<HotCornerDisplay> displays;
    for (QScreen* screen : QGuiApplication::screens()) {
        // Qt keeps a screen's origin in native pixels and scales only its size.
        const QRect g = screen->geometry();
        const double ratio = screen->devicePixelRatio();
        displays.push_back({quint32(qHash(screen->name())),
                            QRectF(g.topLeft(), QSizeF(g.size()) * ratio), ratio});
    }
    return displays;
}

} // namespace

HotCornerOptions optionFor(Corner corner)
{
    switch (corner) {
    case Corner::topLeft: return HotCornerOptions::topLeft;
    case Corner::topRight: return HotCornerOptions::topRight;
    case Corner::bottomLeft: return HotCornerOptions::bottomLeft;
    case Corner::bottomRight: return HotCornerOptions::bottomRight;
    }
    return {};
}

// Screens with an invalid or empty rectangle are dropped both as candidates and as neighbours, so
// they never hide another screen's corner. Zone and probe step scale by the ratio, and a
// non-positive ratio counts as 1. For example, zone 10 at ratio 2 gives a 20-pixel zone probed 2
// pixels outside.
std::vector<TriggerCorner> exposedTriggerCorners(const std::vector<HotCornerDisplay>& displays,
                                                 HotCornerOptions selected, double zoneSize)
{
    std::vector<HotCornerDisplay> kept;
    std::vector<QRectF> desktop;
    for (const HotCornerDisplay& display : displays) {
        if (display.bounds.isValid() && !display.bounds.isEmpty()) {
            kept.push_back(display);
            desktop.push_back(display.bounds);
        }
    }
    std::vector<TriggerCorner> corners;
    for (const HotCornerDisplay& display : kept) {
        const double scale = display.scale > 0 ? display.scale : 1;
        for (const Corner corner : allCorners) {
            if (selected.contains(optionFor(corner)) &&
                isExposedCorner(corner, desktop, display.bounds, zoneSize * scale, scale))
                corners.push_back({display.displayID, display.bounds, corner, zoneSize * scale});
        }
    }
    return corners;
}

// The point must lie in the screen's half-open rectangle, but the zone edges themselves are
// inclusive. With zone 10 on a screen at (0,0), (10,10) hits the top-left corner while (10.5,3)
// does not.
std::optional<TriggerCorner> hitTriggerCorner(const std::vector<TriggerCorner>& corners, QPointF p)
{
    for (const TriggerCorner& c : corners) {
        const QRectF& b = c.displayBounds;
        if (!holds(b, p))
            continue;
        const bool left = p.x() <= b.left() + c.zoneSize;
        const bool right = p.x() >= b.left() + b.width() - c.zoneSize;
        const bool top = p.y() <= b.top() + c.zoneSize;
        const bool bottom = p.y() >= b.top() + b.height() - c.zoneSize;
        const bool hit = (c.corner == Corner::topLeft && left && top) || (c.corner == Corner::topRight && right && top) ||
                         (c.corner == Corner::bottomLeft && left && bottom) ||
                         (c.corner == Corner::bottomRight && right && bottom);
        if (hit)
            return c;
    }
    return std::nullopt;
}

HotCornerDetector::HotCornerDetector(DisplayList displays, QObject* parent)
    : QObject(parent), m_displays(displays ? std::move(displays) : DisplayList(qtScreens))
{
}

HotCornerDetector::~HotCornerDetector()
{
    stop();
}

void HotCornerDetector::refreshDisplayBounds()
{
    // `activeCorner` is left as it is; it compares by identifier and corner only, so a corner
    // still under the pointer after a rebuild does not fire again.
    m_triggerCorners = exposedTriggerCorners(m_displays(), selectedCorners, triggerZoneSize);
}

// The poll is created once and runs while not listening, so a refused listener is retried each
// second; `prompt` reaches only this first trust check.
void HotCornerDetector::start(bool prompt)
{
    if (!m_permissionMonitor) {
        m_permissionMonitor = Timer::scheduled(1.0, true, [self = QPointer(this)](Timer&) {
            if (self)
                self->checkAccessibilityPermission();
        });
    }
    installMouseEventTap(prompt);
}

void HotCornerDetector::stop()
{
    removeMouseEventTap();
    if (m_permissionMonitor)
        m_permissionMonitor->invalidate();
    m_permissionMonitor.reset();
    activeCorner.reset();
    m_triggerCorners.clear();
}

// The corners are rebuilt before the listener exists, so the first motion already sees them. A
// listener that reports itself unavailable is discarded, so the next try builds a fresh one.
void HotCornerDetector::installMouseEventTap(bool prompt)
{
    if (m_listening || selectedCorners.isEmpty())
        return;
    if (!AccessibilityTrust::isProcessTrusted(prompt))
        return;
    refreshDisplayBounds();
    observeScreenChanges();
    if (!m_input)
        m_input = std::make_unique<X11RawInput>(X11RawInput::motion | X11RawInput::rootMotion,
                                                [this](const std::vector<X11RawInput::Event>& batch) {
                                                    handleMotion(batch);
                                                });
    if (!m_input->isAvailable()) {
        m_input.reset();
        // The poll retries every second; one line says so until listening works again.
        if (!std::exchange(m_tapFailureLogged, true))
            systemLog(SystemLogPriority::Error,
                      QStringLiteral("HotCornerDetector: failed to create CGEvent tap. Check Accessibility permission."));
        return;
    }
    m_tapFailureLogged = false;
    m_listening = true;
    // Motion over this program's own windows goes to them, not to the root window.
    if (qApp)
        qApp->installEventFilter(this);
}

void HotCornerDetector::removeMouseEventTap()
{
    if (qApp)
        qApp->removeEventFilter(this);
    m_input.reset();
    m_listening = false;
}

// This always returns false, so the window still gets its event. The first move queues one
// `handleMotion` with an empty batch. Later moves before that call runs queue nothing, and the
// queued call clears the flag first.
bool HotCornerDetector::eventFilter(QObject* watched, QEvent* event)
{
    // One question to the server per turn of the event loop, however many moves came in it.
    if (event->type() == QEvent::MouseMove && watched->isWindowType() && m_listening &&
        !std::exchange(m_ownMotionQueued, true))
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_ownMotionQueued = false;
                handleMotion({});
            },
            Qt::QueuedConnection);
    return false;
}

// Losing trust removes the listener and forgets the active corner. Regaining it reinstalls without
// prompting, as long as a corner is selected.
void HotCornerDetector::checkAccessibilityPermission()
{
    if (!AccessibilityTrust::isProcessTrusted()) {
        removeMouseEventTap();
        activeCorner.reset();
        return;
    }
    if (!m_listening && !selectedCorners.isEmpty())
        installMouseEventTap(false);
}

// The removal is posted because it destroys `m_input`, whose callback may still be on the stack.
void HotCornerDetector::handleMotion(const std::vector<X11RawInput::Event>& batch)
{
    if (!AccessibilityTrust::isProcessTrusted()) {
        activeCorner.reset();
        // The listener is calling: it goes once its call has returned.
        DispatchQueue::main().async([self = QPointer(this)] {
            if (self)
                self->removeMouseEventTap();
        });
        return;
    }
    // Motion on the root window tells where the pointer went; raw motion (and motion over this program's windows)
    // does not, so the server is asked.
    std::optional<QPointF> point;
    // An empty batch (own-window motion) is never root-only, so it asks the server. A set pointer
    // source goes before both.
    const bool rootMotionOnly = !batch.empty() && std::all_of(batch.begin(), batch.end(), [](const auto& event) {
        return event.kind == X11RawInput::rootMotion;
    });
    if (m_pointerSource)
        point = m_pointerSource();
    else if (rootMotionOnly)
        point = QPointF(batch.back().position);
    else if (m_input)
        if (const std::optional<QPoint> p = m_input->queryPointer())
            point = QPointF(*p);
    // With no answer from the server, `activeCorner` stays as it was.
    if (point)
        handlePointer(*point);
}

// Outside every zone re-arms, the corner already active does nothing, and a different corner
// becomes active and fires. Going straight from one zone into another fires again. The handler is
// posted and is skipped if the detector is gone by then.
void HotCornerDetector::handlePointer(QPointF point)
{
    const std::optional<TriggerCorner> hit = hitTriggerCorner(m_triggerCorners, point);
    if (!hit) {
        activeCorner.reset();
        return;
    }
    if (activeCorner && *activeCorner == *hit)
        return;
    activeCorner = hit;
    DispatchQueue::main().async([self = QPointer(this), corner = optionFor(hit->corner)] {
        if (self && self->onHotCorner)
            self->onHotCorner(corner);
    });
}

void HotCornerDetector::setPointerSource(std::function<std::optional<QPointF>()> source)
{
    m_pointerSource = std::move(source);
}

void HotCornerDetector::syncInput()
{
    if (m_input)
        m_input->sync();
}

// Connects only once per detector; geometry changes and added screens rebuild the corners at once.
void HotCornerDetector::observeScreenChanges()
{
    if (m_isObservingScreenChanges || !qGuiApp)
        return;
    m_isObservingScreenChanges = true;
    const auto follow = [this](QScreen* screen) {
        connect(screen, &QScreen::geometryChanged, this, &HotCornerDetector::refreshDisplayBounds);
    };
    for (QScreen* screen : QGuiApplication::screens())
        follow(screen);
    connect(qGuiApp, &QGuiApplication::screenAdded, this, [this, follow](QScreen* screen) {
        follow(screen);
        refreshDisplayBounds();
    });
    // A removed screen is still listed while the signal runs.
    connect(qGuiApp, &QGuiApplication::screenRemoved, this, &HotCornerDetector::refreshDisplayBounds, Qt::QueuedConnection);
}

} // namespace quill
