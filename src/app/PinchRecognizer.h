#pragma once

// The pinch recogniser: fed the touching contacts of each touchpad frame, it finds fingers drawing together
// ("pinchIn") or spreading apart ("pinchOut"). It works in sessions: a steady finger count within the range
// rests for a few frames, a warm-up moves the reference, then each frame samples how far the mean distance
// between the fingers changed since the reference, less the drift of their centre. A live trend over the last
// samples reports early and starts a new phase; when the count leaves the range the session is classified once
// more. Synchronous and pure: time comes in with each frame.

#include "platform/MultitouchService.h"

#include <QString>

#include <optional>
#include <vector>

namespace quill {

enum class GestureState { pinchIn, pinchOut, other };
QString rawValue(GestureState state);
std::optional<GestureState> gestureStateFromRawValue(const QString& raw);

struct GestureResult {
    GestureState state = GestureState::other;
    int fingerCount = 0;
    double startMetric = 0;
    double endMetric = 0;
    double delta = 0;
    double confidence = 0;
    int frameCount = 0;
    double startTime = 0; // seconds on the clock the frames came with
    double endTime = 0;
};

// The mean distance over all pairs of contacts (differences in single precision, the rest in double); 0 for
// fewer than two.
double spreadMetric(const std::vector<MTTouch>& touches);

class PinchRecognizer {
public:
    int minFingers = 3;
    int maxFingers = 5;
    int minFrames = 5;
    int stabilityFrames = 5;
    int warmupFrames = 12;
    double pinchThreshold = 0.015;
    double deltaRatioThreshold = 1.25;
    double deltaNetSupportRatio = 0.25;
    bool liveTrendCallbackEnabled = true;
    int liveTrendWindowFrames = 8;
    int trimTailSamples = 3;
    double cooldownSeconds = 0.01;

    PinchRecognizer();

    // One frame's touching contacts at time `now`; gives the result the frame produced, if any.
    std::optional<GestureResult> processFrame(const std::vector<MTTouch>& touching, double now);
    // Forgets the session in progress (the finger-count streak and the cooldown stay).
    void resetSession();
    bool isSessionActive() const { return m_sessionActive; }

private:
    void beginSession(const std::vector<MTTouch>& touching, double now);
    std::optional<GestureResult> accumulateFrame(const std::vector<MTTouch>& touching, double now);
    std::optional<GestureResult> evaluateLiveTrend(double m, TouchPoint c, double drift, double now);
    std::optional<GestureResult> endSession(double now);

    bool m_sessionActive = false;
    std::optional<double> m_sessionStart;
    int m_sessionFrames = 0;
    int m_sessionFingers = 0;
    double m_sessionMetric0 = 0;
    double m_sessionMetricN = 0;
    bool m_sessionWarmedUp = false;
    TouchPoint m_sessionCentroid0;
    std::vector<double> m_sessionNetSamples;
    std::vector<double> m_sessionMetricSamples;
    std::vector<double> m_sessionCentDispSamples;
    int m_sessionPhaseFrames = 0;
    int m_sessionLivePinchCount = 0;
    int m_stableCount = 0;
    int m_lastFingerCount = 0;
    std::optional<double> m_lastGestureTime;
};

} // namespace quill
