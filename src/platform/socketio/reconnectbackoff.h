#pragma once

#include <chrono>
#include <functional>

// Delays between reconnection attempts: doubling from the first delay up to
// the ceiling, each spread at random by the randomization factor so that
// many clients cut off together do not come back in step.
class ReconnectBackoff
{
public:
    using RandomSource = std::function<double()>; // uniform in [0, 1)

    ReconnectBackoff(std::chrono::milliseconds first, std::chrono::milliseconds ceiling, double randomizationFactor,
                     RandomSource random = {});

    std::chrono::milliseconds next();
    void reset() { m_attempts = 0; }
    int attempts() const { return m_attempts; }

private:
    std::chrono::milliseconds m_first;
    std::chrono::milliseconds m_ceiling;
    double m_factor;
    RandomSource m_random;
    int m_attempts = 0;
};
