// Placeholder until the engine lands: every model fails to load.
#include "whisper.h"
#include <cstdio>

extern "C" {
// Values in field order: use_gpu and flash_attn on, device 0, no DTW timestamps.
whisper_context_params whisper_context_default_params(void) { return {true, true, 0, false}; }
whisper_context *whisper_init_from_file_with_params(const char *path, whisper_context_params)
{
    std::fprintf(stderr, "whisper: cannot load %s: engine not built\n", path ? path : "(null)");
    return nullptr;
}
void whisper_free(whisper_context *) {}
whisper_full_params whisper_full_default_params(whisper_sampling_strategy strategy)
{
    // Every field is zeroed except the strategy.
    whisper_full_params p{};
    p.strategy = strategy;
    return p;
}
// Always fails with -1, and the segment count below is always 0.
int whisper_full(whisper_context *, whisper_full_params, const float *, int) { return -1; }
int whisper_full_n_segments(whisper_context *) { return 0; }
// Returns an empty string, never null.
const char *whisper_full_get_segment_text(whisper_context *, int) { return ""; }
void whisper_reset_timings(whisper_context *) {}
}
