// Log-mel spectrogram of 16 kHz mono audio, as the model was trained on.
#pragma once

#include "model.h"

#include <vector>

namespace lq::speech {

class ThreadPool;

struct Mel {
    int n_mel = 0;
    int n_len = 0;     // frames, including the 30 s of silence appended to the audio
    int n_len_org = 0; // frames that hold audio
    std::vector<float> data; // band-major: data[m * n_len + t]
};

// Fills `mel`; returns false when the sample count is unusable.
bool computeLogMel(const float *samples, int n_samples, const MelFilters &filters, ThreadPool *pool, Mel &mel);

} // namespace lq::speech
