/*
 * Recognises pinches from per-frame finger contacts. processFrame starts a session only after the
 * finger count has held steady inside the range and the cooldown has passed. accumulateFrame then
 * lets the reference follow the fingers through a warm-up, and after that records one signed
 * sample per frame. evaluateLiveTrend can report a pinch while the fingers are still down; when it
 * does, it starts a fresh phase from the current spot. endSession classifies the whole session
 * once the count leaves the range. The cooldown timestamp and the finger-count streak live outside
 * the session fields and outlast resetSession.
 */
#include "app/PinchRecognizer.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace quill {

namespace {

double average(std::vector<double>::const_iterator begin, std::vector<double>::const_iterator end)
{
    const auto n = std::distance(begin, end);
    // An empty range gives 0 instead of dividing by zero.
    return n > 0 ? std::accumulate(begin, end, 0.0) / double(n) : 0.0;
}

double distance(TouchPoint a, TouchPoint b)
{
    return std::hypot(a.x - b.x, a.y - b.y);
}

// The ratio of centre drift to spread change; a change too small to divide by counts as all drift.
double driftRatio(double drift, double delta)
{
    // For example, drift 0.02 against a change of 0.01 gives 2, which is above the default limit
    // of 1.25 and so is rejected. The 999 fallback is above it too.
    return std::abs(delta) > 0.001 ? drift / std::abs(delta) : 999;
}

} // namespace

QString rawValue(GestureState state)
{
    switch (state) {
    case GestureState::pinchIn: return QStringLiteral("pinchIn");
    case GestureState::pinchOut: return QStringLiteral("pinchOut");
    case GestureState::other: return QStringLiteral("other");
    }
    return {};
}

std::optional<GestureState> gestureStateFromRawValue(const QString& raw)
{
    // Inverts rawValue, so the names are spelled in one place. Any unknown string gives nullopt.
    for (const GestureState state : {GestureState::pinchIn, GestureState::pinchOut, GestureState::other}) {
        if (rawValue(state) == raw)
            return state;
    }
    return std::nullopt;
}

double spreadMetric(const std::vector<MTTouch>& touches)
{
    const size_t n = touches.size();
    if (n < 2)
        return 0;
    double sum = 0;
    for (size_t i = 0; i < n; ++i) {
        for (size_t j = i + 1; j < n; ++j) {
            const float dx = touches[i].normalizedX - touches[j].normalizedX;
            const float dy = touches[i].normalizedY - touches[j].normalizedY;
            sum += std::sqrt(double(dx) * double(dx) + double(dy) * double(dy));
        }
    }
    // This divides by the number of pairs. For example, contacts at (0,0), (0.3,0) and (0,0.4)
    // make three pairs with distances 0.3, 0.4 and 0.5, which average to 0.4.
    return sum / double(n * (n - 1) / 2);
}

PinchRecognizer::PinchRecognizer()
{
    // A session samples a second or two of frames at most between phases; no allocation while it runs.
    for (auto* samples : {&m_sessionNetSamples, &m_sessionMetricSamples, &m_sessionCentDispSamples})
        samples->reserve(256);
}

std::optional<GestureResult> PinchRecognizer::processFrame(const std::vector<MTTouch>& touching, double now)
{
    const int count = int(touching.size());
    // A count outside the range closes any open session. Recording that count means the next
    // in-range frame always restarts the streak at 1.
    if (count < minFingers || count > maxFingers) {
        std::optional<GestureResult> result;
        if (m_sessionActive)
            result = endSession(now);
        m_stableCount = 0;
        m_lastFingerCount = count;
        return result;
    }
    if (count == m_lastFingerCount) {
        ++m_stableCount;
    } else {
        m_stableCount = 1;
        m_lastFingerCount = count;
    }
    // Once a session is open, the stability and cooldown checks no longer apply. The count may
    // also change within the range without ending the session, and the result keeps the count the
    // session began with.
    if (m_sessionActive)
        return accumulateFrame(touching, now);
    // With the default of 5, the session opens on the fifth frame in a row with the same count.
    // That frame also counts as the first warm-up frame.
    if (m_stableCount < stabilityFrames)
        return std::nullopt;
    if (m_lastGestureTime && now - *m_lastGestureTime < cooldownSeconds)
        return std::nullopt;
    beginSession(touching, now);
    return accumulateFrame(touching, now);
}

void PinchRecognizer::beginSession(const std::vector<MTTouch>& touching, double now)
{
    m_sessionActive = true;
    m_sessionWarmedUp = false;
    m_sessionStart = now;
    m_sessionFrames = 0;
    m_sessionPhaseFrames = 0;
    m_sessionFingers = int(touching.size());
    m_sessionMetric0 = m_sessionMetricN = spreadMetric(touching);
    m_sessionCentroid0 = touchCentroid(touching);
    m_sessionLivePinchCount = 0;
}

std::optional<GestureResult> PinchRecognizer::accumulateFrame(const std::vector<MTTouch>& touching, double now)
{
    ++m_sessionFrames;
    ++m_sessionPhaseFrames;
    const double m = spreadMetric(touching);
    const TouchPoint c = touchCentroid(touching);
    m_sessionMetricN = m;
    if (!m_sessionWarmedUp) {
        // The reference follows the fingers until they have settled.
        m_sessionMetric0 = m;
        m_sessionCentroid0 = c;
        // With the default of 12, frames 1 to 12 only move the reference, and the first sample is
        // taken on frame 13.
        if (m_sessionFrames >= warmupFrames)
            m_sessionWarmedUp = true;
        return std::nullopt;
    }
    const double delta = m - m_sessionMetric0;
    const double drift = distance(c, m_sessionCentroid0);
    // Drift is subtracted from the size of the change, and the sign of the change is then put
    // back. For example, a delta of -0.03 with a drift of 0.01 stores -0.02, and a drift larger
    // than the change stores 0.
    const double netMagnitude = std::max(std::abs(delta) - drift, 0.0);
    m_sessionNetSamples.push_back(delta >= 0 ? netMagnitude : -netMagnitude);
    m_sessionMetricSamples.push_back(m);
    m_sessionCentDispSamples.push_back(drift);
    return evaluateLiveTrend(m, c, drift, now);
}

std::optional<GestureResult> PinchRecognizer::evaluateLiveTrend(double m, TouchPoint c, double drift, double now)
{
    // The phase-frame count includes the warm-up frames, but the window also needs that many
    // samples. So with the defaults, the first live check falls on frame 20.
    if (!liveTrendCallbackEnabled || m_sessionPhaseFrames < std::max(minFrames, liveTrendWindowFrames))
        return std::nullopt;
    const int window = liveTrendWindowFrames;
    if (window <= 0 || int(m_sessionNetSamples.size()) < window || !m_sessionStart)
        return std::nullopt;
    const double mean = average(m_sessionNetSamples.end() - window, m_sessionNetSamples.end());
    const double thr = pinchThreshold;
    GestureState state;
    if (mean <= -thr)
        state = GestureState::pinchIn;
    else if (mean >= thr)
        state = GestureState::pinchOut;
    else
        return std::nullopt;
    const double delta = m - m_sessionMetric0;
    // The trend over the window must agree in sign with the whole change since the reference, and
    // that change must itself reach the threshold without too much drift.
    if (std::abs(delta) < thr || driftRatio(drift, delta) > deltaRatioThreshold || mean * delta <= 0)
        return std::nullopt;

    // Confidence is the larger of the two measures over the threshold. For example, a mean of
    // -0.02 and a delta of -0.03 with a threshold of 0.015 give 2.
    const GestureResult result{state,           m_sessionFingers, m_sessionMetric0,
                               m,               delta,            std::max(std::abs(mean), std::abs(delta)) / thr,
                               m_sessionPhaseFrames, *m_sessionStart, now};
    // The session stays open after a live report. The cooldown only delays the start of the next
    // session.
    m_lastGestureTime = now;
    // A new phase of the same session: the reference moves to here.
    ++m_sessionLivePinchCount;
    m_sessionMetric0 = m_sessionMetricN = m;
    m_sessionCentroid0 = c;
    m_sessionNetSamples.clear();
    m_sessionMetricSamples.clear();
    m_sessionCentDispSamples.clear();
    m_sessionPhaseFrames = 0;
    m_sessionStart = now;
    return result;
}

std::optional<GestureResult> PinchRecognizer::endSession(double now)
{
    if (!m_sessionActive || !m_sessionStart) {
        resetSession();
        return std::nullopt;
    }
    // A session too short to judge reports nothing. It restarts the cooldown only if an earlier
    // gesture had already set it.
    if (!m_sessionWarmedUp || int(m_sessionNetSamples.size()) < minFrames) {
        if (m_lastGestureTime)
            m_lastGestureTime = now;
        resetSession();
        return std::nullopt;
    }
    const int n = int(m_sessionNetSamples.size());
    // Drops the last samples, taken as the fingers lift. frameCount still reports the untrimmed
    // count. If trimming empties the lists, the end value falls back to the last metric and the
    // drift falls back to 0.
    const int k = std::clamp(trimTailSamples, 0, n);
    for (auto* samples : {&m_sessionNetSamples, &m_sessionMetricSamples, &m_sessionCentDispSamples})
        samples->resize(size_t(n - k));

    const double thr = pinchThreshold;
    const double mean = average(m_sessionNetSamples.begin(), m_sessionNetSamples.end());
    const double end = m_sessionMetricSamples.empty() ? m_sessionMetricN : m_sessionMetricSamples.back();
    const double lastDrift = m_sessionCentDispSamples.empty() ? 0 : m_sessionCentDispSamples.back();
    const double delta = end - m_sessionMetric0;
    // Acceptance needs a mean of at least a quarter of the threshold (0.00375 by default), a full
    // change of at least the threshold, limited drift and agreeing signs.
    const bool accepted = std::abs(mean) >= deltaNetSupportRatio * thr && std::abs(delta) >= thr &&
                          driftRatio(lastDrift, delta) <= deltaRatioThreshold && mean * delta > 0;

    std::optional<GestureState> state;
    // A mean beyond the threshold decides on its own. Otherwise an accepted session goes by the
    // sign of its change. "other" is reported only when the session gave no live pinch; failing
    // that, nothing is reported.
    if (mean <= -thr || (accepted && delta < 0))
        state = GestureState::pinchIn;
    else if (mean >= thr || (accepted && delta > 0))
        state = GestureState::pinchOut;
    else if (m_sessionLivePinchCount == 0)
        state = GestureState::other;

    std::optional<GestureResult> result;
    if (state) {
        // For example, an accepted session with a mean of 0.006 and a delta of 0.02 scores 0.02 /
        // 0.015 ≈ 1.33.
        const double confidence = (accepted ? std::max(std::abs(mean), std::abs(delta)) : std::abs(mean)) / thr;
        result = GestureResult{*state, m_sessionFingers, m_sessionMetric0, end, delta, confidence,
                               n,      *m_sessionStart,  now};
        // An "other" result leaves the cooldown alone.
        if (*state != GestureState::other)
            m_lastGestureTime = now;
    }
    resetSession();
    return result;
}

void PinchRecognizer::resetSession()
{
    m_sessionActive = false;
    m_sessionWarmedUp = false;
    m_sessionStart.reset();
    m_sessionFrames = 0;
    m_sessionFingers = 0;
    m_sessionMetric0 = 0;
    m_sessionMetricN = 0;
    m_sessionCentroid0 = {};
    m_sessionNetSamples.clear();
    m_sessionMetricSamples.clear();
    m_sessionCentDispSamples.clear();
    m_sessionPhaseFrames = 0;
    m_sessionLivePinchCount = 0;
}

} // namespace quill
