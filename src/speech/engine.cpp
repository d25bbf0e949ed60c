#include "engine.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace lq::speech {

namespace {

constexpr int kSmallBatch = 12; // up to this many rows a product streams the weights once
constexpr int kTokenChunk = 8;  // decoder queries per cross-attention task

size_t roundUp(size_t n, size_t m) { return (n + m - 1) / m * m; }

// Row `n` of a weight matrix in float, whatever its storage.
void weightRow(const Tensor &W, int64_t n, float *out)
{
    const int64_t K = W.ne[0];
    if (W.panels) {
        const int64_t p = n / kPanel, j = n % kPanel;
        if (W.type == GgmlType::F16) {
            const uint16_t *base = reinterpret_cast<const uint16_t *>(W.data) + size_t(p * K) * kPanel + size_t(j);
            for (int64_t k = 0; k < K; ++k)
                out[k] = fp16ToFp32(base[size_t(k) * kPanel]);
        } else {
            const float *base = reinterpret_cast<const float *>(W.data) + size_t(p * K) * kPanel + size_t(j);
            for (int64_t k = 0; k < K; ++k)
                out[k] = base[size_t(k) * kPanel];
        }
        return;
    }
    dequantizeRow(W.type, W.row(n), out, K);
}

} // namespace

// ---------------------------------------------------------------- activations

void ActivationBuffers::allocate(size_t maxElements, bool quantized)
{
    if (quantized) {
        q.allocate(maxElements);
        d.allocate(maxElements / 32 + 1);
        sq.allocate(maxElements / 32 + 1);
        sd.allocate(maxElements / 32 + 1);
    } else {
        rounded.allocate(maxElements);
    }
}

// ---------------------------------------------------------------- kv cache

void KvCache::allocate(int nLayers, int nCells, int state)
{
    m_nCells = nCells;
    m_state = state;
    m_k.allocate(size_t(nLayers) * size_t(nCells) * size_t(state));
    m_v.allocate(size_t(nLayers) * size_t(nCells) * size_t(state));
    m_refs.assign(size_t(nCells), 0);
    m_seqs.assign(Engine::kMaxSequences, {});
    clear();
}

void KvCache::clear()
{
    for (auto &s : m_seqs)
        s.clear();
    std::fill(m_refs.begin(), m_refs.end(), 0);
    m_free.clear();
    // Lowest cells first, so that memory is touched from the start only.
    for (int c = m_nCells - 1; c >= 0; --c)
        m_free.push_back(c);
}

void KvCache::release(int cell)
{
    if (--m_refs[size_t(cell)] == 0)
        m_free.push_back(cell);
}

void KvCache::truncate(int seq, int length)
{
    auto &s = m_seqs[size_t(seq)];
    while (int(s.size()) > length) {
        release(s.back());
        s.pop_back();
    }
}

void KvCache::copySequence(int dst, int src)
{
    if (dst == src)
        return;
    for (int c : m_seqs[size_t(src)])
        ++m_refs[size_t(c)];
    truncate(dst, 0);
    m_seqs[size_t(dst)] = m_seqs[size_t(src)];
}

void KvCache::remapSequences(const std::vector<std::pair<int, int>> &moves)
{
    std::vector<std::vector<int>> next;
    next.reserve(moves.size());
    for (const auto &mv : moves) {
        next.push_back(m_seqs[size_t(mv.second)]);
        for (int c : next.back())
            ++m_refs[size_t(c)];
    }
    for (size_t i = 0; i < moves.size(); ++i) {
        truncate(moves[i].first, 0);
        m_seqs[size_t(moves[i].first)] = std::move(next[i]);
    }
}

int KvCache::appendCell(int seq)
{
    if (m_free.empty())
        return -1;
    const int c = m_free.back();
    m_free.pop_back();
    m_refs[size_t(c)] = 1;
    m_seqs[size_t(seq)].push_back(c);
    return c;
}

// ---------------------------------------------------------------- engine

Engine::Engine(const Model &model) : m_model(model), m_k(&lq::speech::kernels())
{
    const HParams &hp = model.hp;
    const size_t S = size_t(hp.n_audio_state), A = size_t(hp.n_audio_ctx), T = size_t(hp.n_text_ctx);
    const size_t M = size_t(hp.n_mels);
    const bool quant = isQuantized(model.wtype);
    if (!model.hasWeights)
        return; // only the mel can be computed

    m_im2col.allocate(std::max(2 * A * 3 * M, A * 3 * S));
    m_conv1.allocate(2 * A * S);
    m_x.allocate(A * S);
    m_xn.allocate(A * S);
    m_q.allocate(A * S);
    m_kk.allocate(A * S);
    m_v.allocate(A * S);
    m_attn.allocate(A * S);
    m_hidden.allocate(A * 4 * S);
    const size_t apad = roundUp(A, kMaxNr);
    const size_t d = S / size_t(hp.n_audio_head);
    m_kt.allocate(size_t(hp.n_audio_head) * d * apad);
    m_vp.allocate(size_t(hp.n_audio_head) * A * roundUp(d, kMaxNr));
    m_encActs.allocate(A * 4 * S, quant);
    m_crossK.allocate(size_t(hp.n_text_layer) * A * S);
    m_crossV.allocate(size_t(hp.n_text_layer) * A * S);

    m_dx.allocate(T * S);
    m_dxn.allocate(T * S);
    m_dq.allocate(T * S);
    m_dk.allocate(T * S);
    m_dv.allocate(T * S);
    m_dattn.allocate(T * S);
    m_dhidden.allocate(T * 4 * S);
    m_dscores.allocate(T * T * size_t(hp.n_text_head));
    m_decActs.allocate(T * 4 * S, quant);
    m_kv.allocate(hp.n_text_layer, kMaxSequences * hp.n_text_ctx, hp.n_text_state);
    m_logitsRows = T;
    m_logits.allocate(T * size_t(hp.n_vocab));
}

ThreadPool &Engine::pool(int nThreads)
{
    nThreads = std::clamp(nThreads, 1, 256);
    if (!m_pool || m_pool->size() != nThreads) {
        m_pool.reset();
        m_pool = std::make_unique<ThreadPool>(nThreads);
        const HParams &hp = m_model.hp;
        const size_t K = size_t(4 * hp.n_audio_state);
        const size_t scores = std::max(size_t(kAttentionRows) * roundUp(size_t(hp.n_audio_ctx), kMaxNr),
                                       size_t(kTokenChunk) * size_t(hp.n_audio_ctx));
        const size_t floats = 2 * (K / 32) * kMaxNr + scores;
        m_scratchStore.allocate(size_t(nThreads) * floats);
        m_scratchBytes.allocate(size_t(nThreads) * K * kMaxNr);
        m_scratch.assign(size_t(nThreads), {});
        for (int t = 0; t < nThreads; ++t) {
            float *base = m_scratchStore.data() + size_t(t) * floats;
            TileScratch &s = m_scratch[size_t(t)];
            s.qscale = base;
            s.qmin = base + (K / 32) * kMaxNr;
            s.scores = base + 2 * (K / 32) * kMaxNr;
            s.qpanel = m_scratchBytes.data() + size_t(t) * K * kMaxNr;
        }
    }
    m_cur = m_pool.get();
    return *m_pool;
}

bool Engine::melFromPcm(const float *samples, int n, int nThreads)
{
    return computeLogMel(samples, n, m_model.filters, &pool(nThreads), mel);
}

Activations Engine::prepare(const float *X, int M, int K, size_t ldx, GgmlType type, ActivationBuffers &buf)
{
    Activations a;
    a.M = M;
    a.K = K;
    if (type == GgmlType::F32) {
        a.f = X;
        a.ldf = ldx;
        return a;
    }
    const KernelTable &k = *m_k;
    if (type == GgmlType::F16) {
        float *out = buf.rounded.data();
        const int rowsPerTask = std::max(1, 4096 / K);
        m_cur->run((M + rowsPerTask - 1) / rowsPerTask, [&](int t, int) {
            const int r1 = std::min(M, (t + 1) * rowsPerTask);
            for (int r = t * rowsPerTask; r < r1; ++r)
                k.roundToHalf(X + size_t(r) * ldx, out + size_t(r) * K, size_t(K));
        });
        a.f = out;
        a.ldf = size_t(K);
        return a;
    }
    const int nb = K / 32;
    const int rowsPerTask = std::max(1, 2048 / K);
    m_cur->run((M + rowsPerTask - 1) / rowsPerTask, [&](int t, int) {
        const int r1 = std::min(M, (t + 1) * rowsPerTask);
        for (int r = t * rowsPerTask; r < r1; ++r)
            k.quantizeRow(X + size_t(r) * ldx, K, buf.q.data() + size_t(r) * K, buf.d.data() + size_t(r) * nb,
                          buf.sq.data() + size_t(r) * nb, buf.sd.data() + size_t(r) * nb);
    });
    a.q = buf.q.data();
    a.d = buf.d.data();
    a.sq = buf.sq.data();
    a.sd = buf.sd.data();
    return a;
}

void Engine::multiply(const Activations &A, const Product *products, int n)
{
    const KernelTable &k = *m_k;
    const int threads = m_cur->size();
    // Work items: (product, first column, columns, first row, rows).
    struct Item {
        int p, n0, nc, m0, m1;
    };
    std::vector<Item> items;
    int totalPanels = 0;
    for (int i = 0; i < n; ++i)
        totalPanels += int((products[i].W->ne[1] + kPanel - 1) / kPanel);
    if (A.M <= kSmallBatch) {
        // Weight streaming: split the columns evenly, a few chunks per thread.
        const int chunks = std::max(1, std::min(totalPanels, 4 * threads));
        const int panelsPerChunk = std::max(1, (totalPanels + chunks - 1) / chunks);
        for (int i = 0; i < n; ++i) {
            const int N = int(products[i].W->ne[1]);
            for (int c = 0; c < N; c += panelsPerChunk * kPanel)
                items.push_back({i, c, std::min(panelsPerChunk * kPanel, N - c), 0, A.M});
        }
    } else {
        const int want = 4 * threads;
        int mBlocks = std::max(1, (want + totalPanels - 1) / totalPanels);
        int rows = (A.M + mBlocks - 1) / mBlocks;
        rows = std::max(rows, 48);
        rows = int(roundUp(size_t(rows), 12));
        for (int m0 = 0; m0 < A.M; m0 += rows)
            for (int i = 0; i < n; ++i) {
                const int N = int(products[i].W->ne[1]);
                for (int c = 0; c < N; c += kPanel)
                    items.push_back({i, c, std::min(kPanel, N - c), m0, std::min(A.M, m0 + rows)});
            }
    }
    m_cur->run(int(items.size()), [&](int t, int thread) {
        const Item &it = items[size_t(t)];
        const Product &p = products[it.p];
        if (A.M <= kSmallBatch)
            k.gemvRows(*p.W, it.n0, it.n0 + it.nc, A, p.C, p.ldc, p.bias, p.accumulate);
        else
            k.gemmTile(*p.W, it.n0, it.nc, A, it.m0, it.m1, p.C, p.ldc, p.bias, p.accumulate,
                       m_scratch[size_t(thread)]);
    });
}

void Engine::multiply(const Activations &A, const Tensor &W, float *C, size_t ldc, const float *bias, bool accumulate)
{
    const Product p{&W, C, ldc, bias, accumulate};
    multiply(A, &p, 1);
}

void Engine::layerNormRows(const float *x, float *y, int rows, const Tensor &w, const Tensor &b)
{
    const int S = int(w.ne[0]);
    const KernelTable &k = *m_k;
    const int per = std::max(1, 8192 / S);
    m_cur->run((rows + per - 1) / per, [&](int t, int) {
        const int r1 = std::min(rows, (t + 1) * per);
        for (int r = t * per; r < r1; ++r)
            k.layerNorm(x + size_t(r) * S, y + size_t(r) * S, S, w.f32(), b.f32());
    });
}

void Engine::geluRows(float *x, size_t rows, size_t cols)
{
    const KernelTable &k = *m_k;
    const size_t per = std::max<size_t>(1, 16384 / cols);
    m_cur->run(int((rows + per - 1) / per), [&](int t, int) {
        const size_t r0 = size_t(t) * per, r1 = std::min(rows, r0 + per);
        k.gelu(x + r0 * cols, (r1 - r0) * cols);
    });
}

// ---------------------------------------------------------------- encoder

bool Engine::encode(int offset, int nCtx, int nThreads)
{
    const Model &md = m_model;
    if (!md.hasWeights || mel.n_len <= 0 || nCtx <= 0 || nCtx > md.hp.n_audio_ctx || offset < 0)
        return false;
    pool(nThreads);
    const KernelTable &k = *m_k;
    const int S = md.hp.n_audio_state, M = md.hp.n_mels, H = md.hp.n_audio_head, d = S / H;
    const int frames = 2 * nCtx;
    const size_t Ss = size_t(S);

    // conv1: kernel 3, stride 1, padding 1, over the window's frames; its
    // inputs are taken at half precision.
    {
        float *col = m_im2col.data();
        const int K = 3 * M;
        m_cur->run((frames + 63) / 64, [&](int task, int) {
            const int t1 = std::min(frames, (task + 1) * 64);
            for (int t = task * 64; t < t1; ++t) {
                float *row = col + size_t(t) * K;
                for (int c = 0; c < M; ++c) {
                    const float *band = mel.data.data() + size_t(c) * size_t(mel.n_len);
                    for (int kk = 0; kk < 3; ++kk) {
                        const int src = t + kk - 1;
                        const int frame = offset + src;
                        row[c * 3 + kk] = (src >= 0 && src < frames && frame < mel.n_len) ? roundToFp16(band[frame]) : 0.0f;
                    }
                }
            }
        });
        Activations a;
        a.M = frames;
        a.K = K;
        a.f = col;
        a.ldf = size_t(K);
        multiply(a, md.conv1_w, m_conv1.data(), Ss, md.conv1_b.f32(), false);
        geluRows(m_conv1.data(), size_t(frames), Ss);
    }
    // conv2: kernel 3, stride 2, padding 1.
    {
        float *col = m_im2col.data();
        const int K = 3 * S;
        const float *h = m_conv1.data();
        m_cur->run((nCtx + 31) / 32, [&](int task, int) {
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
    {
        float *x = m_x.data();
        const float *pos = md.enc_pos.f32();
        m_cur->run((nCtx + 63) / 64, [&](int task, int) {
            const size_t r0 = size_t(task) * 64, r1 = std::min(size_t(nCtx), r0 + 64);
            for (size_t i = r0 * Ss; i < r1 * Ss; ++i)
                x[i] += pos[i];
        });
    }

    const size_t apad = roundUp(size_t(nCtx), kMaxNr);
    const size_t dpad = roundUp(size_t(d), kMaxNr);
    const float scale = 1.0f / std::sqrt(float(d));
    for (const EncoderLayer &l : md.encoder) {
        layerNormRows(m_x.data(), m_xn.data(), nCtx, l.attn_ln_w, l.attn_ln_b);
        Activations a = prepare(m_xn.data(), nCtx, S, Ss, md.wtype, m_encActs);
        const Product qkv[3] = {{&l.attn_q_w, m_q.data(), Ss, l.attn_q_b.f32(), false},
                                {&l.attn_k_w, m_kk.data(), Ss, nullptr, false},
                                {&l.attn_v_w, m_v.data(), Ss, l.attn_v_b.f32(), false}};
        multiply(a, qkv, 3);
        // Half-precision models attend at half precision, as their reference numerics do.
        const bool half = md.wtype != GgmlType::F32;
        if (half)
            m_cur->run(nCtx, [&](int t, int) { k.roundToHalf(m_q.data() + size_t(t) * Ss, m_q.data() + size_t(t) * Ss, Ss); });

        // Keys transposed per head, values padded to whole tiles.
        if (half)
            m_cur->run(nCtx, [&](int t, int) { k.roundToHalf(m_kk.data() + size_t(t) * Ss, m_kk.data() + size_t(t) * Ss, Ss); });
        m_cur->run(H, [&](int h, int) {
            float *kt = m_kt.data() + size_t(h) * size_t(d) * apad;
            float *vp = m_vp.data() + size_t(h) * size_t(nCtx) * dpad;
            // blocked transpose: 8 positions at a time keep the source lines in cache
            for (int t0 = 0; t0 < nCtx; t0 += 8) {
                const int t1 = std::min(nCtx, t0 + 8);
                for (int j = 0; j < d; ++j) {
                    float *dst = kt + size_t(j) * apad;
                    for (int t = t0; t < t1; ++t)
                        dst[t] = m_kk[size_t(t) * Ss + size_t(h * d + j)];
                }
            }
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
        const int blocks = (nCtx + kAttentionRows - 1) / kAttentionRows;
        m_cur->run(H * blocks, [&](int task, int thread) {
            const int h = task / blocks, b = task % blocks;
            const int q0 = b * kAttentionRows, q1 = std::min(nCtx, q0 + kAttentionRows);
            k.attentionRows(m_q.data() + size_t(h * d), Ss, q0, q1, d, m_kt.data() + size_t(h) * size_t(d) * apad, apad,
                            nCtx, m_vp.data() + size_t(h) * size_t(nCtx) * dpad, dpad, scale, half,
                            m_attn.data() + size_t(h * d), Ss, m_scratch[size_t(thread)]);
        });
        a = prepare(m_attn.data(), nCtx, S, Ss, md.wtype, m_encActs);
        multiply(a, l.attn_out_w, m_x.data(), Ss, l.attn_out_b.f32(), true);

        layerNormRows(m_x.data(), m_xn.data(), nCtx, l.mlp_ln_w, l.mlp_ln_b);
        a = prepare(m_xn.data(), nCtx, S, Ss, md.wtype, m_encActs);
        multiply(a, l.mlp_0_w, m_hidden.data(), 4 * Ss, l.mlp_0_b.f32(), false);
        geluRows(m_hidden.data(), size_t(nCtx), 4 * Ss);
        a = prepare(m_hidden.data(), nCtx, 4 * S, 4 * Ss, md.wtype, m_encActs);
        multiply(a, l.mlp_2_w, m_x.data(), Ss, l.mlp_2_b.f32(), true);
    }
    layerNormRows(m_x.data(), m_xn.data(), nCtx, md.enc_ln_post_w, md.enc_ln_post_b);

    // Cross-attention keys and values of every decoder layer, at half precision.
    const int Hd = md.hp.n_text_head, dd = S / Hd;
    const size_t A = size_t(md.hp.n_audio_ctx);
    Activations a = prepare(m_xn.data(), nCtx, S, Ss, md.wtype, m_encActs);
    for (size_t li = 0; li < md.decoder.size(); ++li) {
        const DecoderLayer &l = md.decoder[li];
        const Product kv[2] = {{&l.cross_k_w, m_q.data(), Ss, nullptr, false},
                               {&l.cross_v_w, m_v.data(), Ss, l.cross_v_b.f32(), false}};
        multiply(a, kv, 2);
        uint16_t *kc = m_crossK.data() + li * A * Ss;
        uint16_t *vc = m_crossV.data() + li * A * Ss;
        m_cur->run(nCtx, [&](int t, int) { k.roundToHalf(m_q.data() + size_t(t) * Ss, m_q.data() + size_t(t) * Ss, Ss); });
        m_cur->run(Hd, [&](int h, int) {
            uint16_t *kt = kc + size_t(h) * size_t(dd) * size_t(nCtx);
            float row[256];
            for (int j = 0; j < dd; ++j) {
                uint16_t *dst = kt + size_t(j) * size_t(nCtx);
                for (int t0 = 0; t0 < nCtx; t0 += 256) {
                    const int n = std::min(256, nCtx - t0);
                    for (int t = 0; t < n; ++t)
                        row[t] = m_q[size_t(t0 + t) * Ss + size_t(h * dd + j)];
                    k.toHalf(row, dst + t0, size_t(n));
                }
            }
            uint16_t *vh = vc + size_t(h) * size_t(nCtx) * size_t(dd);
            for (int t = 0; t < nCtx; ++t)
                k.toHalf(m_v.data() + size_t(t) * Ss + size_t(h * dd), vh + size_t(t) * size_t(dd), size_t(dd));
        });
    }
    m_encodedCtx = nCtx;
    return true;
}

// ---------------------------------------------------------------- decoder

bool Engine::decode(const BatchToken *batch, int n, int nThreads)
{
    const Model &md = m_model;
    const HParams &hp = md.hp;
    if (!md.hasWeights || m_encodedCtx <= 0 || n <= 0 || n > hp.n_text_ctx)
        return false;
    pool(nThreads);
    const KernelTable &k = *m_k;
    const int S = hp.n_text_state, H = hp.n_text_head, d = S / H;
    const size_t Ss = size_t(S);
    const int nCtx = m_encodedCtx;
    const size_t A = size_t(hp.n_audio_ctx);

    // Place every token in its sequence first: later tokens of one sequence
    // see the earlier ones of the same batch.
    std::vector<int> pos(static_cast<size_t>(n)), cell(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        const BatchToken &bt = batch[i];
        if (bt.seq < 0 || bt.seq >= m_kv.sequences() || bt.token < 0 || bt.token >= hp.n_vocab)
            return false;
        pos[size_t(i)] = m_kv.sequenceLength(bt.seq);
        if (pos[size_t(i)] >= hp.n_text_ctx)
            return false;
        cell[size_t(i)] = m_kv.appendCell(bt.seq);
        if (cell[size_t(i)] < 0)
            return false;
    }

    float *x = m_dx.data();
    m_cur->run(n, [&](int i, int) {
        float *row = x + size_t(i) * Ss;
        weightRow(md.tok_emb, batch[i].token, row);
        const float *p = md.dec_pos.f32() + size_t(pos[size_t(i)]) * Ss;
        for (int j = 0; j < S; ++j)
            row[j] += p[j];
    });

    const float scale = 1.0f / std::sqrt(float(d));
    for (size_t li = 0; li < md.decoder.size(); ++li) {
        const DecoderLayer &l = md.decoder[li];
        const int layer = int(li);
        // Self-attention over the sequence so far.
        layerNormRows(x, m_dxn.data(), n, l.attn_ln_w, l.attn_ln_b);
        Activations a = prepare(m_dxn.data(), n, S, Ss, md.wtype, m_decActs);
        const Product qkv[3] = {{&l.attn_q_w, m_dq.data(), Ss, l.attn_q_b.f32(), false},
                                {&l.attn_k_w, m_dk.data(), Ss, nullptr, false},
                                {&l.attn_v_w, m_dv.data(), Ss, l.attn_v_b.f32(), false}};
        multiply(a, qkv, 3);
        for (int i = 0; i < n; ++i) {
            k.toHalf(m_dk.data() + size_t(i) * Ss, m_kv.k(layer, cell[size_t(i)]), Ss);
            k.toHalf(m_dv.data() + size_t(i) * Ss, m_kv.v(layer, cell[size_t(i)]), Ss);
        }
        m_cur->run(n * H, [&](int task, int) {
            const int i = task / H, h = task % H;
            const std::vector<int> &cells = m_kv.cells(batch[i].seq);
            const int len = pos[size_t(i)] + 1;
            float *scores = m_dscores.data() + size_t(task) * size_t(hp.n_text_ctx);
            float q[256];
            k.roundToHalf(m_dq.data() + size_t(i) * Ss + size_t(h * d), q, size_t(d));
            float mx = -INFINITY;
            for (int j = 0; j < len; ++j) {
                scores[j] = k.dotHalf(q, m_kv.k(layer, cells[size_t(j)]) + h * d, d) * scale;
                mx = std::max(mx, scores[j]);
            }
            const float inv = 1.0f / k.expShifted(scores, len, 1.0f, mx);
            for (int j = 0; j < len; ++j)
                scores[j] = roundToFp16(scores[j] * inv);
            float *o = m_dattn.data() + size_t(i) * Ss + size_t(h * d);
            for (int j = 0; j < d; ++j)
                o[j] = 0.0f;
            for (int j = 0; j < len; ++j)
                k.axpyHalf(scores[j], m_kv.v(layer, cells[size_t(j)]) + h * d, o, d);
        });
        a = prepare(m_dattn.data(), n, S, Ss, md.wtype, m_decActs);
        multiply(a, l.attn_out_w, x, Ss, l.attn_out_b.f32(), true);

        // Cross-attention over the encoded audio.
        layerNormRows(x, m_dxn.data(), n, l.cross_ln_w, l.cross_ln_b);
        a = prepare(m_dxn.data(), n, S, Ss, md.wtype, m_decActs);
        multiply(a, l.cross_q_w, m_dq.data(), Ss, l.cross_q_b.f32(), false);
        const uint16_t *kc = m_crossK.data() + li * A * Ss;
        const uint16_t *vc = m_crossV.data() + li * A * Ss;
        const int chunks = (n + kTokenChunk - 1) / kTokenChunk;
        m_cur->run(H * chunks, [&](int task, int thread) {
            const int h = task / chunks, c = task % chunks;
            const int i0 = c * kTokenChunk, m = std::min(kTokenChunk, n - i0);
            k.crossAttention(m_dq.data() + size_t(i0) * Ss + size_t(h * d), Ss, m, d,
                             kc + size_t(h) * size_t(d) * size_t(nCtx), size_t(nCtx), nCtx,
                             vc + size_t(h) * size_t(nCtx) * size_t(d), scale,
                             m_dattn.data() + size_t(i0) * Ss + size_t(h * d), Ss, m_scratch[size_t(thread)].scores);
        });
        a = prepare(m_dattn.data(), n, S, Ss, md.wtype, m_decActs);
        multiply(a, l.cross_out_w, x, Ss, l.cross_out_b.f32(), true);

        layerNormRows(x, m_dxn.data(), n, l.mlp_ln_w, l.mlp_ln_b);
        a = prepare(m_dxn.data(), n, S, Ss, md.wtype, m_decActs);
        multiply(a, l.mlp_0_w, m_dhidden.data(), 4 * Ss, l.mlp_0_b.f32(), false);
        geluRows(m_dhidden.data(), size_t(n), 4 * Ss);
        a = prepare(m_dhidden.data(), n, 4 * S, 4 * Ss, md.wtype, m_decActs);
        multiply(a, l.mlp_2_w, x, Ss, l.mlp_2_b.f32(), true);
    }

    // Logits of the rows asked for; they must be consecutive rows in batch order.
    int first = -1, count = 0;
    for (int i = 0; i < n; ++i) {
        if (batch[i].logitsRow < 0)
            continue;
        if (first < 0)
            first = batch[i].logitsRow;
        if (batch[i].logitsRow != first + count || size_t(batch[i].logitsRow) >= m_logitsRows)
            return false;
        std::memcpy(m_dattn.data() + size_t(count) * Ss, x + size_t(i) * Ss, Ss * 4);
        ++count;
    }
    if (count == 0)
        return true;
    layerNormRows(m_dattn.data(), m_dxn.data(), count, md.dec_ln_w, md.dec_ln_b);
    Activations a = prepare(m_dxn.data(), count, S, Ss, md.wtype, m_decActs);
    multiply(a, md.tok_emb, m_logits.data() + size_t(first) * size_t(hp.n_vocab), size_t(hp.n_vocab), nullptr, false);
    return true;
}

} // namespace lq::speech
