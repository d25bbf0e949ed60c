// Compute kernels, one implementation per instruction set, picked at run time.
//
// The matrix products take weights in their file's type. Activations are
// prepared once per product the way the weight type asks for: rounded to half
// precision for f16 weights, quantised to 8-bit blocks of 32 for quantised
// weights (the model files' numerics), left as they are for f32 weights.
#pragma once

#include "model.h"

#include <cstddef>
#include <cstdint>

namespace lq::speech {

// Activations of a product: M rows of K values.
struct Activations {
    int M = 0, K = 0;
    const float *f = nullptr; // f32/f16 weights: M x K, row stride ldf
    size_t ldf = 0;
    const int8_t *q = nullptr;  // quantised weights: M x K values
    const float *d = nullptr;   // M x K/32 block scales
    const int32_t *sq = nullptr; // M x K/32 sums of the block's values
    const float *sd = nullptr;   // M x K/32 scale x sum (half-rounded)
};

// Scratch a thread needs for one tile of a product or of attention.
struct TileScratch {
    uint8_t *qpanel = nullptr; // K x NR bytes
    float *qscale = nullptr;   // K/32 x NR
    float *qmin = nullptr;     // K/32 x NR
    float *scores = nullptr;   // attention rows
};

struct KernelTable {
    const char *isa;

    // C[m0..m1) x [n0, n0+ncols) = A . W^T (+ bias) (+ C when accumulate)
    void (*gemmTile)(const Tensor &W, int n0, int ncols, const Activations &A, int m0, int m1, float *C, size_t ldc,
                     const float *bias, bool accumulate, TileScratch &s);
    // The same for few rows of A: rows [n0, n1) of W.
    void (*gemvRows)(const Tensor &W, int n0, int n1, const Activations &A, float *C, size_t ldc, const float *bias,
                     bool accumulate);

    void (*roundToHalf)(const float *x, float *y, size_t n);
    void (*toHalf)(const float *x, uint16_t *y, size_t n);
    void (*quantizeRow)(const float *x, int K, int8_t *q, float *d, int32_t *sq, float *sd);
    void (*gelu)(float *x, size_t n);
    void (*layerNorm)(const float *x, float *y, int n, const float *w, const float *b);
    // x[i] = exp(x[i]*scale - max), returns the sum (entries -inf give 0).
    float (*expShifted)(float *x, int n, float scale, float max);
    float (*maxOf)(const float *x, int n);

    // Encoder self-attention for one head and rows [q0, q1) of queries;
    // halfProbs rounds the attention weights to half precision.
    // Q: rows of d values (stride ldq); Kt: d x ldk keys transposed; V: keys x dpad.
    void (*attentionRows)(const float *Q, size_t ldq, int q0, int q1, int d, const float *Kt, size_t ldk, int nKeys,
                          const float *V, size_t ldv, float scale, bool halfProbs, float *out, size_t ldo,
                          TileScratch &s);

    // Decoder cross-attention of M queries with one head's cached keys/values.
    // Kt: d x nKeys halves (stride ldk); V: nKeys x d halves.
    void (*crossAttention)(const float *q, size_t ldq, int M, int d, const uint16_t *Kt, size_t ldk, int nKeys,
                           const uint16_t *V, float scale, float *out, size_t ldo, float *scores);
    float (*dotHalf)(const float *x, const uint16_t *y, int n);
    void (*axpyHalf)(float a, const uint16_t *x, float *y, int n);
};

const KernelTable &kernels();
// Every kernel set this CPU can run, best first; returns how many were written.
int availableKernels(const KernelTable **out, int max);
// GELU (tanh form) of every half-precision value by its bit pattern, rounded
// back to half: one table for every kernel set.
const float *geluTable();

// Largest tile sizes the tables ask scratch for.
inline constexpr int kMaxNr = 32;
inline constexpr int kAttentionRows = 24;

} // namespace lq::speech
