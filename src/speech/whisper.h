// Public C API of the on-device speech engine.
//
// The names, types and defaults follow the whisper.cpp C API, so that code
// written for that API runs on this engine unchanged. Only the subset the
// application and its tests use is offered.
#pragma once

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define WHISPER_SAMPLE_RATE 16000
#define WHISPER_N_FFT 400
#define WHISPER_HOP_LENGTH 160
#define WHISPER_CHUNK_SIZE 30

struct whisper_context;
typedef int32_t whisper_token;

struct whisper_context_params {
    bool use_gpu;
    bool flash_attn;
    int gpu_device;
    bool dtw_token_timestamps;
};

enum whisper_sampling_strategy {
    WHISPER_SAMPLING_GREEDY,
    WHISPER_SAMPLING_BEAM_SEARCH,
};

typedef bool (*whisper_abort_callback)(void *user_data);

typedef struct whisper_token_data {
    whisper_token id;  // token id
    whisper_token tid; // most likely timestamp token
    float p;           // probability of the token
    float plog;        // log probability of the token
    float pt;          // probability of the timestamp token
    float ptsum;       // sum of the probabilities of all timestamp tokens
    int64_t t0;        // token-level timestamps (not computed: -1)
    int64_t t1;
    int64_t t_dtw;
    float vlen;
} whisper_token_data;

struct whisper_state;

// Sees (and may change) the logits of one decoder before they become
// probabilities, after the built-in suppression rules.
typedef void (*whisper_logits_filter_callback)(struct whisper_context *ctx, struct whisper_state *state,
                                               const whisper_token_data *tokens, int n_tokens, float *logits,
                                               void *user_data);

struct whisper_full_params {
    enum whisper_sampling_strategy strategy;

    int n_threads;
    int n_max_text_ctx;
    int offset_ms;
    int duration_ms;

    bool translate;
    bool no_context;
    bool no_timestamps;
    bool single_segment;
    bool print_special;
    bool print_progress;
    bool print_realtime;
    bool print_timestamps;

    bool token_timestamps;
    float thold_pt;
    float thold_ptsum;
    int max_len;
    bool split_on_word;
    int max_tokens;

    bool debug_mode;
    int audio_ctx;

    const char *initial_prompt;
    const whisper_token *prompt_tokens;
    int prompt_n_tokens;

    const char *language;
    bool detect_language;

    bool suppress_blank;
    bool suppress_nst;

    float temperature;
    float max_initial_ts;
    float length_penalty;

    float temperature_inc;
    float entropy_thold;
    float logprob_thold;
    float no_speech_thold;

    struct {
        int best_of;
    } greedy;

    struct {
        int beam_size;
        float patience;
    } beam_search;

    // Asked before each window, between encoder layers and before each decoder
    // step; true stops the run, and whisper_full returns non-zero.
    whisper_abort_callback abort_callback;
    void *abort_callback_user_data;

    whisper_logits_filter_callback logits_filter_callback;
    void *logits_filter_callback_user_data;
};

struct whisper_context_params whisper_context_default_params(void);
struct whisper_context *whisper_init_from_file_with_params(const char *path_model,
                                                           struct whisper_context_params params);
void whisper_free(struct whisper_context *ctx);

struct whisper_full_params whisper_full_default_params(enum whisper_sampling_strategy strategy);

// Runs the whole pipeline (mel, encoder, decoder) on mono 16 kHz float samples.
// Returns 0 on success, a negative code on failure or when the abort callback
// stopped it.
int whisper_full(struct whisper_context *ctx, struct whisper_full_params params,
                 const float *samples, int n_samples);
int whisper_full_n_segments(struct whisper_context *ctx);
const char *whisper_full_get_segment_text(struct whisper_context *ctx, int i_segment);
int64_t whisper_full_get_segment_t0(struct whisper_context *ctx, int i_segment);
int64_t whisper_full_get_segment_t1(struct whisper_context *ctx, int i_segment);
float whisper_full_get_segment_no_speech_prob(struct whisper_context *ctx, int i_segment);
int whisper_full_n_tokens(struct whisper_context *ctx, int i_segment);
whisper_token whisper_full_get_token_id(struct whisper_context *ctx, int i_segment, int i_token);
float whisper_full_get_token_p(struct whisper_context *ctx, int i_segment, int i_token);

void whisper_reset_timings(struct whisper_context *ctx);
void whisper_print_timings(struct whisper_context *ctx);

// Milliseconds spent since the last whisper_reset_timings. mel_ms is this
// engine's addition (the time of the log-mel spectrogram).
struct whisper_timings {
    float sample_ms;
    float encode_ms;
    float decode_ms;
    float batchd_ms;
    float prompt_ms;
    float mel_ms;
};
struct whisper_timings *whisper_get_timings(struct whisper_context *ctx);

// Stage by stage, for tests and tools.
int whisper_pcm_to_mel(struct whisper_context *ctx, const float *samples, int n_samples, int n_threads);
int whisper_encode(struct whisper_context *ctx, int offset, int n_threads);
int whisper_decode(struct whisper_context *ctx, const whisper_token *tokens, int n_tokens, int n_past,
                   int n_threads);
float *whisper_get_logits(struct whisper_context *ctx);
int whisper_n_len(struct whisper_context *ctx);
int whisper_n_vocab(struct whisper_context *ctx);
int whisper_n_text_ctx(struct whisper_context *ctx);
int whisper_n_audio_ctx(struct whisper_context *ctx);
int whisper_is_multilingual(struct whisper_context *ctx);

const char *whisper_token_to_str(struct whisper_context *ctx, whisper_token token);
whisper_token whisper_token_eot(struct whisper_context *ctx);
whisper_token whisper_token_sot(struct whisper_context *ctx);
whisper_token whisper_token_not(struct whisper_context *ctx);
whisper_token whisper_token_beg(struct whisper_context *ctx);

#ifdef __cplusplus
}
#endif
