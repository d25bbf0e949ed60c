#pragma once

#include <cstdint>
#include <vector>

struct soxr;

// Turns float audio of any rate and channel count into mono float at the
// target rate: channels are averaged, then resampled at very high quality.
// Keeps filter state between blocks, so one converter serves one stream.
class AudioConverter
{
public:
    struct Format {
        double sampleRate = 48000.0;
        int channels = 2;
        bool interleaved = true;
        friend bool operator==(const Format &, const Format &) = default;
    };

    AudioConverter(const Format &input, double outputRate);
    ~AudioConverter();
    AudioConverter(const AudioConverter &) = delete;
    AudioConverter &operator=(const AudioConverter &) = delete;

    bool isValid() const { return m_soxr != nullptr; }
    const Format &inputFormat() const { return m_input; }

    // Most samples one block of `frames` input frames can give.
    static int64_t outputCapacity(int64_t frames, double inputRate, double outputRate);

    // Converts `frames` frames; for non-interleaved input each channel's frames
    // follow the previous channel's. Empty when nothing came out (yet).
    std::vector<float> convert(const float *samples, int64_t frames, bool *failed = nullptr);

private:
    Format m_input;
    double m_outputRate;
    soxr *m_soxr = nullptr;
    std::vector<float> m_mono;
};
