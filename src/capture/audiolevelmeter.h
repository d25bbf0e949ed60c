#pragma once

#include <QDateTime>
#include <array>
#include <span>

// The level of what a call records: the louder of the microphone and the
// system audio, each the RMS of its newest block. Both end up in every chunk
// (the mix is normalised), so either one being heard means the call is heard.
// A source that has sent nothing for a while counts as silent: a stream that
// stopped must not hold the meter up.
class AudioLevelMeter
{
public:
    enum class Source { Microphone = 0, SystemAudio = 1 };

    static constexpr qint64 staleAfterMs = 500;

    static float rms(std::span<const float> samples);

    // Records one block's level and returns the combined level at that time.
    float record(Source source, float level, const QDateTime &at);
    float level(const QDateTime &at) const;
    void reset();

private:
    struct Reading {
        float level = 0.0f;
        QDateTime at;
    };
    std::array<Reading, 2> m_readings;
};
