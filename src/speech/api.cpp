// The C API of whisper.h over the engine.
#include "context.h"

#include <algorithm>
#include <cstdio>
#include <new>
#include <thread>

using namespace lq::speech;

namespace {

// Takes ownership of the model and builds the engine from the copy already stored in the context.
// On allocation failure it returns null, and the model is released with the context or with the
// parameter.
whisper_context *create(std::unique_ptr<Model> model)
{
    auto *ctx = new (std::nothrow) whisper_context;
    if (!ctx)
        return nullptr;
    try {
        ctx->model = std::move(model);
        ctx->engine = std::make_unique<Engine>(*ctx->model);
    } catch (const std::bad_alloc &) {
        delete ctx;
        return nullptr;
    }
    return ctx;
}

// Null context or an index outside [0, segment count) is invalid; the accessors below then return
// a neutral value instead of reading.
bool validSegment(whisper_context *ctx, int i) { return ctx && i >= 0 && i < int(ctx->segments.size()); }

bool validToken(whisper_context *ctx, int i, int t)
{
    // The token index is bounded by that one segment's token count, not by a total over all
    // segments.
    return validSegment(ctx, i) && t >= 0 && t < int(ctx->segments[size_t(i)].tokens.size());
}

} // namespace

extern "C" {

whisper_context_params whisper_context_default_params(void)
{
    // Value-initialisation zeroes every field not set here.
    whisper_context_params p{};
    p.use_gpu = true;
    p.flash_attn = true;
    p.gpu_device = 0;
    p.dtw_token_timestamps = false;
    return p;
}

// The context parameters are not used. A failed load prints the loader's reason and returns null.
whisper_context *whisper_init_from_file_with_params(const char *path_model, whisper_context_params)
{
    std::string error;
    std::unique_ptr<Model> model;
    try {
        model = loadModelFromFile(path_model, error);
    } catch (const std::bad_alloc &) {
        // Running out of memory while loading is reported like any other load error.
        error = "out of memory";
    }
    if (!model) {
        // A null path is printed as "(null)".
        std::fprintf(stderr, "whisper: cannot load model '%s': %s\n", path_model ? path_model : "(null)",
                     error.c_str());
        return nullptr;
    }
    whisper_context *ctx = create(std::move(model));
    if (!ctx)
        std::fprintf(stderr, "whisper: cannot load model '%s': out of memory for its work areas\n", path_model);
    return ctx;
}

void whisper_free(whisper_context *ctx) { delete ctx; }

whisper_full_params whisper_full_default_params(whisper_sampling_strategy strategy)
{
    whisper_full_params p{};
    p.strategy = strategy;
    // hardware_concurrency may report 0, so the count is at least 1 and at most 4: 16 cores give
    // 4, an unknown count gives 1.
    p.n_threads = std::min(4, int(std::max(1u, std::thread::hardware_concurrency())));
    p.n_max_text_ctx = 16384;
    p.offset_ms = 0;
    p.duration_ms = 0;
    p.translate = false;
    p.no_context = true;
    p.no_timestamps = false;
    p.single_segment = false;
    p.print_special = false;
    p.print_progress = true;
    p.print_realtime = false;
    p.print_timestamps = true;
    p.token_timestamps = false;
    p.thold_pt = 0.01f;
    p.thold_ptsum = 0.01f;
    p.max_len = 0;
    p.split_on_word = false;
    p.max_tokens = 0;
    p.debug_mode = false;
    p.audio_ctx = 0;
    p.initial_prompt = nullptr;
    p.prompt_tokens = nullptr;
    p.prompt_n_tokens = 0;
    p.language = "en";
    p.detect_language = false;
    p.suppress_blank = true;
    p.suppress_nst = false;
    p.temperature = 0.0f;
    p.max_initial_ts = 1.0f;
    p.length_penalty = -1.0f;
    p.temperature_inc = 0.2f;
    p.entropy_thold = 2.4f;
    p.logprob_thold = -1.0f;
    p.no_speech_thold = 0.6f;
    // Only the chosen strategy gets 5; the other strategy's setting is -1.
    p.greedy.best_of = strategy == WHISPER_SAMPLING_GREEDY ? 5 : -1;
    p.beam_search.beam_size = strategy == WHISPER_SAMPLING_BEAM_SEARCH ? 5 : -1;
    p.beam_search.patience = -1.0f;
    p.abort_callback = nullptr;
    p.abort_callback_user_data = nullptr;
    p.logits_filter_callback = nullptr;
    p.logits_filter_callback_user_data = nullptr;
    return p;
}

// Returns -1 for a null context, -7 when memory runs out, otherwise what runFull returns.
int whisper_full(whisper_context *ctx, whisper_full_params params, const float *samples, int n_samples)
{
    if (!ctx)
        return -1;
    try {
        return runFull(*ctx, params, samples, n_samples);
    } catch (const std::bad_alloc &) {
        // Cleared so that readers see no segments rather than part of a failed run.
        ctx->segments.clear();
        return -7;
    }
}

// The accessors below read the segments of the last whisper_full; their contents change with the
// next call.
int whisper_full_n_segments(whisper_context *ctx) { return ctx ? int(ctx->segments.size()) : 0; }

const char *whisper_full_get_segment_text(whisper_context *ctx, int i)
{
    // The pointer is into the segment's own string and stays valid only until the segments are
    // replaced or the context is freed.
    return validSegment(ctx, i) ? ctx->segments[size_t(i)].text.c_str() : nullptr;
}

int64_t whisper_full_get_segment_t0(whisper_context *ctx, int i)
{
    return validSegment(ctx, i) ? ctx->segments[size_t(i)].t0 : 0;
}

int64_t whisper_full_get_segment_t1(whisper_context *ctx, int i)
{
    return validSegment(ctx, i) ? ctx->segments[size_t(i)].t1 : 0;
}

float whisper_full_get_segment_no_speech_prob(whisper_context *ctx, int i)
{
    return validSegment(ctx, i) ? ctx->segments[size_t(i)].noSpeechProb : 0.0f;
}

int whisper_full_n_tokens(whisper_context *ctx, int i)
{
    return validSegment(ctx, i) ? int(ctx->segments[size_t(i)].tokens.size()) : 0;
}

whisper_token whisper_full_get_token_id(whisper_context *ctx, int i, int t)
{
    return validToken(ctx, i, t) ? ctx->segments[size_t(i)].tokens[size_t(t)].id : -1;
}

float whisper_full_get_token_p(whisper_context *ctx, int i, int t)
{
    return validToken(ctx, i, t) ? ctx->segments[size_t(i)].tokens[size_t(t)].p : 0.0f;
}

void whisper_reset_timings(whisper_context *ctx)
{
    if (ctx)
        ctx->timings = Timings{};
}

whisper_timings *whisper_get_timings(whisper_context *ctx)
{
    if (!ctx)
        return nullptr;
    const Timings &t = ctx->timings;
    // Converts the internal double timings to the float struct held in the context; the returned
    // pointer is overwritten by the next call and freed with the context.
    ctx->publicTimings = whisper_timings{float(t.sampleMs), float(t.encodeMs), float(t.decodeMs), float(t.batchMs),
                                         float(t.promptMs), float(t.melMs)};
    return &ctx->publicTimings;
}

void whisper_print_timings(whisper_context *ctx)
{
    if (!ctx)
        return;
    const Timings &t = ctx->timings;
    std::fprintf(stderr, "whisper: mel %.2f ms, sample %.2f ms, encode %.2f ms (%d), decode %.2f ms (%d), "
                         "batch decode %.2f ms (%d), prompt %.2f ms (%d), kernels %s, threads %d\n",
                 t.melMs, t.sampleMs, t.encodeMs, t.nEncode, t.decodeMs, t.nDecode, t.batchMs, t.nBatch, t.promptMs,
                 t.nPrompt, ctx->engine->kernels().isa, ctx->lastThreads);
}

int whisper_pcm_to_mel(whisper_context *ctx, const float *samples, int n_samples, int n_threads)
{
    // Zero samples with a null pointer are accepted; a negative count or a missing buffer for a
    // positive count is not.
    if (!ctx || n_samples < 0 || (n_samples > 0 && !samples))
        return -1;
    try {
        return ctx->engine->melFromPcm(samples, n_samples, n_threads) ? 0 : -1;
    } catch (const std::bad_alloc &) {
        return -1;
    }
}

int whisper_encode(whisper_context *ctx, int offset, int n_threads)
{
    // Without weights nothing is encoded; with them, a full window of n_audio_ctx positions is
    // encoded starting at the given offset.
    if (!ctx || !ctx->model->hasWeights)
        return -1;
    return ctx->engine->encode(offset, ctx->model->hp.n_audio_ctx, n_threads) ? 0 : -1;
}

int whisper_decode(whisper_context *ctx, const whisper_token *tokens, int n_tokens, int n_past, int n_threads)
{
    if (!ctx || !ctx->model->hasWeights || !tokens || n_tokens <= 0 || n_past < 0)
        return -1;
    Engine &e = *ctx->engine;
    // n_past may not exceed what sequence 0 already holds, and the result must fit the text
    // context: with a context of 100, n_past 95 plus 6 tokens is rejected since 101 > 100.
    if (n_past > e.kv().sequenceLength(0) || n_past + n_tokens > ctx->model->hp.n_text_ctx)
        return -1;
    // Cached entries past n_past are dropped, so the new tokens continue the sequence from there
    // and replace anything decoded after it.
    e.kv().truncate(0, n_past);
    std::vector<BatchToken> batch(static_cast<size_t>(n_tokens));
    // Every token goes to sequence 0 and only the last asks for logits, in row n_tokens - 1; its
    // scores start n_tokens - 1 rows of n_vocab into the logits buffer.
    for (int i = 0; i < n_tokens; ++i)
        batch[size_t(i)] = {tokens[i], 0, i + 1 == n_tokens ? n_tokens - 1 : -1};
    return e.decode(batch.data(), n_tokens, n_threads) ? 0 : -1;
}

float *whisper_get_logits(whisper_context *ctx) { return ctx && ctx->model->hasWeights ? ctx->engine->logits() : nullptr; }

int whisper_n_len(whisper_context *ctx) { return ctx ? ctx->engine->mel.n_len : 0; }
int whisper_n_vocab(whisper_context *ctx) { return ctx ? ctx->model->hp.n_vocab : 0; }
int whisper_n_text_ctx(whisper_context *ctx) { return ctx ? ctx->model->hp.n_text_ctx : 0; }
int whisper_n_audio_ctx(whisper_context *ctx) { return ctx ? ctx->model->hp.n_audio_ctx : 0; }
int whisper_is_multilingual(whisper_context *ctx) { return ctx && ctx->model->vocab.multilingual ? 1 : 0; }

const char *whisper_token_to_str(whisper_context *ctx, whisper_token token)
{
    // Out-of-vocabulary ids give null instead of indexing the table.
    if (!ctx || token < 0 || token >= ctx->model->hp.n_vocab)
        return nullptr;
    return ctx->model->vocab.tokens[size_t(token)].c_str();
}

whisper_token whisper_token_eot(whisper_context *ctx) { return ctx ? ctx->model->vocab.eot : -1; }
whisper_token whisper_token_sot(whisper_context *ctx) { return ctx ? ctx->model->vocab.sot : -1; }
whisper_token whisper_token_not(whisper_context *ctx) { return ctx ? ctx->model->vocab.notimestamps : -1; }
whisper_token whisper_token_beg(whisper_context *ctx) { return ctx ? ctx->model->vocab.beg : -1; }

} // extern "C"
