/*
 * Computes reconnection delays: each next() doubles the first delay once per delay already handed
 * out, caps the result at the ceiling, then moves it up or down at random by at most the factor's
 * share of itself. reset() starts the doubling over.
 */
#include "platform/socketio/reconnectbackoff.h"

#include <QRandomGenerator>

#include <algorithm>
#include <cmath>
#include <limits>

ReconnectBackoff::ReconnectBackoff(std::chrono::milliseconds first, std::chrono::milliseconds ceiling,
                                   double randomizationFactor, RandomSource random)
    : m_first(std::max(first, std::chrono::milliseconds(0))),
      m_ceiling(std::max(ceiling, m_first)),
      m_factor(std::clamp(randomizationFactor, 0.0, 1.0)),
      m_random(random ? std::move(random) : RandomSource([] { return QRandomGenerator::global()->generateDouble(); }))
{
}

std::chrono::milliseconds ReconnectBackoff::next()
{
    // Capped before the spread so that endless attempts never overflow and
    // still keep their jitter at the ceiling.
    const double exponent = std::min(m_attempts, 62);
    // With first 1000, ceiling 5000 and factor 0.5: attempt 0 gives base 1000, and draws 0.4 then
    // 0.7 give 1000 + 200 = 1200. Attempt 3 gives 8000, which is capped to 5000, and any upward
    // spread is clamped back to 5000.
    const double base = std::min(double(m_first.count()) * std::pow(2.0, exponent), double(m_ceiling.count()));
    if (m_attempts < std::numeric_limits<int>::max())
        ++m_attempts;
    double delay = base;
    if (m_factor > 0) {
        const double deviation = m_random() * m_factor * base;
        delay = m_random() < 0.5 ? base - deviation : base + deviation;
    }
    delay = std::clamp(delay, 0.0, double(m_ceiling.count()));
    return std::chrono::milliseconds(qint64(delay));
}
