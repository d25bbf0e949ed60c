// What a whisper_context holds: the model, its compute engine and the
// results of the last whisper_full call.
#pragma once

#include "engine.h"
#include "model.h"
#include "whisper.h"

#include <memory>
#include <random>
#include <string>
#include <vector>

namespace lq::speech {

struct TokenData {
    int id = 0;
    int tid = 0;
    float p = 0, plog = 0, pt = 0, ptsum = 0;
};

struct Segment {
    int64_t t0 = 0, t1 = 0;
    std::string text;
    std::vector<TokenData> tokens;
    float noSpeechProb = 0;
};

struct Timings {
    double melMs = 0, encodeMs = 0, decodeMs = 0, batchMs = 0, promptMs = 0, sampleMs = 0;
    int nEncode = 0, nDecode = 0, nBatch = 0, nPrompt = 0;
};

// One decoding hypothesis ("decoder slot").
struct Slot {
    std::vector<TokenData> tokens;
    double sumLogprobsAll = 0; // over every token taken, orders beam candidates
    double sumLogprobs = 0, avgLogprobs = 0, entropy = 0, score = 0;
    int resultLen = 0;
    int seekDelta = 3000;
    bool failed = false, completed = false, hasTs = false;
    std::vector<float> logits, logprobs, probs;
    std::mt19937 rng;
};

} // namespace lq::speech

struct whisper_context {
    std::unique_ptr<lq::speech::Model> model;
    std::unique_ptr<lq::speech::Engine> engine;
    std::vector<lq::speech::Segment> segments;
    std::vector<int> promptPast; // token history carried between windows and calls
    std::vector<lq::speech::Slot> slots;
    lq::speech::Timings timings;
    whisper_timings publicTimings{};
    int lastThreads = 4;
};

namespace lq::speech {
int runFull(whisper_context &ctx, const whisper_full_params &params, const float *samples, int nSamples);
} // namespace lq::speech
