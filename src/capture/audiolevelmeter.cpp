/*
 * Measures a block's level as its RMS and reports the louder of the two sources' latest readings,
 * ignoring any reading older than staleAfterMs.
 */
#include "capture/audiolevelmeter.h"

#include <algorithm>
#include <cmath>

float AudioLevelMeter::rms(std::span<const float> samples)
{
    if (samples.empty())
        return 0.0f;
    double sum = 0.0;
    for (float s : samples)
        sum += static_cast<double>(s) * s;
    // The squares are summed in double: samples {0.5, -0.5} give sqrt(0.5 / 2) = 0.5.
    return static_cast<float>(std::sqrt(sum / static_cast<double>(samples.size())));
}

float AudioLevelMeter::record(Source source, float level, const QDateTime &at)
{
    // NaN or a negative level (a broken block) reads as silence.
    m_readings[static_cast<size_t>(source)] = {level > 0.0f ? level : 0.0f, at};
    return this->level(at);
}

float AudioLevelMeter::level(const QDateTime &at) const
{
    float loudest = 0.0f;
    for (const Reading &reading : m_readings) {
        // A slot never recorded has an invalid time; a reading 500 ms old still counts, one 501 ms
        // old does not.
        if (!reading.at.isValid() || reading.at.msecsTo(at) > staleAfterMs)
            continue;
        loudest = std::max(loudest, reading.level);
    }
    return loudest;
}

void AudioLevelMeter::reset()
{
    m_readings = {};
}
