// The audio encoder: convolutions, transformer blocks, final norm, and the
// cross-attention keys and values every decoder layer reads.
#include "engine.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace lq::speech {

// Encodes nCtx positions starting at mel frame offset: convolutions, each encoder layer, the final
// norm into m_xn, then the cross keys and values for every decoder layer.
bool Engine::encode(int offset, int nCtx, int nThreads, const AbortCheck &abort)
{
    const Model &md = m_model;
    // The window may be shorter than the model's audio context but never longer.
    if (!md.hasWeights || mel.n_len <= 0 || nCtx <= 0 || nCtx > md.hp.n_audio_ctx || offset < 0)
        return false;
    m_encodedCtx = 0; // until the caches hold this window
    pool(nThreads);
    convolutions(offset, nCtx);
    for (const EncoderLayer &l : md.encoder) {
        // A layer of a large model takes a good part of a second: a stop
        // request must not wait for the whole encoder.
        if (abort())
            return false;
        encoderSelfAttention(l, nCtx);
        feedForward(m_x.data(), m_xn.data(), m_hidden.data(), nCtx, l.mlp_ln_w, l.mlp_ln_b, l.mlp_0_w, l.mlp_0_b,
                    l.mlp_2_w, l.mlp_2_b, m_encActs);
    }
    // The normalised output goes to m_xn, which is what crossKeysValues reads.
    layerNormRows(m_x.data(), m_xn.data(), nCtx, md.enc_ln_post_w, md.enc_ln_post_b);
    crossKeysValues(nCtx);
    // Set only once the caches are complete, so an aborted or failed encode leaves decode refusing
    // to run.
    m_encodedCtx = nCtx;
    return true;
}

// conv1 (kernel 3, stride 1) and conv2 (kernel 3, stride 2), both padded by
// one frame and followed by GELU, then the positional embedding. Their inputs
// are taken at half precision, as in the reference numerics.
void Engine::convolutions(int offset, int nCtx)
{
    const Model &md = m_model;
    const int S = md.hp.n_audio_state, M = md.hp.n_mels;
    const size_t Ss = size_t(S);
    // conv2 has stride 2, so nCtx outputs need twice as many frames: a window of 4 positions reads
    // 8 frames.
    const int frames = 2 * nCtx;
    float *col = m_im2col.data();
    {
        const int K = 3 * M;
        // Builds the im2col matrix, frames × 3 mels, in tasks of 64 frames; column c*3+kk holds
        // mel band c at tap kk.
        m_pool->run((frames + 63) / 64, [&](int task, int) {
            const int t1 = std::min(frames, (task + 1) * 64);
            for (int t = task * 64; t < t1; ++t) {
                float *row = col + size_t(t) * K;
                for (int c = 0; c < M; ++c) {
                    const float *band = mel.data.data() + size_t(c) * size_t(mel.n_len);
                    for (int kk = 0; kk < 3; ++kk) {
                        // Taps before the window, past its end or past the mel length read as
                        // zero: frame 0's first tap has src -1 and so is 0.
                        const int src = t + kk - 1;
                        const int frame = offset + src;
                        row[c * 3 + kk] = (src >= 0 && src < frames && frame < mel.n_len) ? roundToFp16(band[frame]) : 0.0f;
                    }
                }
            }
        });
        // The im2col rows are handed to multiply directly rather than through prepare.
        Activations a;
        a.M = frames;
        a.K = K;
        a.f = col;
        a.ldf = size_t(K);
        multiply(a, md.conv1_w, m_conv1.data(), Ss, md.conv1_b.f32(), false);
        geluRows(m_conv1.data(), size_t(frames), Ss);
    }
    {
        const int K = 3 * S;
        const float *h = m_conv1.data();
        // Output t of conv2 reads conv1 frames 2t-1, 2t and 2t+1, so output 0 reads a zero pad,
        // frame 0 and frame 1.
        m_pool->run((nCtx + 31) / 32, [&](int task, int) {
            const int t1 = std::min(nCtx, (task + 1) * 32);
            for (int t = task * 32; t < t1; ++t) {
                float *row = col + size_t(t) * K;
                for (int kk = 0; kk < 3; ++kk) {
                    const int src = 2 * t + kk - 1;
                    for (int c = 0; c < S; ++c)
                        row[c * 3 + kk] = (src >= 0 && src < frames) ? roundToFp16(h[size_t(src) * Ss + size_t(c)]) : 0.0f;
                }
            }
        });
        Activations a;
        a.M = nCtx;
        a.K = K;
        a.f = col;
        a.ldf = size_t(K);
        multiply(a, md.conv2_w, m_x.data(), Ss, md.conv2_b.f32(), false);
        geluRows(m_x.data(), size_t(nCtx), Ss);
    }
    float *x = m_x.data();
    const float *pos = md.enc_pos.f32();
    // The positional table is added from row 0 whatever the offset, in blocks of 64 rows.
    m_pool->run((nCtx + 63) / 64, [&](int task, int) {
        const size_t r0 = size_t(task) * 64, r1 = std::min(size_t(nCtx), r0 + 64);
        for (size_t i = r0 * Ss; i < r1 * Ss; ++i)
            x[i] += pos[i];
    });
}

// x += Attn(LN(x)) over all positions, exact softmax attention per head.
void Engine::encoderSelfAttention(const EncoderLayer &l, int nCtx)
{
    const Model &md = m_model;
    const KernelTable &k = *m_k;
    const int S = md.hp.n_audio_state, H = md.hp.n_audio_head, d = S / H;
    const size_t Ss = size_t(S);
    // Key columns and value rows are padded to whole kMaxNr tiles for the attention kernel.
    const size_t apad = roundUp(size_t(nCtx), kMaxNr);
    const size_t dpad = roundUp(size_t(d), kMaxNr);
    const float scale = 1.0f / std::sqrt(float(d));

    layerNormRows(m_x.data(), m_xn.data(), nCtx, l.attn_ln_w, l.attn_ln_b);
    Activations a = prepare(m_xn.data(), nCtx, S, Ss, md.wtype, m_encActs);
    const Product qkv[3] = {{&l.attn_q_w, m_q.data(), Ss, l.attn_q_b.f32(), false},
                            {&l.attn_k_w, m_kk.data(), Ss, nullptr, false},
                            {&l.attn_v_w, m_v.data(), Ss, l.attn_v_b.f32(), false}};
    multiply(a, qkv, 3);

    // Half-precision models attend at half precision, as their reference numerics do.
    const bool half = md.wtype != GgmlType::F32;
    if (half)
        m_pool->run(nCtx, [&](int t, int) {
            k.roundToHalf(m_q.data() + size_t(t) * Ss, m_q.data() + size_t(t) * Ss, Ss);
            k.roundToHalf(m_kk.data() + size_t(t) * Ss, m_kk.data() + size_t(t) * Ss, Ss);
        });
    // Keys transposed per head, values padded to whole tiles.
    m_pool->run(H, [&](int h, int) {
        // Per head, keys form d rows of apad columns and values nCtx rows of dpad columns.
        float *kt = m_kt.data() + size_t(h) * size_t(d) * apad;
        float *vp = m_vp.data() + size_t(h) * size_t(nCtx) * dpad;
        for (int t0 = 0; t0 < nCtx; t0 += 8) { // 8 positions at a time keep the source lines in cache
            const int t1 = std::min(nCtx, t0 + 8);
            for (int j = 0; j < d; ++j) {
                float *dst = kt + size_t(j) * apad;
                for (int t = t0; t < t1; ++t)
                    dst[t] = m_kk[size_t(t) * Ss + size_t(h * d + j)];
            }
        }
        // Padding columns are zeroed so tile reads beyond nCtx see zeros.
        for (int j = 0; j < d; ++j)
            for (size_t t = size_t(nCtx); t < apad; ++t)
                kt[size_t(j) * apad + t] = 0.0f;
        for (int t = 0; t < nCtx; ++t) {
            float *dst = vp + size_t(t) * dpad;
            if (half)
                k.roundToHalf(m_v.data() + size_t(t) * Ss + size_t(h * d), dst, size_t(d));
            else
                std::memcpy(dst, m_v.data() + size_t(t) * Ss + size_t(h * d), size_t(d) * 4);
            for (size_t j = size_t(d); j < dpad; ++j)
                dst[j] = 0.0f;
        }
    });
    // Each task covers one head and a block of up to kAttentionRows query rows, using its thread's
    // scratch area.
    const int blocks = (nCtx + kAttentionRows - 1) / kAttentionRows;
    m_pool->run(H * blocks, [&](int task, int thread) {
        const int h = task / blocks, b = task % blocks;
        const int q0 = b * kAttentionRows, q1 = std::min(nCtx, q0 + kAttentionRows);
        k.attentionRows(m_q.data() + size_t(h * d), Ss, q0, q1, d, m_kt.data() + size_t(h) * size_t(d) * apad, apad, nCtx,
                        m_vp.data() + size_t(h) * size_t(nCtx) * dpad, dpad, scale, half, m_attn.data() + size_t(h * d),
                        Ss, m_scratch[size_t(thread)]);
    });
    a = prepare(m_attn.data(), nCtx, S, Ss, md.wtype, m_encActs);
    multiply(a, l.attn_out_w, m_x.data(), Ss, l.attn_out_b.f32(), true);
}

// Keys and values of the encoded audio for every decoder layer, at half
// precision: keys as heads x d x positions, values as heads x positions x d.
void Engine::crossKeysValues(int nCtx)
{
    const Model &md = m_model;
    const KernelTable &k = *m_k;
    const int S = md.hp.n_text_state, H = md.hp.n_text_head, d = S / H;
    const size_t Ss = size_t(S), A = size_t(md.hp.n_audio_ctx);
    // One prepared input serves every decoder layer's key and value products.
    const Activations a = prepare(m_xn.data(), nCtx, S, Ss, md.wtype, m_encActs);
    for (size_t li = 0; li < md.decoder.size(); ++li) {
        const DecoderLayer &l = md.decoder[li];
        // m_q and m_v are reused as scratch, since encoder attention no longer needs them.
        const Product kv[2] = {{&l.cross_k_w, m_q.data(), Ss, nullptr, false},
                               {&l.cross_v_w, m_v.data(), Ss, l.cross_v_b.f32(), false}};
        multiply(a, kv, 2);
        uint16_t *kc = m_crossK.data() + li * A * Ss;
        uint16_t *vc = m_crossV.data() + li * A * Ss;
        m_pool->run(H, [&](int h, int) {
            // Keys are transposed to d rows of nCtx positions per head; columns are gathered 256
            // at a time into a row buffer so each run is converted contiguously.
            uint16_t *kt = kc + size_t(h) * size_t(d) * size_t(nCtx);
            float row[256];
            for (int j = 0; j < d; ++j) {
                uint16_t *dst = kt + size_t(j) * size_t(nCtx);
                for (int t0 = 0; t0 < nCtx; t0 += 256) {
                    const int n = std::min(256, nCtx - t0);
                    for (int t = 0; t < n; ++t)
                        row[t] = m_q[size_t(t0 + t) * Ss + size_t(h * d + j)];
                    k.toHalf(row, dst + t0, size_t(n));
                }
            }
            // Values keep one row of d per position, per head.
            uint16_t *vh = vc + size_t(h) * size_t(nCtx) * size_t(d);
            for (int t = 0; t < nCtx; ++t)
                k.toHalf(m_v.data() + size_t(t) * Ss + size_t(h * d), vh + size_t(t) * size_t(d), size_t(d));
        });
    }
}

} // namespace lq::speech
