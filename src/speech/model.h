// A loaded whisper model: hyper-parameters, mel filters, vocabulary and weights.
#pragma once

#include "ggmltypes.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace lq::speech {

struct HParams {
    int32_t n_vocab = 0;
    int32_t n_audio_ctx = 0;
    int32_t n_audio_state = 0;
    int32_t n_audio_head = 0;
    int32_t n_audio_layer = 0;
    int32_t n_text_ctx = 0;
    int32_t n_text_state = 0;
    int32_t n_text_head = 0;
    int32_t n_text_layer = 0;
    int32_t n_mels = 0;
    int32_t ftype = 0;
};

struct MelFilters {
    int32_t n_mel = 0;
    int32_t n_fft = 0;
    std::vector<float> data; // n_mel rows of n_fft bins
};

struct Vocab {
    std::vector<std::string> tokens; // id -> raw bytes (synthesised names past the file's list)
    int32_t n_file_tokens = 0;
    bool multilingual = false;
    int32_t num_languages = 0;
    int32_t eot = 0, sot = 0, translate = 0, transcribe = 0, solm = 0, prev = 0, nosp = 0, notimestamps = 0,
            beg = 0;
};

// Rows of an f32/f16 weight matrix that one product tile reads together.
inline constexpr int kPanel = 32;

// A weight in memory, in the file's element type.
struct Tensor {
    GgmlType type = GgmlType::F32;
    int64_t ne[4] = {1, 1, 1, 1};
    const uint8_t *data = nullptr;
    size_t rowStride = 0; // bytes between consecutive ne0-rows
    // f32/f16 matrices are kept as panels of kPanel rows, interleaved so that
    // element (row n, column k) sits at panel n/kPanel, offset k*kPanel + n%kPanel
    // (rows past ne1 are zero). Quantised matrices keep the file's rows.
    bool panels = false;

    const uint8_t *row(int64_t i) const { return data + size_t(i) * rowStride; }
    const float *f32() const { return reinterpret_cast<const float *>(data); }
};

struct EncoderLayer {
    Tensor attn_ln_w, attn_ln_b;
    Tensor attn_q_w, attn_q_b, attn_k_w, attn_v_w, attn_v_b, attn_out_w, attn_out_b;
    Tensor mlp_ln_w, mlp_ln_b;
    Tensor mlp_0_w, mlp_0_b, mlp_2_w, mlp_2_b;
};

struct DecoderLayer {
    Tensor attn_ln_w, attn_ln_b;
    Tensor attn_q_w, attn_q_b, attn_k_w, attn_v_w, attn_v_b, attn_out_w, attn_out_b;
    Tensor cross_ln_w, cross_ln_b;
    Tensor cross_q_w, cross_q_b, cross_k_w, cross_v_w, cross_v_b, cross_out_w, cross_out_b;
    Tensor mlp_ln_w, mlp_ln_b;
    Tensor mlp_0_w, mlp_0_b, mlp_2_w, mlp_2_b;
};

// Releases the one allocation that holds every weight.
struct ArenaFree {
    size_t bytes = 0;
    void operator()(uint8_t *p) const;
};

struct Model {
    HParams hp;
    GgmlType wtype = GgmlType::F32; // type of the large matrices
    GgmlType ctype = GgmlType::F32; // type of the convolution kernels
    MelFilters filters;
    Vocab vocab;

    // Weights; all empty (data == nullptr) for a file without tensors.
    bool hasWeights = false;
    Tensor enc_pos, conv1_w, conv1_b, conv2_w, conv2_b, enc_ln_post_w, enc_ln_post_b;
    std::vector<EncoderLayer> encoder;
    Tensor dec_pos, tok_emb, dec_ln_w, dec_ln_b;
    std::vector<DecoderLayer> decoder;

    std::unique_ptr<uint8_t, ArenaFree> arena;
};

// Reads a model from a file or from memory (the loader's fuzzer). Returns
// nullptr and sets `error` to one line when the data is not a whisper model
// this engine can run.
std::unique_ptr<Model> loadModelFromFile(const char *path, std::string &error);
std::unique_ptr<Model> loadModelFromBuffer(const void *data, size_t size, std::string &error);

// Index of a language code in the model's language-token order, or -1.
int languageIndex(const char *code);
} // namespace lq::speech
