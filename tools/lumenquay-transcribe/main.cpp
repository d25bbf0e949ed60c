// lumenquay-transcribe: runs the speech engine on a WAV file and reports the
// text, the tokens, the time of each stage and the peak memory.
//
//   lumenquay-transcribe --model FILE --audio WAV [--threads N] [--greedy|--beam N]
//                        [--temperature-inc X] [--json]
// Bench options (fixed-length runs for speed comparisons, not for transcripts):
//   --force-eot N   every hypothesis ends with its N-th token
//   --no-eot        no hypothesis may end (the slowest case: every temperature fails)
//   --runs N        calls on one loaded model; figures are of the median call
#include "wavreader.h"
#include "whisper.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <sys/resource.h>

namespace {

// Defaults stand when a flag is absent. A negative temperatureInc keeps the library's increment,
// and zero threads picks a count from the cores.
struct Options {
    std::string model, audio;
    int threads = 0;
    bool greedy = false;
    int beam = 5;
    float temperatureInc = -1.0f;
    bool json = false;
    int forceEot = 0;
    bool noEot = false;
    int runs = 1;
};

// Reaches benchFilter through the callback's user pointer. eot is the model's end-of-text token
// id, read once after the model loads.
struct BenchFilter {
    int forceEot = 0;
    bool noEot = false;
    int eot = 0;
};

// Called on each decoding step's logits. With noEot the end token can never be chosen. With
// forceEot N, once a hypothesis holds N-1 tokens (nTokens + 1 >= N), every id below eot is masked
// and eot keeps logit 0. For N = 3 the mask starts when nTokens is 2, so the third token is eot.
// Ids above eot are left as they are.
void benchFilter(whisper_context *, whisper_state *, const whisper_token_data *, int nTokens, float *logits, void *user)
{
    const auto *f = static_cast<const BenchFilter *>(user);
    if (f->noEot)
        logits[f->eot] = -INFINITY;
    if (f->forceEot > 0 && nTokens + 1 >= f->forceEot) {
        const float keep = 0.0f;
        for (int i = 0; i < f->eot; ++i)
            logits[i] = -INFINITY;
        logits[f->eot] = keep;
    }
}

void usage()
{
    std::fprintf(stderr, "usage: lumenquay-transcribe --model FILE --audio WAV [--threads N] [--greedy|--beam N]\n"
                         "                            [--temperature-inc X] [--json]\n"
                         "bench options: [--force-eot N | --no-eot] [--runs N]\n");
}

// Returns false on an unknown flag, and on a value flag given last, because value() then yields
// null and the chain falls to the final else. The later of --greedy and --beam wins, since --beam
// clears greedy. atoi reads non-numeric text as 0, and --runs is then raised to 1.
bool parse(int argc, char **argv, Options &o)
{
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&]() -> const char * { return i + 1 < argc ? argv[++i] : nullptr; };
        const char *v = nullptr;
        if (a == "--model" && (v = value())) o.model = v;
        else if (a == "--audio" && (v = value())) o.audio = v;
        else if (a == "--threads" && (v = value())) o.threads = std::atoi(v);
        else if (a == "--greedy") o.greedy = true;
        else if (a == "--beam" && (v = value())) { o.beam = std::atoi(v); o.greedy = false; }
        else if (a == "--temperature-inc" && (v = value())) o.temperatureInc = float(std::atof(v));
        else if (a == "--json") o.json = true;
        else if (a == "--force-eot" && (v = value())) o.forceEot = std::atoi(v);
        else if (a == "--no-eot") o.noEot = true;
        else if (a == "--runs" && (v = value())) o.runs = std::max(1, std::atoi(v));
        else return false;
    }
    return !o.model.empty() && !o.audio.empty();
}

std::string jsonString(const std::string &s)
{
    std::string out = "\"";
    for (unsigned char c : s) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", c);
                out += buf;
            } else {
                out += char(c);
            }
        }
    }
    return out + "\"";
}

// The unit is whatever the platform uses for ru_maxrss, which is kilobytes on Linux. It is read
// after all runs, so it covers the model load and every call.
long peakRssKb()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

} // namespace

int main(int argc, char **argv)
{
    Options o;
    if (!parse(argc, argv, o)) {
        usage();
        return 2;
    }
    std::vector<float> pcm;
    std::string error;
    if (!readWav16kMono(o.audio, pcm, error)) {
        std::fprintf(stderr, "lumenquay-transcribe: %s\n", error.c_str());
        return 1;
    }
    const auto tLoad = std::chrono::steady_clock::now();
    whisper_context *ctx = whisper_init_from_file_with_params(o.model.c_str(), whisper_context_default_params());
    if (!ctx)
        return 1;
    const double loadMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - tLoad).count();

    // The application's parameters unless --greedy asks for the library defaults.
    whisper_full_params p = whisper_full_default_params(o.greedy ? WHISPER_SAMPLING_GREEDY : WHISPER_SAMPLING_BEAM_SEARCH);
    // hardware_concurrency may report 0, hence the floor of 1. Without --threads the count is
    // cores minus two, clamped to 1..8: 12 cores give 8, 4 give 2, 2 give 1.
    const int cores = int(std::max(1u, std::thread::hardware_concurrency()));
    p.n_threads = o.threads > 0 ? o.threads : std::clamp(cores - 2, 1, 8);
    if (!o.greedy) {
        p.beam_search.beam_size = o.beam;
        p.offset_ms = 0;
        p.translate = false;
        p.no_context = true;
        p.no_timestamps = true;
        p.single_segment = true;
        p.print_special = false;
        p.print_progress = false;
        // This is off under --json, so stdout holds only the JSON object.
        p.print_realtime = !o.json;
        p.print_timestamps = true;
        p.language = "en";
    }
    if (o.temperatureInc >= 0.0f)
        p.temperature_inc = o.temperatureInc;
    // filter outlives every run, so the user-data pointer stays valid. The callback is installed
    // only for the two bench options.
    BenchFilter filter{o.forceEot, o.noEot, whisper_token_eot(ctx)};
    if (o.forceEot > 0 || o.noEot) {
        p.logits_filter_callback = benchFilter;
        p.logits_filter_callback_user_data = &filter;
    }

    struct Run {
        double total, mel, encode, decode;
    };
    std::vector<Run> runs;
    for (int r = 0; r < o.runs; ++r) {
        // The reset makes mel_ms and encode_ms belong to this call alone.
        whisper_reset_timings(ctx);
        const auto t0 = std::chrono::steady_clock::now();
        const int rc = whisper_full(ctx, p, pcm.data(), int(pcm.size()));
        const double total = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        // On failure no figures are printed, even for earlier calls that succeeded.
        if (rc != 0) {
            std::fprintf(stderr, "lumenquay-transcribe: whisper_full failed (%d)\n", rc);
            whisper_free(ctx);
            return 1;
        }
        const whisper_timings *t = whisper_get_timings(ctx);
        // decode is the part of the wall-clock total not taken by mel and encode, so it also holds
        // any other work inside whisper_full.
        runs.push_back({total, t->mel_ms, t->encode_ms, total - t->mel_ms - t->encode_ms});
    }
    // The first call is kept as the cold figure. With more than one run it is dropped before
    // sorting, and the median is the element at size/2: 5 runs leave 4 warm calls and pick the
    // third fastest. A single run is both median and cold.
    std::vector<Run> sorted = runs;
    const Run cold = runs.front();
    if (runs.size() > 1)
        sorted.erase(sorted.begin()); // the median of the warm calls
    std::sort(sorted.begin(), sorted.end(), [](const Run &a, const Run &b) { return a.total < b.total; });
    const Run med = sorted[sorted.size() / 2];

    // Segments are read after the loop, so text and tokens come from the last call.
    std::string text;
    const int nSeg = whisper_full_n_segments(ctx);
    for (int i = 0; i < nSeg; ++i)
        text += whisper_full_get_segment_text(ctx, i);
    const long rss = peakRssKb();

    if (o.json) {
        std::string out = "{\"text\": " + jsonString(text) + ", \"segments\": [";
        for (int i = 0; i < nSeg; ++i) {
            out += i ? ", " : "";
            out += "{\"text\": " + jsonString(whisper_full_get_segment_text(ctx, i)) + ", \"tokens\": [";
            for (int k = 0; k < whisper_full_n_tokens(ctx, i); ++k)
                out += (k ? ", " : "") + std::to_string(whisper_full_get_token_id(ctx, i, k));
            out += "]}";
        }
        char buf[512];
        std::snprintf(buf, sizeof buf,
                      "], \"timings_ms\": {\"mel\": %.3f, \"encode\": %.3f, \"decode\": %.3f, \"total\": %.3f}, "
                      "\"peak_rss_kb\": %ld, \"load_ms\": %.1f, \"cold_total_ms\": %.3f, \"runs\": %d, \"threads\": %d}",
                      med.mel, med.encode, med.decode, med.total, rss, loadMs, cold.total, int(runs.size()), p.n_threads);
        out += buf;
        std::printf("%s\n", out.c_str());
    } else {
        std::printf("text: %s\n", text.c_str());
        for (int i = 0; i < nSeg; ++i) {
            std::printf("segment %d tokens:", i);
            for (int k = 0; k < whisper_full_n_tokens(ctx, i); ++k)
                std::printf(" %d", whisper_full_get_token_id(ctx, i, k));
            std::printf("\n");
        }
        std::printf("threads %d, load %.1f ms\n", p.n_threads, loadMs);
        // The printed count excludes the cold call whenever there were several runs.
        std::printf("time (median of %zu): mel %.1f ms, encode %.1f ms, decode %.1f ms, total %.1f ms (cold %.1f ms)\n",
                    sorted.size(), med.mel, med.encode, med.decode, med.total, cold.total);
        std::printf("peak memory: %ld kB\n", rss);
        whisper_print_timings(ctx);
    }
    whisper_free(ctx);
    return 0;
}
