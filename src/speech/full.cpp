// whisper_full: windows of 30 s, decoding with temperature fallback, greedy
// or beam search, and the segments of the result.
#include "context.h"
#include "kernels.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>

namespace lq::speech {

namespace {

// Masked logits take this value; their exp is 0, so they vanish from probabilities and stay -inf
// among log-probabilities.
constexpr float kNegInf = -std::numeric_limits<float>::infinity();
constexpr int kChunkCentis = 100 * WHISPER_CHUNK_SIZE; // one window, in 10 ms frames

using Clock = std::chrono::steady_clock;
// Milliseconds elapsed since t, added to the timing totals.
double msSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

// Strings whose tokens suppress_nst removes (each also with one leading space).
const char *const kNonSpeech[] = {
    "\"", "#", "(", ")", "*", "+", "/", ":", ";", "<", "=", ">", "@", "[", "\\", "]", "^", "_", "`", "{", "|", "}", "~",
    "「", "」", "『", "』", "<<", ">>", "<<<", ">>>", "--", "---", "-(", "-[", "('", "(\"", "((", "))", "(((", ")))",
    "[[", "]]", "{{", "}}", "♪♪", "♪♪♪", "♩", "♪", "♫", "♬", "♭", "♮", "♯",
};

// t counts 10 ms frames; 6123 becomes 61230 ms, printed as 00:01:01.230.
std::string toTimestamp(int64_t t)
{
    int64_t msec = t * 10;
    const int64_t hr = msec / (1000 * 60 * 60);
    msec -= hr * (1000 * 60 * 60);
    const int64_t min = msec / (1000 * 60);
    msec -= min * (1000 * 60);
    const int64_t sec = msec / 1000;
    msec -= sec * 1000;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d.%03d", int(hr), int(min), int(sec), int(msec));
    return buf;
}

// Per-call decoding helpers over one context; runFull sets seek for each window, and afterToken
// compares it with seekEnd.
struct Decoding {
    whisper_context &ctx;
    const whisper_full_params &params;
    const Model &model;
    const Vocab &vocab;
    Engine &engine;
    int nVocab;
    int spaceToken = -1;
    std::vector<int> nonSpeech;
    int seek = 0, seekEnd = 0;
    int nThreads = 1;

    Decoding(whisper_context &c, const whisper_full_params &p)
        : ctx(c), params(p), model(*c.model), vocab(c.model->vocab), engine(*c.engine), nVocab(c.model->hp.n_vocab)
    {
        nThreads = std::max(1, p.n_threads);
        // spaceToken is the first file token that is exactly a space, or -1 if there is none.
        for (int i = 0; i < vocab.n_file_tokens; ++i) {
            if (vocab.tokens[size_t(i)] == " ") {
                spaceToken = i;
                break;
            }
        }
        // Each listed string is looked up bare and with one leading space; an id found twice is
        // only masked twice.
        if (p.suppress_nst) {
            for (const char *s : kNonSpeech) {
                for (const std::string &form : {std::string(s), std::string(" ") + s}) {
                    for (int i = 0; i < vocab.n_file_tokens; ++i)
                        if (vocab.tokens[size_t(i)] == form)
                            nonSpeech.push_back(i);
                }
            }
            // These two are masked only in their spaced forms.
            for (const char *s : {" -", " '"})
                for (int i = 0; i < vocab.n_file_tokens; ++i)
                    if (vocab.tokens[size_t(i)] == s)
                        nonSpeech.push_back(i);
        }
    }

    void suppress(std::vector<float> &l, int from, int to)
    {
        // The range is clamped to [0, nVocab); an empty or inverted range masks nothing.
        from = std::max(from, 0);
        to = std::min(to, nVocab);
        for (int i = from; i < to; ++i)
            l[size_t(i)] = kNegInf;
    }

    // The logit filters, in the reference's order, then log-probabilities and probabilities.
    void processLogits(Slot &s, const float *raw, float t)
    {
        std::vector<float> &logits = s.logits;
        logits.assign(raw, raw + nVocab);
        // At t = 0 the logits stay unscaled; greedy takes the maximum, which scaling would not
        // move.
        if (t > 0.0f)
            for (float &x : logits)
                x /= t;
        const bool initial = s.tokens.empty();
        const int eot = vocab.eot, beg = vocab.beg;
        // Only the first sampled token may not be end-of-text or a lone space.
        if (params.suppress_blank && initial) {
            logits[size_t(eot)] = kNegInf;
            if (spaceToken >= 0)
                logits[size_t(spaceToken)] = kNegInf;
        }
        logits[size_t(vocab.notimestamps)] = kNegInf;
        if (params.no_timestamps)
            suppress(logits, beg, nVocab);
        // Once max_tokens tokens exist, every text id (below eot) is masked, leaving eot or a
        // timestamp to close the segment.
        if (params.max_tokens > 0 && !params.no_timestamps && !params.single_segment
            && int(s.tokens.size()) >= params.max_tokens)
            suppress(logits, 0, eot);
        for (int id : {vocab.sot, vocab.nosp, vocab.solm, vocab.translate, vocab.transcribe, vocab.prev})
            logits[size_t(id)] = kNegInf;
        // The 100 ids after sot, which runFull reads as language tokens sot + 1 + k.
        suppress(logits, vocab.sot + 1, vocab.sot + 101);
        // The callback sees the tokens so far and may edit the logits in place; the non-speech and
        // timestamp rules that follow still apply on top of its changes.
        if (params.logits_filter_callback) {
            std::vector<whisper_token_data> td(s.tokens.size());
            for (size_t i = 0; i < td.size(); ++i) {
                const TokenData &x = s.tokens[i];
                td[i] = whisper_token_data{x.id, x.tid, x.p, x.plog, x.pt, x.ptsum, -1, -1, -1, 0.0f};
            }
            params.logits_filter_callback(&ctx, nullptr, td.data(), int(td.size()), logits.data(),
                                          params.logits_filter_callback_user_data);
        }
        for (int id : nonSpeech)
            logits[size_t(id)] = kNegInf;
        // Timestamps come in pairs: after two timestamps, or one at the very start, text must
        // follow, so timestamps are masked; after text and then a timestamp, text is masked,
        // leaving eot or a second timestamp.
        const bool lastTs = !s.tokens.empty() && s.tokens.back().id >= beg;
        const bool penTs = s.tokens.size() < 2 || s.tokens[s.tokens.size() - 2].id >= beg;
        if (lastTs) {
            if (penTs)
                suppress(logits, beg, nVocab);
            else
                suppress(logits, 0, eot);
        }
        // Limits how late the first timestamp may be: with precision 0.02 s and max_initial_ts
        // 1.0, k = 50 and ids above beg + 50 are masked.
        if (initial && params.max_initial_ts > 0.0f) {
            const float precision = float(WHISPER_CHUNK_SIZE) / float(model.hp.n_audio_ctx);
            const int k = int(std::round(params.max_initial_ts / precision));
            suppress(logits, beg + k + 1, nVocab);
        }
        // seekDelta / 2 is the last timestamp's offset from beg, so earlier timestamps are masked:
        // after beg + 40 seekDelta is 80, beg .. beg + 39 go, and beg + 40 stays allowed.
        if (s.hasTs)
            suppress(logits, beg, beg + s.seekDelta / 2);

        // log-softmax over every id, in float; probabilities along with it
        const KernelTable &k = engine.kernels();
        std::vector<float> &lp = s.logprobs;
        std::vector<float> &pr = s.probs;
        lp.resize(size_t(nVocab));
        pr.assign(logits.begin(), logits.end());
        // pr first receives exp(logit - mx) from expShifted, whose return is their sum; each
        // log-probability is then logit - (log(sum) + mx).
        const float mx = k.maxOf(logits.data(), nVocab);
        const float sum = k.expShifted(pr.data(), nVocab, 1.0f, mx); // exp of -inf is 0
        const float logSum = std::log(sum) + mx;
        const float inv = 1.0f / sum;
        for (int i = 0; i < nVocab; ++i) {
            lp[size_t(i)] = logits[size_t(i)] - logSum; // -inf stays -inf
            pr[size_t(i)] *= inv;
        }

        // Timestamps together more likely than any single text token: only timestamps remain.
        {
            // Log-sum-exp of the timestamp log-probabilities, in double; it stays -inf when every
            // timestamp is masked, so the test below cannot pass.
            const float tsMax = k.maxOf(lp.data() + beg, nVocab - beg);
            float tsLse = kNegInf;
            if (tsMax != kNegInf) {
                double acc = 0;
                for (int i = beg; i < nVocab; ++i)
                    if (lp[size_t(i)] != kNegInf)
                        acc += std::exp(double(lp[size_t(i)] - tsMax));
                tsLse = float(std::log(acc)) + tsMax;
            }
            const float textMax = k.maxOf(lp.data(), beg);
            // The remaining timestamp probabilities are left as they were; sample draws through
            // std::discrete_distribution, which normalises its weights.
            if (tsLse > textMax) {
                for (int i = 0; i < beg; ++i) {
                    logits[size_t(i)] = kNegInf;
                    lp[size_t(i)] = kNegInf;
                    pr[size_t(i)] = 0.0f;
                }
            }
        }
    }

    // Timestamp fields shared by every token picked from this distribution.
    void timestampData(const Slot &s, TokenData &td, int defaultTid) const
    {
        // Scans the timestamp range only: tid is the most probable timestamp (defaultTid if all
        // are zero), ptsum their total and pt the best one's share. Probabilities 0.3 and 0.1 give
        // ptsum 0.4 and pt 0.75.
        double sum = 0;
        float best = 0;
        int tid = defaultTid;
        for (int i = vocab.beg; i < nVocab; ++i) {
            const float p = s.probs[size_t(i)];
            sum += p;
            if (p > best) {
                best = p;
                tid = i;
            }
        }
        td.tid = tid;
        td.ptsum = float(sum);
        td.pt = float(best / (sum + 1e-10));
    }

    TokenData tokenFor(const Slot &s, int id, const TokenData &ts) const
    {
        // A text token inherits the distribution's timestamp fields; a timestamp token reports
        // itself as tid, with its own probability as pt.
        TokenData td = ts;
        td.id = id;
        td.p = s.probs[size_t(id)];
        td.plog = s.logprobs[size_t(id)];
        if (id >= vocab.beg) {
            td.tid = id;
            td.pt = td.p;
        }
        return td;
    }

    int sample(Slot &s)
    {
        // Each slot draws from its own generator, seeded per slot in runFull, so slots differ
        // while a run stays repeatable.
        std::discrete_distribution<int> dist(s.probs.begin(), s.probs.end());
        return dist(s.rng);
    }

    // Best `k` ids by log-probability (ties to the lower id), finite ones only.
    std::vector<int> topK(const Slot &s, int k) const
    {
        // best stays sorted by descending log-probability; once k ids are held, a candidate no
        // better than the last is skipped.
        std::vector<int> best;
        best.reserve(size_t(k) + 1);
        for (int i = 0; i < nVocab; ++i) {
            const float v = s.logprobs[size_t(i)];
            if (v == kNegInf)
                continue;
            if (int(best.size()) == k && v <= s.logprobs[size_t(best.back())])
                continue;
            // upper_bound places i after entries of equal value and ids arrive in ascending order,
            // so the lower id wins a tie. Fewer than k ids come back when fewer are finite.
            auto pos = std::upper_bound(best.begin(), best.end(), i, [&](int a, int b) {
                return s.logprobs[size_t(a)] > s.logprobs[size_t(b)];
            });
            best.insert(pos, i);
            if (int(best.size()) > k)
                best.pop_back();
        }
        return best;
    }

    bool decodeBatch(const std::vector<BatchToken> &batch, Timings &tm, bool prompt)
    {
        const auto t0 = Clock::now();
        const bool ok = engine.decode(batch.data(), int(batch.size()), nThreads);
        const double ms = msSince(t0);
        // Prompt decodes, multi-token steps and single-token steps are timed in separate totals.
        if (prompt) {
            tm.promptMs += ms;
            ++tm.nPrompt;
        } else if (batch.size() > 1) {
            tm.batchMs += ms;
            ++tm.nBatch;
        } else {
            tm.decodeMs += ms;
            ++tm.nDecode;
        }
        return ok;
    }

    // Updates a slot after it took token `i`; see the window's end conditions.
    void afterToken(Slot &s, int i, int nMax)
    {
        const TokenData &tok = s.tokens.back();
        const int beg = vocab.beg;
        // Only ids strictly above beg count; a timestamp maps to 2 x (id - beg) frames, so beg +
        // 25 means 50 frames.
        if (tok.id > beg) {
            const int seekDelta = 2 * (tok.id - beg);
            // A timestamp earlier than the last one, with text between them, fails the slot: last
            // at beg + 50 (delta 100), some text, then beg + 30 (delta 60).
            if (s.hasTs && s.seekDelta > seekDelta && s.resultLen < i) {
                s.failed = true;
                return;
            }
            s.seekDelta = seekDelta;
            s.resultLen = i + 1;
            s.hasTs = true;
        }
        // The window is at its end when the last timestamp lies within 10 frames of seekEnd.
        const bool atEnd = s.hasTs && seek + s.seekDelta + 10 >= seekEnd;
        if (tok.id == vocab.eot || (params.max_tokens > 0 && i >= params.max_tokens) || atEnd) {
            // A hypothesis with no timestamp is kept whole only if the window reaches the end
            // anyway; otherwise it fails.
            if (s.resultLen == 0 && !params.no_timestamps) {
                if (seek + s.seekDelta + 10 >= seekEnd) {
                    s.resultLen = i + 1;
                } else {
                    s.failed = true;
                    return;
                }
            }
            // Without timestamps every token is the result and the window advances by a full
            // chunk.
            if (params.single_segment || params.no_timestamps) {
                s.resultLen = i + 1;
                s.seekDelta = kChunkCentis;
            }
            s.completed = true;
            return;
        }
        // At the last step an unfinished slot fails if it has no timestamp or its last one lies
        // before half the window.
        if (i == nMax - 1 && (s.resultLen == 0 || s.seekDelta < kChunkCentis / 2))
            s.failed = true;
    }
};

} // namespace

int runFull(whisper_context &ctx, const whisper_full_params &params, const float *samples, int nSamples)
{
    // Returns 0 on success or a negative code: -2 bad samples or mel, -3 language, -4 too many
    // decoders, -5 audio_ctx beyond the model, -6 encoding stopped or failed, -8 prompt stage, -9
    // a token step. Segments are rebuilt on every call.
    ctx.segments.clear();
    Engine &engine = *ctx.engine;
    const Model &model = *ctx.model;
    const HParams &hp = model.hp;
    const Vocab &vocab = model.vocab;
    Timings &tm = ctx.timings;
    const int nThreads = std::max(1, params.n_threads);
    ctx.lastThreads = nThreads;

    // Without samples the mel of the previous call (or whisper_pcm_to_mel) is used.
    if (nSamples < 0 || (nSamples > 0 && !samples))
        return -2;
    if (nSamples > 0) {
        const auto t0 = Clock::now();
        if (!engine.melFromPcm(samples, nSamples, nThreads))
            return -2;
        tm.melMs += msSince(t0);
    }

    // Language: English-only models have no language token; multilingual ones
    // take the requested language or detect it from the first window.
    const bool autoLanguage = !params.language || !*params.language || std::strcmp(params.language, "auto") == 0;
    int langId = 0;
    if (vocab.multilingual && !autoLanguage) {
        langId = languageIndex(params.language);
        if (langId < 0)
            return -3;
    }
    // Detection encodes the first window at the offset, decodes sot alone as sequence 0 and
    // compares the logits of up to 100 language ids; the strict comparison keeps the first of
    // equal values.
    if ((autoLanguage || params.detect_language) && vocab.multilingual && model.hasWeights) {
        const int nCtx = params.audio_ctx > 0 ? std::min(params.audio_ctx, hp.n_audio_ctx) : hp.n_audio_ctx;
        if (engine.mel.n_len <= 0 || !engine.encode(params.offset_ms / 10, nCtx, nThreads))
            return -3;
        engine.kv().clear();
        const BatchToken sot{vocab.sot, 0, 0};
        if (!engine.decode(&sot, 1, nThreads))
            return -3;
        const float *l = engine.logits();
        int best = -1;
        for (int k = 0; k < vocab.num_languages && k < 100; ++k) {
            const int id = vocab.sot + 1 + k;
            if (id < hp.n_vocab && (best < 0 || l[id] > l[vocab.sot + 1 + best]))
                best = k;
        }
        if (best < 0)
            return -3;
        langId = best;
    }
    // With detect_language the call ends after detection, with no segments.
    if (params.detect_language)
        return 0;

    // Positions count 10 ms mel frames, so offset 5000 ms starts at 500; duration_ms 0 runs to the
    // end of the original mel.
    const int seekStart = params.offset_ms / 10;
    const int seekEnd = params.duration_ms == 0 ? engine.mel.n_len_org : seekStart + params.duration_ms / 10;
    // Less than 10 frames (100 ms) of audio yields no segments.
    if (seekEnd < seekStart + 10)
        return 0;

    std::vector<float> temperatures;
    if (params.temperature_inc > 0.0f) {
        // Temperature 0.0 with increment 0.2 gives 0, 0.2, ..., 1.0; the 1e-6 margin keeps 1.0
        // despite rounding in the sums. A start above 1 leaves the list empty, hence the fallback
        // below.
        for (float t = params.temperature; t < 1.0f + 1e-6f; t += params.temperature_inc)
            temperatures.push_back(t);
    } else {
        temperatures.push_back(params.temperature);
    }
    if (temperatures.empty())
        temperatures.push_back(params.temperature);

    const bool beam = params.strategy == WHISPER_SAMPLING_BEAM_SEARCH;
    const int bestOf = std::max(1, params.greedy.best_of);
    const int beamSize = std::max(1, params.beam_search.beam_size);
    // Each decoder needs its own slot and KV sequence, so their count is bounded by
    // Engine::kMaxSequences.
    const int nDecoders = beam ? std::max(bestOf, beamSize) : bestOf;
    if (nDecoders > Engine::kMaxSequences)
        return -4;
    if (params.audio_ctx > hp.n_audio_ctx)
        return -5;
    const int nCtx = params.audio_ctx > 0 ? params.audio_ctx : hp.n_audio_ctx;

    // Every call starts its generators afresh, so the same audio always gives the same text.
    ctx.slots.resize(size_t(nDecoders));
    for (int j = 0; j < nDecoders; ++j)
        ctx.slots[size_t(j)].rng.seed(uint32_t(j));

    if (params.no_context)
        ctx.promptPast.clear();
    {
        std::vector<int> initial;
        // Explicit prompt tokens win over initial_prompt; ids outside the vocabulary are dropped.
        if (params.prompt_tokens && params.prompt_n_tokens > 0) {
            for (int i = 0; i < params.prompt_n_tokens; ++i)
                if (params.prompt_tokens[i] >= 0 && params.prompt_tokens[i] < hp.n_vocab)
                    initial.push_back(params.prompt_tokens[i]);
        } else if (params.initial_prompt && *params.initial_prompt) {
            // Greedy longest match against the vocabulary.
            const std::string text = params.initial_prompt;
            // Only ids below eot are matched, the longest at each position; a byte no token starts
            // with is skipped. With tokens a, ab and c, the text abc becomes ab, c.
            size_t i = 0;
            while (i < text.size()) {
                int bestId = -1;
                size_t bestLen = 0;
                for (int id = 0; id < vocab.n_file_tokens && id < vocab.eot; ++id) {
                    const std::string &tok = vocab.tokens[size_t(id)];
                    if (tok.size() > bestLen && text.compare(i, tok.size(), tok) == 0) {
                        bestLen = tok.size();
                        bestId = id;
                    }
                }
                if (bestId < 0) {
                    ++i;
                    continue;
                }
                initial.push_back(bestId);
                i += bestLen;
            }
        }
        // New prompt tokens go before the history kept from earlier calls.
        ctx.promptPast.insert(ctx.promptPast.begin(), initial.begin(), initial.end());
    }

    bool noTimestamps = params.no_timestamps;
    // Distilled models (two decoder layers) were trained without timestamps.
    if (hp.n_text_layer == 2 && hp.n_vocab != 51866)
        noTimestamps = true;
    // Decoding keeps a reference to this copy, which carries the resolved no_timestamps and lives
    // until runFull returns.
    whisper_full_params p = params;
    p.no_timestamps = noTimestamps;
    Decoding d(ctx, p);

    // The fixed start of every prompt: sot, then for multilingual models the language and task
    // tokens, then notimestamps when timestamps are off.
    std::vector<int> promptInit{vocab.sot};
    if (vocab.multilingual) {
        promptInit.push_back(vocab.sot + 1 + langId);
        promptInit.push_back(params.translate ? vocab.translate : vocab.transcribe);
    }
    if (noTimestamps)
        promptInit.push_back(vocab.notimestamps);

    if (!model.hasWeights)
        return 0; // a weightless test model yields no segments

    // nMax caps sampled tokens per window and maxPromptCtx the prompt history; with n_text_ctx 448
    // they are 220 and at most 224.
    const int nMax = hp.n_text_ctx / 2 - 4;
    const int maxPromptCtx = std::min(params.n_max_text_ctx, hp.n_text_ctx / 2);
    const int beg = vocab.beg;
    d.seekEnd = seekEnd;

    const AbortCheck abort{params.abort_callback, params.abort_callback_user_data};
    int seek = seekStart;
    // Each pass decodes the window at seek and advances seek by the accepted result.
    while (seek + 10 < seekEnd) {
        if (abort())
            return -6;
        d.seek = seek;
        {
            const auto t0 = Clock::now();
            if (!engine.encode(seek, nCtx, nThreads, abort))
                return -6;
            tm.encodeMs += msSince(t0);
            ++tm.nEncode;
        }
        // A later window within 500 frames (5 s) of the end decodes without history.
        if (seek > seekStart && seek + 500 >= seekEnd)
            ctx.promptPast.clear();

        // bestId and noSpeechProb outlive the temperature loop for building segments.
        int bestId = 0;
        float noSpeechProb = 0;
        std::vector<int> prompt;
        for (size_t ti = 0; ti < temperatures.size(); ++ti) {
            const float t = temperatures[ti];
            // Greedy at temperature 0 needs one slot and beam search beamSize; sampling uses
            // bestOf slots.
            const int nDec = t == 0.0f ? (beam ? beamSize : 1) : bestOf;
            for (int j = 0; j < nDec; ++j) {
                Slot &s = ctx.slots[size_t(j)];
                // Each attempt starts from empty hypotheses, with seekDelta defaulting to a whole
                // window.
                s.tokens.clear();
                s.sumLogprobsAll = 0;
                s.sumLogprobs = s.avgLogprobs = s.score = -std::numeric_limits<double>::infinity();
                s.entropy = 0;
                s.resultLen = 0;
                s.seekDelta = kChunkCentis;
                s.failed = s.completed = s.hasTs = false;
            }

            prompt.clear();
            int nTake = 0;
            // History is used only below temperature 0.5 and when n_max_text_ctx is positive:
            // prev, then the newest nTake past tokens. With maxPromptCtx 224 and 300 past tokens,
            // the last 223 are taken.
            if (params.n_max_text_ctx > 0 && t < 0.5f && !ctx.promptPast.empty()) {
                nTake = std::min(maxPromptCtx - 1, int(ctx.promptPast.size()));
                nTake = std::max(nTake, 0);
                prompt.push_back(vocab.prev);
                prompt.insert(prompt.end(), ctx.promptPast.end() - nTake, ctx.promptPast.end());
            }
            prompt.insert(prompt.end(), promptInit.begin(), promptInit.end());

            if (abort())
                return -8;
            // The prompt is decoded afresh as sequence 0, with logits only for its last token, in
            // row 0.
            engine.kv().clear();
            {
                std::vector<BatchToken> batch;
                for (size_t i = 0; i < prompt.size(); ++i)
                    batch.push_back({prompt[i], 0, i + 1 == prompt.size() ? 0 : -1});
                if (!d.decodeBatch(batch, tm, true))
                    return -8;
            }
            const auto tSample = Clock::now();
            {
                // Probability of "no speech" from the raw logits of the last prompt position.
                const float *raw = engine.logits();
                float mx = kNegInf;
                for (int i = 0; i < hp.n_vocab; ++i)
                    mx = std::max(mx, raw[i]);
                double sum = 0;
                for (int i = 0; i < hp.n_vocab; ++i)
                    sum += std::exp(double(raw[i] - mx));
                noSpeechProb = float(std::exp(double(raw[vocab.nosp] - mx) - std::log(sum)));
            }
            // Slot 0 filters once; the others copy its distributions and share its prompt cells by
            // reference count, so the prompt is decoded only once.
            d.processLogits(ctx.slots[0], engine.logits(), t);
            for (int j = 1; j < nDec; ++j) {
                Slot &s = ctx.slots[size_t(j)];
                s.logits = ctx.slots[0].logits;
                s.logprobs = ctx.slots[0].logprobs;
                s.probs = ctx.slots[0].probs;
                engine.kv().copySequence(j, 0);
            }
            tm.sampleMs += msSince(tSample);

            for (int i = 0; i < nMax; ++i) {
                const auto tPick = Clock::now();
                if (beam) {
                    struct Candidate {
                        int src;
                        TokenData td;
                        double sum;
                    };
                    std::vector<Candidate> pool;
                    // Each live slot proposes beamSize continuations, its top ids at temperature 0
                    // or samples otherwise, each scored by the cumulative log-probability it would
                    // reach.
                    for (int j = 0; j < nDec; ++j) {
                        Slot &s = ctx.slots[size_t(j)];
                        if (s.completed || s.failed)
                            continue;
                        TokenData ts;
                        d.timestampData(s, ts, beg);
                        if (t == 0.0f) {
                            for (int id : d.topK(s, beamSize))
                                pool.push_back({j, d.tokenFor(s, id, ts), s.sumLogprobsAll + s.logprobs[size_t(id)]});
                        } else {
                            for (int k = 0; k < beamSize; ++k) {
                                const int id = d.sample(s);
                                pool.push_back({j, d.tokenFor(s, id, ts), s.sumLogprobsAll + s.logprobs[size_t(id)]});
                            }
                        }
                    }
                    // Highest sum first, then lower source slot, then lower id, so equal scores
                    // order the same way on every run.
                    std::stable_sort(pool.begin(), pool.end(), [](const Candidate &a, const Candidate &b) {
                        if (a.sum != b.sum)
                            return a.sum > b.sum;
                        if (a.src != b.src)
                            return a.src < b.src;
                        return a.td.id < b.td.id;
                    });
                    // Distinct hypotheses only; with fewer of them than live
                    // beams, the best are taken again.
                    auto sameSequence = [&](const Candidate &a, const Candidate &b) {
                        // Two candidates are the same hypothesis when they add the same id to
                        // identical token histories, even from different slots.
                        if (a.td.id != b.td.id)
                            return false;
                        if (a.src == b.src)
                            return true;
                        const auto &x = ctx.slots[size_t(a.src)].tokens, &y = ctx.slots[size_t(b.src)].tokens;
                        if (x.size() != y.size())
                            return false;
                        for (size_t k = 0; k < x.size(); ++k)
                            if (x[k].id != y[k].id)
                                return false;
                        return true;
                    };
                    std::vector<Candidate> distinct;
                    for (const Candidate &c : pool) {
                        bool dup = false;
                        for (const Candidate &e : distinct)
                            if (sameSequence(c, e)) {
                                dup = true;
                                break;
                            }
                        if (!dup)
                            distinct.push_back(c);
                    }
                    std::vector<std::pair<int, int>> moves; // (slot, source slot)
                    std::vector<Candidate> chosen;
                    // Live slots take distinct candidates in rank order, cycling when there are
                    // fewer: three live slots and two candidates give c0, c1, c0. Completed and
                    // failed slots keep their state.
                    int cursor = 0;
                    for (int j = 0; j < nDec; ++j) {
                        const Slot &s = ctx.slots[size_t(j)];
                        if (s.completed || s.failed || distinct.empty())
                            continue;
                        const Candidate &c = distinct[size_t(cursor % int(distinct.size()))];
                        ++cursor;
                        moves.push_back({j, c.src});
                        chosen.push_back(c);
                    }
                    // Take copies of the sources before any slot is overwritten:
                    // only what a hypothesis carries, not a whole slot with its
                    // generator and distributions at every step.
                    struct Carried {
                        std::vector<TokenData> tokens;
                        int seekDelta, resultLen;
                        bool hasTs;
                    };
                    // A slot can be a destination and also another's source, so every source is
                    // copied first.
                    std::vector<Carried> sources;
                    sources.reserve(moves.size());
                    for (const auto &mv : moves) {
                        const Slot &src = ctx.slots[size_t(mv.second)];
                        sources.push_back({src.tokens, src.seekDelta, src.resultLen, src.hasTs});
                    }
                    // The cache is remapped with the same moves, so each slot's cells match its
                    // new token history.
                    engine.kv().remapSequences(moves);
                    for (size_t k = 0; k < moves.size(); ++k) {
                        Slot &s = ctx.slots[size_t(moves[k].first)];
                        s.tokens = std::move(sources[k].tokens);
                        s.tokens.push_back(chosen[k].td);
                        // sumLogprobsAll becomes the candidate's cumulative sum.
                        s.sumLogprobsAll = chosen[k].sum;
                        s.seekDelta = sources[k].seekDelta;
                        s.hasTs = sources[k].hasTs;
                        s.resultLen = sources[k].resultLen;
                    }
                } else {
                    for (int j = 0; j < nDec; ++j) {
                        Slot &s = ctx.slots[size_t(j)];
                        if (s.completed || s.failed)
                            continue;
                        TokenData ts;
                        d.timestampData(s, ts, 0);
                        int id = 0;
                        if (t == 0.0f) {
                            // Greedy takes the most probable id, the lowest one on a tie.
                            float best = -1.0f;
                            for (int k = 0; k < hp.n_vocab; ++k)
                                if (s.probs[size_t(k)] > best) {
                                    best = s.probs[size_t(k)];
                                    id = k;
                                }
                        } else {
                            id = d.sample(s);
                        }
                        const TokenData td = d.tokenFor(s, id, ts);
                        s.tokens.push_back(td);
                        // Greedy and sampled slots extend only their own history and cache
                        // sequence, so no remapping is needed.
                        s.sumLogprobsAll += td.plog;
                    }
                }
                bool anyLive = false;
                for (int j = 0; j < nDec; ++j) {
                    Slot &s = ctx.slots[size_t(j)];
                    if (s.completed || s.failed)
                        continue;
                    // afterToken may complete or fail the slot; when no slot is live, sampling for
                    // this window ends.
                    d.afterToken(s, i, nMax);
                    anyLive = anyLive || !(s.completed || s.failed);
                }
                tm.sampleMs += msSince(tPick);
                if (!anyLive)
                    break;

                std::vector<BatchToken> batch;
                std::vector<int> rows;
                // Each live slot feeds its last token into its own sequence; logits row r belongs
                // to slot rows[r].
                for (int j = 0; j < nDec; ++j) {
                    const Slot &s = ctx.slots[size_t(j)];
                    if (s.completed || s.failed)
                        continue;
                    batch.push_back({s.tokens.back().id, j, int(batch.size())});
                    rows.push_back(j);
                }
                if (abort())
                    return -9;
                if (!d.decodeBatch(batch, tm, false))
                    return -9;
                const auto tFilter = Clock::now();
                // processLogits prepares each slot's distributions for the next step.
                for (size_t r = 0; r < rows.size(); ++r)
                    d.processLogits(ctx.slots[size_t(rows[r])], engine.logits() + r * size_t(hp.n_vocab), t);
                tm.sampleMs += msSince(tFilter);
            }

            // Rank the hypotheses of this temperature.
            double bestScore = -std::numeric_limits<double>::infinity();
            for (int j = 0; j < nDec; ++j) {
                Slot &s = ctx.slots[size_t(j)];
                if (s.failed)
                    continue;
                // Tokens are cut to resultLen, through the last accepted timestamp.
                s.tokens.resize(size_t(std::min<int>(s.resultLen, int(s.tokens.size()))));
                if (s.resultLen > 0) {
                    double sum = 0;
                    for (const TokenData &td : s.tokens)
                        sum += td.plog;
                    s.sumLogprobs = sum;
                    s.avgLogprobs = sum / s.resultLen;
                    // Without a length penalty the score is the average log-probability; with one
                    // it is sum / ((5 + n) / 6)^penalty, so n = 20 and penalty 1.0 divide by about
                    // 4.17.
                    double penalty = s.resultLen;
                    if (params.length_penalty > 0.0f)
                        penalty = std::pow((5.0 + s.resultLen) / 6.0, double(params.length_penalty));
                    s.score = sum / penalty;
                    // Entropy of the last 32 ids detects repetition: 32 equal ids give 0, two ids
                    // 16 times each give ln 2, about 0.69. A result longer than 32 tokens with
                    // entropy below entropy_thold fails.
                    const size_t n = std::min<size_t>(32, s.tokens.size());
                    std::vector<int> ids;
                    for (size_t k = s.tokens.size() - n; k < s.tokens.size(); ++k)
                        ids.push_back(s.tokens[k].id);
                    std::sort(ids.begin(), ids.end());
                    double entropy = 0;
                    for (size_t a = 0; a < ids.size();) {
                        size_t b = a;
                        while (b < ids.size() && ids[b] == ids[a])
                            ++b;
                        const double pr = double(b - a) / double(ids.size());
                        entropy -= pr * std::log(pr);
                        a = b;
                    }
                    s.entropy = entropy;
                    if (s.resultLen > 32 && entropy < params.entropy_thold) {
                        s.failed = true;
                        continue;
                    }
                }
                // The comparison is strict, so the first slot wins a tie and a slot with no result
                // (score -inf) never replaces a selection.
                if (bestScore < s.score) {
                    bestScore = s.score;
                    bestId = j;
                }
            }
            const Slot &best = ctx.slots[size_t(bestId)];
            const bool last = ti + 1 == temperatures.size();
            // The next temperature is tried when the best failed, or when its average
            // log-probability is low while the window does not look silent; the last temperature
            // is always accepted.
            if (!last && (best.failed || (best.avgLogprobs < params.logprob_thold && noSpeechProb < params.no_speech_thold)))
                continue;
            break;
        }

        // Segments of the window.
        const Slot &best = ctx.slots[size_t(bestId)];
        const std::vector<TokenData> &tokens = best.tokens;
        int seekDelta = best.seekDelta;
        // A silent window emits no segments and adds none of its tokens to the history, though
        // seek still advances.
        const bool noSpeech = noSpeechProb > params.no_speech_thold && best.avgLogprobs < params.logprob_thold;

        // The new history is the past part of this window's prompt, between prev and the fixed
        // start, followed by the accepted tokens.
        const bool promptHadHistory = !prompt.empty() && prompt[0] == vocab.prev;
        std::vector<int> past;
        if (promptHadHistory)
            past.assign(prompt.begin() + 1, prompt.end() - ptrdiff_t(promptInit.size()));
        if (!noSpeech)
            for (int k = 0; k < best.resultLen && k < int(tokens.size()); ++k)
                past.push_back(tokens[size_t(k)].id);
        ctx.promptPast = std::move(past);

        // Records one segment over tokens [i0, i1) and, with print_realtime, prints it at once.
        auto emit = [&](int64_t t0, int64_t t1, const std::string &text, size_t i0, size_t i1) {
            Segment sg;
            sg.t0 = t0;
            sg.t1 = t1;
            sg.text = text;
            sg.tokens.assign(tokens.begin() + ptrdiff_t(i0), tokens.begin() + ptrdiff_t(i1));
            sg.noSpeechProb = noSpeechProb;
            if (params.print_realtime) {
                if (params.print_timestamps)
                    std::printf("[%s --> %s]  %s\n", toTimestamp(t0).c_str(), toTimestamp(t1).c_str(), text.c_str());
                else
                    std::printf("%s", text.c_str());
                std::fflush(stdout);
            }
            ctx.segments.push_back(std::move(sg));
        };
        if (!tokens.empty() && !noSpeech) {
            // Times are seek plus two frames per timestamp step: seek 3000 and tid beg + 25 give
            // 3050.
            int64_t t0 = seek + 2 * int64_t(tokens[0].tid - beg);
            std::string text;
            size_t i0 = 0;
            // Each timestamp token closes a segment at its time; in a run of timestamps the last
            // sets the next start. Text after the last timestamp ends at seek + seekDelta, and
            // special tokens enter the text only with print_special.
            for (size_t i = 0; i < tokens.size(); ++i) {
                const TokenData &tk = tokens[i];
                if (params.print_special || tk.id < vocab.eot)
                    text += vocab.tokens[size_t(tk.id)];
                if (tk.id > beg && !params.single_segment) {
                    const int64_t t1 = seek + 2 * int64_t(tk.tid - beg);
                    if (!text.empty())
                        emit(t0, t1, text, i0, i + 1);
                    text.clear();
                    t0 = t1;
                    while (i + 1 < tokens.size() && tokens[i + 1].id > beg) {
                        ++i;
                        t0 = seek + 2 * int64_t(tokens[i].tid - beg);
                    }
                    i0 = i + 1;
                }
            }
            if (!text.empty())
                emit(t0, seek + seekDelta, text, i0, tokens.size());
        }

        // A window ending with text and then one timestamp advances a full window, capped by what
        // remains, instead of stopping at that timestamp.
        const bool singleTimestampEnding = tokens.size() > 1 && tokens[tokens.size() - 2].id < beg
                                           && tokens.back().id > beg;
        if (singleTimestampEnding)
            seekDelta = std::min(seekEnd - seek, kChunkCentis);
        seek += seekDelta;
    }
    return 0;
}

} // namespace lq::speech
