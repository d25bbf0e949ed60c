// The compute state of one context: work areas, caches and the thread pool,
// all sized from the model when it loads, and the forward passes over them.
#pragma once

#include "buffer.h"
#include "kernels.h"
#include "mel.h"
#include "model.h"
#include "threadpool.h"

#include <memory>
#include <vector>

namespace lq::speech {

// Activations prepared for one weight type, with their storage.
struct ActivationBuffers {
    Buffer<float> rounded;
    Buffer<int8_t> q;
    Buffer<float> d;
    Buffer<int32_t> sq;
    Buffer<float> sd;
    void allocate(size_t maxElements, bool quantized, bool dense);
};

// Decoder self-attention keys and values. Positions of a sequence map to
// cells; sequences that share a prefix share its cells.
class KvCache {
public:
    void allocate(int nLayers, int nCells, int state);
    void clear();
    int sequenceLength(int seq) const { return int(m_seqs[size_t(seq)].size()); }
    const std::vector<int> &cells(int seq) const { return m_seqs[size_t(seq)]; }
    void truncate(int seq, int length);
    void copySequence(int dst, int src);
    // Each (dst, src) pair makes sequence dst a copy of what src held before the call.
    void remapSequences(const std::vector<std::pair<int, int>> &moves);
    int appendCell(int seq); // -1 when full
    uint16_t *k(int layer, int cell) { return m_k.data() + (size_t(layer) * m_nCells + size_t(cell)) * m_state; }
    uint16_t *v(int layer, int cell) { return m_v.data() + (size_t(layer) * m_nCells + size_t(cell)) * m_state; }
    int sequences() const { return int(m_seqs.size()); }

private:
    void release(int cell);
    int m_nCells = 0, m_state = 0;
    Buffer<uint16_t> m_k, m_v;
    std::vector<int> m_refs;
    std::vector<int> m_free;
    std::vector<std::vector<int>> m_seqs;
};

// One token of a decoder batch: which sequence it extends and whether its
// logits are wanted (they go to logits row `logitsRow`).
struct BatchToken {
    int token;
    int seq;
    int logitsRow; // -1: no logits
};

inline constexpr int kTokenChunk = 8; // decoder queries per cross-attention task

inline size_t roundUp(size_t n, size_t m) { return (n + m - 1) / m * m; }

// The caller's wish to stop a long computation, asked between its steps.
struct AbortCheck {
    bool (*callback)(void *) = nullptr;
    void *userData = nullptr;
    bool operator()() const { return callback && callback(userData); }
};

// Row `n` of a weight matrix in float, whatever its storage.
void weightRow(const Tensor &W, int64_t n, float *out);

class Engine {
public:
    static constexpr int kMaxSequences = 8;

    explicit Engine(const Model &model);

    const Model &model() const { return m_model; }
    const KernelTable &kernels() const { return *m_k; }
    ThreadPool &pool(int nThreads);

    Mel mel;
    bool melFromPcm(const float *samples, int n, int nThreads);

    // Encodes the mel window starting at frame `offset` over `nCtx` positions
    // and fills the cross-attention caches. False on failure, or when `abort`
    // asks to stop before one of the layers.
    bool encode(int offset, int nCtx, int nThreads, const AbortCheck &abort = {});
    bool encoded() const { return m_encodedCtx > 0; }

    // Runs the decoder over a batch; logits rows are n_vocab apart.
    bool decode(const BatchToken *batch, int n, int nThreads);
    KvCache &kv() { return m_kv; }
    float *logits() { return m_logits.data(); }

private:
    // Encoder steps.
    void convolutions(int offset, int nCtx);
    void encoderSelfAttention(const EncoderLayer &l, int nCtx);
    void crossKeysValues(int nCtx);
    // Decoder steps.
    bool placeTokens(const BatchToken *batch, int n, int *pos, int *cell);
    void embed(const BatchToken *batch, int n, const int *pos);
    void decoderSelfAttention(const DecoderLayer &l, int layer, const BatchToken *batch, int n, const int *pos,
                              const int *cell);
    void decoderCrossAttention(const DecoderLayer &l, int layer, int n);
    bool computeLogits(const BatchToken *batch, int n);
    // Shared by both.
    void feedForward(float *x, float *xn, float *hidden, int rows, const Tensor &lnW, const Tensor &lnB, const Tensor &w0,
                     const Tensor &b0, const Tensor &w2, const Tensor &b2, ActivationBuffers &acts);

    struct Product {
        const Tensor *W;
        float *C;
        size_t ldc;
        const float *bias;
        bool accumulate;
    };
    Activations prepare(const float *X, int M, int K, size_t ldx, GgmlType type, ActivationBuffers &buf);
    void multiply(const Activations &A, const Product *products, int n);
    void multiply(const Activations &A, const Tensor &W, float *C, size_t ldc, const float *bias, bool accumulate);
    void layerNormRows(const float *x, float *y, int rows, const Tensor &w, const Tensor &b);
    void geluRows(float *x, size_t rows, size_t cols);

    const Model &m_model;
    const KernelTable *m_k;
    std::unique_ptr<ThreadPool> m_pool;
    std::vector<TileScratch> m_scratch;
    Buffer<float> m_scratchStore;
    Buffer<uint8_t> m_scratchBytes;

    // Encoder work areas.
    Buffer<float> m_im2col, m_conv1, m_x, m_xn, m_q, m_kk, m_v, m_attn, m_hidden, m_kt, m_vp;
    ActivationBuffers m_encActs;
    // Cross-attention keys (heads x d x positions) and values (heads x positions x d), per layer.
    Buffer<uint16_t> m_crossK, m_crossV;
    int m_encodedCtx = 0;

    // Decoder work areas, for up to n_text_ctx tokens per call.
    Buffer<float> m_dx, m_dxn, m_dq, m_dk, m_dv, m_dattn, m_dhidden, m_dscores;
    ActivationBuffers m_decActs;
    KvCache m_kv;
    Buffer<float> m_logits; // n_text_ctx rows of n_vocab
};

} // namespace lq::speech
