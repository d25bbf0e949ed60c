/*
 * Turns mono float samples into a normalised log-mel spectrogram. Each frame is 400 samples, taken
 * every hop from a padded signal whose start is reflected and whose end is followed by silence. A
 * frame is Hann-windowed, sent through the fixed-size transform and reduced to its power spectrum,
 * and each filter row weights that spectrum into a log10 band energy stored band-major. Frames are
 * grouped into tasks of 32 that run on the pool when one is given and inline otherwise. Frames
 * with no audio are filled afterwards, then everything is clamped to 8 below the maximum and
 * mapped by (x + 4) / 4.
 */
#include "mel.h"

#include "threadpool.h"
#include "whisper.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace lq::speech {

namespace {

constexpr int kFft = WHISPER_N_FFT;
constexpr int kHop = WHISPER_HOP_LENGTH;
// One-sided spectrum size: the 400-point frame gives 201 bins, and the filter rows must have
// exactly this width.
constexpr int kBins = kFft / 2 + 1;
constexpr int kChunkSamples = WHISPER_CHUNK_SIZE * WHISPER_SAMPLE_RATE;

using cd = std::complex<double>;

// Mixed-radix transform for the fixed frame size 400 = 2^4 * 25: radix-2
// splits down to 25 points, which are transformed directly.
class Fft400 {
public:
    Fft400()
    {
        for (int k = 0; k < kFft; ++k)
            m_twiddle[k] = std::polar(1.0, -2.0 * M_PI * k / kFft);
    }

    void transform(const double *in, cd *out) const
    {
        cd buf[kFft];
        for (int i = 0; i < kFft; ++i)
            buf[i] = in[i];
        run(buf, out, kFft, 1);
    }

private:
    // out[k] = sum_j in[j*stride] * w^(jk); w = exp(-2 pi i / n)
    void run(const cd *in, cd *out, int n, int stride) const
    {
        // Every size met in the recursion (400, 200, 100, 50, 25) divides kFft, so the size-n root
        // of unity is an entry of the size-400 table; for n = 25, step = 16.
        const int step = kFft / n; // twiddle index step for size n
        // Only n = 25 is odd here; it is transformed by a direct O(n^2) sum, and reducing j*k
        // modulo n keeps the table index below kFft.
        if (n % 2 != 0) {
            for (int k = 0; k < n; ++k) {
                cd acc = 0;
                for (int j = 0; j < n; ++j)
                    acc += in[j * stride] * m_twiddle[(j * k % n) * step];
                out[k] = acc;
            }
            return;
        }
        const int h = n / 2;
        // Sized for the largest half (200), so every recursion level fits without heap allocation.
        cd even[kFft / 2], odd[kFft / 2];
        run(in, even, h, stride * 2);
        run(in + stride, odd, h, stride * 2);
        for (int k = 0; k < h; ++k) {
            const cd t = m_twiddle[k * step] * odd[k];
            out[k] = even[k] + t;
            out[k + h] = even[k] - t;
        }
    }

    cd m_twiddle[kFft];
};

} // namespace

bool computeLogMel(const float *samples, int n_samples, const MelFilters &filters, ThreadPool *pool, Mel &mel)
{
    if (n_samples < 0 || (n_samples > 0 && !samples) || filters.n_fft != kBins)
        return false;
    const int64_t n = n_samples;
    const int n_len = int((n + kChunkSamples) / kHop);
    const int n_mel = filters.n_mel;

    // Frame t reads padded[t*hop .. t*hop+399]; the audio sits at offset 200,
    // with its start reflected into the first 200 samples and silence after it.
    auto sampleAt = [&](int64_t p) -> double {
        const int64_t i = p - kFft / 2;
        if (i >= 0)
            return i < n ? double(samples[i]) : 0.0;
        // Reflection skips sample 0: padded index 199 (i = -1) reads samples[1], and index 198
        // reads samples[2].
        const int64_t j = -i - 1; // 0..199
        // Caps the mirror at the samples that exist; with n = 3 only j = 0 and 1 read audio, and
        // with n = 0 every padded index reads silence.
        const int64_t r = std::min<int64_t>(kFft / 2, std::max<int64_t>(0, n - 1));
        return j < r ? double(samples[1 + j]) : 0.0;
    };

    mel.n_mel = n_mel;
    mel.n_len = n_len;
    mel.n_len_org = int(1 + (n + kFft / 2 - kFft) / kHop);
    mel.data.assign(size_t(n_mel) * size_t(n_len), 0.0f);

    // Built once on first use and afterwards only read, so worker threads can share it.
    static const Fft400 fft;
    double window[kFft];
    for (int i = 0; i < kFft; ++i)
        window[i] = 0.5 * (1.0 - std::cos(2.0 * M_PI * i / kFft));

    // Frames whose window lies wholly in the appended silence have zero energy.
    const int64_t lastAudio = n + kFft / 2; // first padded index after the audio
    // A frame holds audio when its start is below lastAudio; the ceiling division counts those
    // starts, capped at n_len.
    const int audioFrames = int(std::min<int64_t>(n_len, (lastAudio + kHop - 1) / kHop));
    const float silent = std::log10(1e-10f);

    auto frameWork = [&](int t) {
        double in[kFft];
        const int64_t p0 = int64_t(t) * kHop;
        for (int i = 0; i < kFft; ++i)
            in[i] = sampleAt(p0 + i) * window[i];
        cd spectrum[kFft];
        fft.transform(in, spectrum);
        double power[kBins];
        for (int k = 0; k < kBins; ++k)
            power[k] = std::norm(spectrum[k]);
        for (int m = 0; m < n_mel; ++m) {
            const float *f = filters.data.data() + size_t(m) * kBins;
            double e = 0;
            for (int k = 0; k < kBins; ++k)
                e += double(f[k]) * power[k];
            // The 1e-10 floor keeps log10 finite, and it matches the value written into silent
            // frames.
            mel.data[size_t(m) * size_t(n_len) + size_t(t)] = float(std::log10(std::max(e, 1e-10)));
        }
    };
    constexpr int kFramesPerTask = 32;
    const int nTasks = (audioFrames + kFramesPerTask - 1) / kFramesPerTask;
    // The second argument from the pool is ignored; task i covers frames [32i, 32i+32) clipped to
    // audioFrames.
    auto task = [&](int i, int) {
        const int end = std::min(audioFrames, (i + 1) * kFramesPerTask);
        for (int t = i * kFramesPerTask; t < end; ++t)
            frameWork(t);
    };
    if (pool)
        pool->run(nTasks, task);
    else
        for (int i = 0; i < nTasks; ++i)
            task(i, 0);
    // Runs after every task has finished, so it writes no cell that frameWork touches.
    for (int m = 0; m < n_mel; ++m)
        std::fill(mel.data.begin() + ptrdiff_t(size_t(m) * n_len + audioFrames),
                  mel.data.begin() + ptrdiff_t(size_t(m + 1) * n_len), silent);

    float mx = -1e30f;
    for (float x : mel.data)
        mx = std::max(mx, x);
    // Keeps 8 decades of dynamic range below the loudest cell; quieter cells are raised to this
    // floor.
    const float floorValue = mx - 8.0f;
    for (float &x : mel.data)
        x = (std::max(x, floorValue) + 4.0f) / 4.0f;
    return true;
}

} // namespace lq::speech
