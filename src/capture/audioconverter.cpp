/*
 * Wraps a soxr resampler for one mono stream. The constructor creates a one-channel float32
 * resampler at very high quality, or leaves m_soxr null for a bad format or a failed create.
 * convert averages the channels into a reused mono buffer, feeds it to soxr_process and returns
 * what came out. The destructor frees the resampler.
 */
#include "capture/audioconverter.h"

#include <soxr.h>

#include <cmath>

AudioConverter::AudioConverter(const Format &input, double outputRate) : m_input(input), m_outputRate(outputRate)
{
    // Rejected formats leave the converter invalid, so every convert reports failure.
    if (input.sampleRate <= 0 || input.channels < 1 || outputRate <= 0)
        return;
    soxr_error_t error = nullptr;
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_VHQ, 0);
    // One channel, because convert mixes down to mono before resampling.
    m_soxr = soxr_create(input.sampleRate, outputRate, 1, &error, &io, &quality, nullptr);
    if (error)
        m_soxr = nullptr;
}

AudioConverter::~AudioConverter()
{
    if (m_soxr)
        soxr_delete(m_soxr);
}

int64_t AudioConverter::outputCapacity(int64_t frames, double inputRate, double outputRate)
{
    // For example, 480 frames from 48000 to 16000 Hz give floor(160) + 1 = 161.
    return static_cast<int64_t>(std::floor(outputRate * static_cast<double>(frames) / inputRate)) + 1;
}

std::vector<float> AudioConverter::convert(const float *samples, int64_t frames, bool *failed)
{
    if (failed)
        *failed = false;
    // A missing resampler counts as failure; zero frames or null samples return empty without
    // failure.
    if (!m_soxr || frames <= 0 || !samples) {
        if (failed)
            *failed = !m_soxr;
        return {};
    }
    const int channels = m_input.channels;
    m_mono.resize(static_cast<size_t>(frames));
    for (int64_t f = 0; f < frames; ++f) {
        float sum = 0.0f;
        for (int c = 0; c < channels; ++c) {
            // Planar example: with 480 frames, channel 1 frame 3 is at index 1 * 480 + 3 = 483.
            const int64_t index = m_input.interleaved ? f * channels + c : c * frames + f;
            sum += samples[index];
        }
        m_mono[static_cast<size_t>(f)] = sum / static_cast<float>(channels);
    }

    std::vector<float> out(static_cast<size_t>(outputCapacity(frames, m_input.sampleRate, m_outputRate)));
    size_t consumed = 0;
    size_t produced = 0;
    const soxr_error_t error =
        soxr_process(m_soxr, m_mono.data(), m_mono.size(), &consumed, out.data(), out.size(), &produced);
    if (error) {
        if (failed)
            *failed = true;
        return {};
    }
    // soxr may hold samples back, so fewer than the capacity come out, possibly none.
    out.resize(produced);
    return out;
}
