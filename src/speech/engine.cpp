/*
 * Carries out the shared numeric steps of the speech model: reading weight rows, converting
 * activations to the form a weight type needs, splitting matrix products across the thread pool,
 * and row-parallel layer norm and GELU, which feedForward chains into one MLP block. It also
 * manages the decoder key/value cache, where each sequence is a list of cell indices and reference
 * counts let several sequences hold the same cell. The Engine constructor sizes every work area
 * once from the hyperparameters. pool() must run before prepare, multiply, layerNormRows or
 * geluRows, since they use the pool and the per-thread scratch that pool() creates.
 */
#include "engine.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace lq::speech {

namespace {
constexpr int kSmallBatch = 12; // up to this many rows a product streams the weights once
} // namespace

// Row `n` of a weight matrix in float, whatever its storage.
void weightRow(const Tensor &W, int64_t n, float *out)
{
    // In panel storage, kPanel consecutive rows are interleaved column by column: row n = p*kPanel
    // + j lives in panel p, which starts p*K*kPanel elements in, and its element k sits at offset
    // k*kPanel + j, hence the strided reads below. Every panel type other than F16 takes the float
    // branch.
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
    // Row-major storage of any type goes through dequantizeRow, reading K values from the start of
    // row n.
    dequantizeRow(W.type, W.row(n), out, K);
}

// ---------------------------------------------------------------- activations

void ActivationBuffers::allocate(size_t maxElements, bool quantized, bool dense)
{
    // Quantized weights need activations as int8 values plus, per block of 32, a float d, an int32
    // sq and a float sd, as Engine::prepare fills them; the extra block covers a remainder. Other
    // types only need the rounded float copy.
    if (quantized) {
        q.allocate(maxElements, dense);
        d.allocate(maxElements / 32 + 1, dense);
        sq.allocate(maxElements / 32 + 1, dense);
        sd.allocate(maxElements / 32 + 1, dense);
    } else {
        rounded.allocate(maxElements, dense);
    }
}

// ---------------------------------------------------------------- kv cache

void KvCache::allocate(int nLayers, int nCells, int state)
{
    // K and V each hold nLayers x nCells x state 16-bit values, layer-major: cell c of layer l
    // starts at (l*nCells + c)*state, as k() and v() compute.
    m_nCells = nCells;
    m_state = state;
    m_k.allocate(size_t(nLayers) * size_t(nCells) * size_t(state));
    m_v.allocate(size_t(nLayers) * size_t(nCells) * size_t(state));
    m_refs.assign(size_t(nCells), 0);
    // Every cell starts unreferenced, with one cell list for each of the Engine::kMaxSequences
    // sequences; clear then builds the free list from the sizes just set.
    m_seqs.assign(Engine::kMaxSequences, {});
    clear();
}

void KvCache::clear()
{
    for (auto &s : m_seqs)
        s.clear();
    std::fill(m_refs.begin(), m_refs.end(), 0);
    // The free list is a stack that appendCell pops from the back.
    m_free.clear();
    // Lowest cells first, so that memory is touched from the start only.
    for (int c = m_nCells - 1; c >= 0; --c)
        m_free.push_back(c);
}

void KvCache::release(int cell)
{
    // A cell returns to the free list only when its last holder lets go; a cell still held by
    // another sequence stays in use. The count must be positive on entry.
    if (--m_refs[size_t(cell)] == 0)
        m_free.push_back(cell);
}

void KvCache::truncate(int seq, int length)
{
    // Cells are dropped from the end, so positions below length keep theirs; a length at or above
    // the current size changes nothing.
    auto &s = m_seqs[size_t(seq)];
    while (int(s.size()) > length) {
        release(s.back());
        s.pop_back();
    }
}

void KvCache::copySequence(int dst, int src)
{
    // Without this return, the counts would rise and fall again but truncate would empty the very
    // list about to be copied, leaving the sequence empty.
    if (dst == src)
        return;
    // References for the new holder are added before dst lets go of its old cells, so a cell both
    // lists hold, say with count 2, goes to 3 and back to 2 and is never freed in between.
    for (int c : m_seqs[size_t(src)])
        ++m_refs[size_t(c)];
    truncate(dst, 0);
    m_seqs[size_t(dst)] = m_seqs[size_t(src)];
}

void KvCache::remapSequences(const std::vector<std::pair<int, int>> &moves)
{
    // Two phases: every source list is copied and referenced before any destination is truncated,
    // so a pair can read a sequence that another pair overwrites. With moves {(0,1),(1,0)}
    // sequences 0 and 1 swap, and cells they share never reach a zero count. Sequences not named
    // as a destination keep their cells; a destination named twice ends with its last pair's list.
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
    // Returns -1 with the sequence unchanged when no cell is free.
    if (m_free.empty())
        return -1;
    const int c = m_free.back();
    m_free.pop_back();
    // A fresh cell belongs to this sequence alone.
    m_refs[size_t(c)] = 1;
    m_seqs[size_t(seq)].push_back(c);
    return c;
}

// ---------------------------------------------------------------- engine

Engine::Engine(const Model &model) : m_model(model), m_k(&lq::speech::kernels())
{
    const HParams &hp = model.hp;
    // S, A, T and M are the audio state width, audio positions, text positions and mel bins; each
    // buffer below is sized for the largest call either pass can make.
    const size_t S = size_t(hp.n_audio_state), A = size_t(hp.n_audio_ctx), T = size_t(hp.n_text_ctx);
    const size_t M = size_t(hp.n_mels);
    const bool quant = isQuantized(model.wtype);
    // A model without weights leaves every work area and the KV cache unallocated.
    if (!model.hasWeights)
        return; // only the mel can be computed

    // One buffer serves two uses, so it takes the larger of 2A x 3M and A x 3S floats.
    m_im2col.allocate(std::max(2 * A * 3 * M, A * 3 * S), true);
    m_conv1.allocate(2 * A * S, true);
    m_x.allocate(A * S, true);
    m_xn.allocate(A * S, true);
    m_q.allocate(A * S, true);
    m_kk.allocate(A * S, true);
    m_v.allocate(A * S, true);
    m_attn.allocate(A * S, true);
    m_hidden.allocate(A * 4 * S, true);
    // Per-head key and value copies are padded up to multiples of kMaxNr: keys along positions
    // (apad), values along the head width d = S / n_audio_head.
    const size_t apad = roundUp(A, kMaxNr);
    const size_t d = S / size_t(hp.n_audio_head);
    m_kt.allocate(size_t(hp.n_audio_head) * d * apad, true);
    m_vp.allocate(size_t(hp.n_audio_head) * A * roundUp(d, kMaxNr), true);
    // Encoder activations are sized for the 4S-wide hidden layer, the widest input a product gets.
    m_encActs.allocate(A * 4 * S, quant, true);
    m_crossK.allocate(size_t(hp.n_text_layer) * A * S, true);
    m_crossV.allocate(size_t(hp.n_text_layer) * A * S, true);

    // Decoder areas take up to T = n_text_ctx tokens per decode call, with a T x T score block per
    // head.
    m_dx.allocate(T * S);
    m_dxn.allocate(T * S);
    m_dq.allocate(T * S);
    m_dk.allocate(T * S);
    m_dv.allocate(T * S);
    m_dattn.allocate(T * S);
    m_dhidden.allocate(T * 4 * S);
    m_dscores.allocate(T * T * size_t(hp.n_text_head));
    m_decActs.allocate(T * 4 * S, quant, false);
    // kMaxSequences x n_text_ctx cells let every sequence reach the full text context even when
    // none share a prefix.
    m_kv.allocate(hp.n_text_layer, kMaxSequences * hp.n_text_ctx, hp.n_text_state);
    m_logits.allocate(T * size_t(hp.n_vocab));
}

ThreadPool &Engine::pool(int nThreads)
{
    // The count is clamped to 1..256, and the pool with its scratch is rebuilt only when the
    // clamped count differs, so repeated calls with the same count reuse it.
    nThreads = std::clamp(nThreads, 1, 256);
    if (!m_pool || m_pool->size() != nThreads) {
        // The old pool is destroyed before the new one is built.
        m_pool.reset();
        m_pool = std::make_unique<ThreadPool>(nThreads);
        const HParams &hp = m_model.hp;
        // K = 4 x n_audio_state is the widest inner dimension a product sees, so scratch sized
        // from it fits every tile.
        const size_t K = size_t(4 * hp.n_audio_state);
        const size_t scores = std::max(size_t(kAttentionRows) * roundUp(size_t(hp.n_audio_ctx), kMaxNr),
                                       size_t(kTokenChunk) * size_t(hp.n_audio_ctx));
        // Each thread's float scratch is laid out as [qscale | qmin | scores]: two arrays of K/32
        // x kMaxNr floats and a scores area large enough for either attention layout. qpanel takes
        // K x kMaxNr bytes from a separate store.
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
    return *m_pool;
}

bool Engine::melFromPcm(const float *samples, int n, int nThreads)
{
    // The result goes into the public mel member, which encoding reads.
    return computeLogMel(samples, n, m_model.filters, &pool(nThreads), mel);
}

Activations Engine::prepare(const float *X, int M, int K, size_t ldx, GgmlType type, ActivationBuffers &buf)
{
    Activations a;
    a.M = M;
    a.K = K;
    // F32 weights take the caller's rows as they are, with their stride ldx; nothing is copied.
    if (type == GgmlType::F32) {
        a.f = X;
        a.ldf = ldx;
        return a;
    }
    const KernelTable &k = *m_k;
    if (type == GgmlType::F16) {
        // F16 weights get a dense copy with stride K, each value passed through roundToHalf. Tasks
        // take 4096 / K rows, at least one, so K = 1024 and M = 10 give tasks of 4, 4 and 2 rows.
        float *out = buf.rounded.data();
        const int rowsPerTask = std::max(1, 4096 / K);
        m_pool->run((M + rowsPerTask - 1) / rowsPerTask, [&](int t, int) {
            const int r1 = std::min(M, (t + 1) * rowsPerTask);
            for (int r = t * rowsPerTask; r < r1; ++r)
                k.roundToHalf(X + size_t(r) * ldx, out + size_t(r) * K, size_t(K));
        });
        a.f = out;
        a.ldf = size_t(K);
        return a;
    }
    // Other types are quantized row by row into nb = K / 32 blocks, row r going to q + r*K and its
    // block data to offset r*nb; tasks take 2048 / K rows. buf must have room for M*K values.
    const int nb = K / 32;
    const int rowsPerTask = std::max(1, 2048 / K);
    m_pool->run((M + rowsPerTask - 1) / rowsPerTask, [&](int t, int) {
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
    const int threads = m_pool->size();
    // Work items: (product, first column, columns, first row, rows).
    struct Item {
        int p, n0, nc, m0, m1;
    };
    std::vector<Item> items;
    // totalPanels counts panels over all products together, so the split follows the whole request
    // rather than each matrix.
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
        // With many rows, rows are split into blocks so there are about 4 x threads items, each
        // block at least 48 rows and a multiple of 12. Example: 8 threads and 10 panels give
        // mBlocks 4; M = 1500 gives 375 rows, rounded to 384, so blocks start at 0, 384, 768 and
        // 1152, making 40 one-panel items.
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
    // Items write disjoint parts of C (column runs, or row x panel tiles), so they may run in any
    // order; the second callback argument picks the running thread's scratch for gemmTile.
    m_pool->run(int(items.size()), [&](int t, int thread) {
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
    // Tasks take 8192 / S rows, at least one; S = 512 gives 16 rows per task. Weights and biases
    // are read as float arrays.
    const int per = std::max(1, 8192 / S);
    m_pool->run((rows + per - 1) / per, [&](int t, int) {
        const int r1 = std::min(rows, (t + 1) * per);
        for (int r = t * per; r < r1; ++r)
            k.layerNorm(x + size_t(r) * S, y + size_t(r) * S, S, w.f32(), b.f32());
    });
}

void Engine::geluRows(float *x, size_t rows, size_t cols)
{
    const KernelTable &k = *m_k;
    // Rows must be contiguous with stride cols, since each task applies gelu to one flat run of
    // (r1 - r0) x cols values.
    const size_t per = std::max<size_t>(1, 16384 / cols);
    m_pool->run(int((rows + per - 1) / per), [&](int t, int) {
        const size_t r0 = size_t(t) * per, r1 = std::min(rows, r0 + per);
        k.gelu(x + r0 * cols, (r1 - r0) * cols);
    });
}

// MLP block: x += W2 . GELU(W0 . LN(x) + b0) + b2.
void Engine::feedForward(float *x, float *xn, float *hidden, int rows, const Tensor &lnW, const Tensor &lnB,
                         const Tensor &w0, const Tensor &b0, const Tensor &w2, const Tensor &b2, ActivationBuffers &acts)
{
    const Model &md = m_model;
    // The state width comes from n_audio_state for encoder and decoder callers alike.
    const int S = md.hp.n_audio_state;
    const size_t Ss = size_t(S);
    // Order matters: the second prepare reuses acts and overwrites the first prepared activations,
    // which the first multiply has finished with. b0 lands in hidden without accumulation; the
    // second product accumulates onto x, which gives the residual.
    layerNormRows(x, xn, rows, lnW, lnB);
    Activations a = prepare(xn, rows, S, Ss, md.wtype, acts);
    multiply(a, w0, hidden, 4 * Ss, b0.f32(), false);
    geluRows(hidden, size_t(rows), 4 * Ss);
    a = prepare(hidden, rows, 4 * S, 4 * Ss, md.wtype, acts);
    multiply(a, w2, x, Ss, b2.f32(), true);
}

} // namespace lq::speech
