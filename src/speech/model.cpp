/*
 * Loads a GGML whisper model from a file or a memory buffer through the ByteSource interface. The
 * stream is read in order: magic, eleven header integers checked by checkHParams, the mel filter
 * bank, then the vocabulary, which is padded with generated names for ids the file does not list.
 * expectedTensors then derives from the header every tensor name, shape and type. From that table
 * loadModel sizes one aligned arena and checks that the remaining bytes can hold every record
 * before it allocates, then copies each record into its slot, laying float matrix weights out as
 * panels. Errors return null with a message in error, and a stream that ends after the vocabulary
 * yields a model without weights.
 */
#include "model.h"

#include "buffer.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <string_view>
#include <unordered_map>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lq::speech {

namespace {

// Compared against the first four bytes read in host byte order.
constexpr uint32_t kMagic = 0x67676d6c;
// Smallest vocabulary accepted; setupSpecialTokens treats 51865 and above as multilingual.
constexpr int32_t kEnglishVocab = 51864;

// Upper bounds well above every published model; they only keep a corrupted
// header from asking for absurd amounts of memory.
constexpr int32_t kMaxVocab = 1 << 17;
constexpr int32_t kMaxAudioCtx = 1500;
constexpr int32_t kMaxTextCtx = 4096;
constexpr int32_t kMaxState = 8192;
constexpr int32_t kMaxHeads = 128;
constexpr int32_t kMaxLayers = 128;
constexpr int32_t kMaxMels = 512;
constexpr int32_t kMaxHeadDim = 256; // the attention kernels keep one head's query on the stack
constexpr uint32_t kMaxTokenBytes = 1 << 16;
constexpr int32_t kMaxNameBytes = 256;

const char *const kLanguages[] = {
    "en", "zh", "de", "es", "ru", "ko", "fr", "ja", "pt", "tr", "pl", "ca", "nl", "ar", "sv", "it", "id",
    "hi", "fi", "vi", "he", "uk", "el", "ms", "cs", "ro", "da", "hu", "ta", "no", "th", "ur", "hr", "bg",
    "lt", "la", "mi", "ml", "cy", "sk", "te", "fa", "lv", "bn", "sr", "az", "sl", "kn", "et", "mk", "br",
    "eu", "is", "hy", "ne", "mn", "bs", "kk", "sq", "sw", "gl", "mr", "pa", "si", "km", "sn", "yo", "so",
    "af", "oc", "ka", "be", "tg", "sd", "gu", "am", "yi", "lo", "uz", "fo", "ht", "ps", "tk", "nn", "mt",
    "sa", "lb", "my", "bo", "tl", "mg", "as", "tt", "haw", "ln", "ha", "ba", "jw", "su", "yue",
};
// Derived from the array, so a code added to the list is counted automatically.
constexpr int kLanguageCount = int(sizeof(kLanguages) / sizeof(kLanguages[0]));

// Where a model's bytes come from.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Both sources fail without reading when n exceeds remaining(), which lets loadModel check
    // sizes before it allocates.
    virtual bool read(void *dst, size_t n) = 0;
    virtual uint64_t remaining() const = 0;
};

class FileSource : public ByteSource {
public:
    // size is the length reported by fstat; reads past it fail even if the file grows meanwhile.
    FileSource(FILE *f, uint64_t size) : m_f(f), m_left(size) {}
    bool read(void *dst, size_t n) override
    {
        if (n > m_left)
            return false;
        if (n && std::fread(dst, 1, n, m_f) != n)
            return false;
        m_left -= n;
        return true;
    }
    uint64_t remaining() const override { return m_left; }

private:
    FILE *m_f;
    uint64_t m_left;
};

class BufferSource : public ByteSource {
public:
    BufferSource(const void *data, size_t size) : m_p(static_cast<const uint8_t *>(data)), m_left(size) {}
    bool read(void *dst, size_t n) override
    {
        if (n > m_left)
            return false;
        if (n)
            std::memcpy(dst, m_p, n);
        m_p += n;
        m_left -= n;
        return true;
    }
    uint64_t remaining() const override { return m_left; }

private:
    const uint8_t *m_p;
    uint64_t m_left;
};

// What the file must hold under one name.
struct Expected {
    std::string name;
    Tensor *slot;
    GgmlType type;
    int64_t ne[4];
    // Set by expectedTensors; loadModel reshapes these weights and stores them as panels instead
    // of copying them.
    bool matrix = false; // a weight of a matrix product (kept as panels when f32/f16)
    // dataBytes is the size of the record's payload; arenaBytes can be larger once panel padding
    // is added; arenaOffset is always a multiple of kAlign.
    size_t dataBytes = 0;
    size_t arenaBytes = 0;
    size_t arenaOffset = 0;
    // Lets loadModel reject a second record of the same name and report any name that never
    // appeared.
    bool seen = false;
};

// The file type is 1000 x the quantisation-format version + the weight type.
// Float files carry no version; quantised ones the version whose block layouts
// this engine reads (the older layouts differ). Anything else would be read
// with the wrong sizes and fail somewhere far from the real cause.
constexpr int32_t kQuantVersion = 2;

// Example: 2002 gives Q4_0 with version 2, so it is accepted; 1 gives F16 with version 0, also
// accepted; 1001 gives F16 with version 1 and is rejected.
bool weightType(int32_t ftype, GgmlType &wtype)
{
    if (ftype < 0)
        return false;
    switch (ftype % 1000) {
    case 0: wtype = GgmlType::F32; break;
    case 1: wtype = GgmlType::F16; break;
    case 2: wtype = GgmlType::Q4_0; break;
    case 3: wtype = GgmlType::Q4_1; break;
    case 7: wtype = GgmlType::Q8_0; break;
    case 8: wtype = GgmlType::Q5_0; break;
    case 9: wtype = GgmlType::Q5_1; break;
    default: return false;
    }
    return ftype / 1000 == (isQuantized(wtype) ? kQuantVersion : 0);
}

// Returns an empty string when every field is in range, otherwise the first problem found.
std::string checkHParams(const HParams &hp)
{
    auto within = [](int32_t v, int32_t lo, int32_t hi) { return v >= lo && v <= hi; };
    if (!within(hp.n_vocab, kEnglishVocab, kMaxVocab))
        return "vocabulary size " + std::to_string(hp.n_vocab) + " out of range";
    if (!within(hp.n_audio_ctx, 1, kMaxAudioCtx) || !within(hp.n_text_ctx, 16, kMaxTextCtx))
        return "context sizes out of range";
    if (!within(hp.n_audio_state, 1, kMaxState) || hp.n_text_state != hp.n_audio_state)
        return "state sizes out of range or different";
    // The range checks come first in each || chain, so a head count of zero fails before it is
    // used as a divisor here or in the division below.
    if (!within(hp.n_audio_head, 1, kMaxHeads) || !within(hp.n_text_head, 1, kMaxHeads)
        || hp.n_audio_state % hp.n_audio_head != 0 || hp.n_text_state % hp.n_text_head != 0)
        return "head count out of range or not a divisor of the state size";
    if (hp.n_audio_state / hp.n_audio_head > kMaxHeadDim || hp.n_text_state / hp.n_text_head > kMaxHeadDim)
        return "attention heads wider than " + std::to_string(kMaxHeadDim);
    if (!within(hp.n_audio_layer, 1, kMaxLayers) || !within(hp.n_text_layer, 1, kMaxLayers))
        return "layer count out of range";
    if (!within(hp.n_mels, 1, kMaxMels))
        return "mel band count out of range";
    GgmlType w;
    if (!weightType(hp.ftype, w))
        return "unknown file type " + std::to_string(hp.ftype);
    // Checking the audio state is enough, because the text state was required to equal it.
    if (isQuantized(w) && hp.n_audio_state % kQuantBlock != 0)
        return "state size is not a multiple of the quantisation block";
    return {};
}

// Example: 51865 is multilingual with 99 languages, so dt = 1 and translate = 50358; 51864 is
// English-only with dt = 0; 51866 gives 100 languages and dt = 2.
void setupSpecialTokens(Vocab &v, int32_t n_vocab)
{
    v.multilingual = n_vocab >= 51865;
    v.num_languages = n_vocab - 51765 - (v.multilingual ? 1 : 0);
    const int32_t dt = v.multilingual ? v.num_languages - 98 : 0;
    v.eot = v.multilingual ? 50257 : 50256;
    v.sot = v.multilingual ? 50258 : 50257;
    v.translate = 50357 + dt;
    v.transcribe = 50358 + dt;
    v.solm = 50359 + dt;
    v.prev = 50360 + dt;
    v.nosp = 50361 + dt;
    v.notimestamps = 50362 + dt;
    v.beg = 50363 + dt;
}

// Ids above beg are timestamp tokens numbered from 1; ids just after sot are language tokens,
// indexed into kLanguages when the table is long enough.
std::string syntheticTokenName(const Vocab &v, int32_t id)
{
    if (id > v.beg)
        return "[_TT_" + std::to_string(id - v.beg) + "]";
    if (id == v.eot) return "[_EOT_]";
    if (id == v.sot) return "[_SOT_]";
    if (id == v.translate) return "[_TRANSLATE_]";
    if (id == v.transcribe) return "[_TRANSCRIBE_]";
    if (id == v.solm) return "[_SOLM_]";
    if (id == v.prev) return "[_PREV_]";
    if (id == v.nosp) return "[_NOSP_]";
    if (id == v.notimestamps) return "[_NOT_]";
    if (id == v.beg) return "[_BEG_]";
    if (id > v.sot && id <= v.sot + v.num_languages) {
        const int lang = id - v.sot - 1;
        if (lang < kLanguageCount)
            return std::string("[_LANG_") + kLanguages[lang] + "]";
    }
    return "[_extra_token_" + std::to_string(id) + "]";
}

// The single table from tensor kinds to file names, shapes and types.
std::vector<Expected> expectedTensors(Model &m)
{
    const HParams &hp = m.hp;
    const int64_t S = hp.n_audio_state, A = hp.n_audio_ctx, T = hp.n_text_ctx, M = hp.n_mels, V = hp.n_vocab;
    const GgmlType W = m.wtype, C = m.ctype, F = GgmlType::F32;
    std::vector<Expected> e;
    auto add = [&](std::string name, Tensor &t, GgmlType type, int64_t ne0, int64_t ne1 = 1, int64_t ne2 = 1) {
        // In an f32 model F equals W, so the name test is what keeps positional embeddings out of
        // panel layout.
        const bool matrix = ne1 > 1 && (type == W || type == C) && name.find("positional") == std::string::npos;
        e.push_back(Expected{std::move(name), &t, type, {ne0, ne1, ne2, 1}, matrix});
    };
    // Encoder and decoder blocks share the self-attention and MLP layout.
    const auto addSelfAttention = [&](const std::string &p, auto &l) {
        add(p + "attn_ln.weight", l.attn_ln_w, F, S);
        add(p + "attn_ln.bias", l.attn_ln_b, F, S);
        add(p + "attn.query.weight", l.attn_q_w, W, S, S);
        add(p + "attn.query.bias", l.attn_q_b, F, S);
        add(p + "attn.key.weight", l.attn_k_w, W, S, S);
        add(p + "attn.value.weight", l.attn_v_w, W, S, S);
        add(p + "attn.value.bias", l.attn_v_b, F, S);
        add(p + "attn.out.weight", l.attn_out_w, W, S, S);
        add(p + "attn.out.bias", l.attn_out_b, F, S);
    };
    const auto addMlp = [&](const std::string &p, auto &l) {
        add(p + "mlp_ln.weight", l.mlp_ln_w, F, S);
        add(p + "mlp_ln.bias", l.mlp_ln_b, F, S);
        add(p + "mlp.0.weight", l.mlp_0_w, W, S, 4 * S);
        add(p + "mlp.0.bias", l.mlp_0_b, F, 4 * S);
        add(p + "mlp.2.weight", l.mlp_2_w, W, 4 * S, S);
        add(p + "mlp.2.bias", l.mlp_2_b, F, S);
    };
    add("encoder.positional_embedding", m.enc_pos, F, S, A);
    // Kernel of width 3 over M input channels and S outputs; C is F16 for every non-F32 file,
    // quantised ones included.
    add("encoder.conv1.weight", m.conv1_w, C, 3, M, S);
    add("encoder.conv1.bias", m.conv1_b, F, 1, S);
    add("encoder.conv2.weight", m.conv2_w, C, 3, S, S);
    add("encoder.conv2.bias", m.conv2_b, F, 1, S);
    add("encoder.ln_post.weight", m.enc_ln_post_w, F, S);
    add("encoder.ln_post.bias", m.enc_ln_post_b, F, S);
    m.encoder.resize(size_t(hp.n_audio_layer));
    for (int i = 0; i < hp.n_audio_layer; ++i) {
        EncoderLayer &l = m.encoder[size_t(i)];
        const std::string p = "encoder.blocks." + std::to_string(i) + ".";
        addSelfAttention(p, l);
        addMlp(p, l);
    }
    add("decoder.positional_embedding", m.dec_pos, F, S, T);
    add("decoder.token_embedding.weight", m.tok_emb, W, S, V);
    add("decoder.ln.weight", m.dec_ln_w, F, S);
    add("decoder.ln.bias", m.dec_ln_b, F, S);
    m.decoder.resize(size_t(hp.n_text_layer));
    for (int i = 0; i < hp.n_text_layer; ++i) {
        DecoderLayer &l = m.decoder[size_t(i)];
        const std::string p = "decoder.blocks." + std::to_string(i) + ".";
        addSelfAttention(p, l);
        add(p + "cross_attn_ln.weight", l.cross_ln_w, F, S);
        add(p + "cross_attn_ln.bias", l.cross_ln_b, F, S);
        add(p + "cross_attn.query.weight", l.cross_q_w, W, S, S);
        add(p + "cross_attn.query.bias", l.cross_q_b, F, S);
        add(p + "cross_attn.key.weight", l.cross_k_w, W, S, S);
        add(p + "cross_attn.value.weight", l.cross_v_w, W, S, S);
        add(p + "cross_attn.value.bias", l.cross_v_b, F, S);
        add(p + "cross_attn.out.weight", l.cross_out_w, W, S, S);
        add(p + "cross_attn.out.bias", l.cross_out_b, F, S);
        addMlp(p, l);
    }
    return e;
}

constexpr size_t kAlign = 64;

// Works only because kAlign is a power of two; 100 rounds up to 128, and 128 stays 128.
size_t alignUp(size_t n) { return (n + kAlign - 1) & ~(kAlign - 1); }

// Interleaves the rows of a matrix into panels (see Tensor::panels), in tiles
// of kPanel x kPanel so that reads and writes both stay in cache.
template <class T, class Convert>
void interleave(const T *src, T *dst, int64_t K, int64_t N, Convert convert)
{
    // Panel p holds rows p*kPanel to p*kPanel+kPanel-1, with element k of row j at panel[k*kPanel
    // + j]; rows at or past N are written as zeros so the last panel is full.
    const int64_t panels = (N + kPanel - 1) / kPanel;
    for (int64_t p = 0; p < panels; ++p) {
        T *panel = dst + size_t(p * K) * kPanel;
        for (int64_t k0 = 0; k0 < K; k0 += kPanel) {
            const int64_t k1 = std::min<int64_t>(K, k0 + kPanel);
            for (int64_t j = 0; j < kPanel; ++j) {
                const int64_t n = p * kPanel + j;
                const T *row = n < N ? src + size_t(n * K) : nullptr;
                for (int64_t k = k0; k < k1; ++k)
                    panel[size_t(k) * kPanel + size_t(j)] = row ? convert(row[k]) : T(0);
            }
        }
    }
}

// Writes over t.data, which must already point to arenaBytes of space sized for the padded rows;
// t.ne must already be the two-dimensional K x N shape.
void toPanels(const uint8_t *rowMajor, Tensor &t, bool roundHalf)
{
    const int64_t K = t.ne[0], N = t.ne[1];
    uint8_t *out = const_cast<uint8_t *>(t.data);
    if (t.type == GgmlType::F16) {
        interleave(reinterpret_cast<const uint16_t *>(rowMajor), reinterpret_cast<uint16_t *>(out), K, N,
                   [](uint16_t v) { return v; });
    } else if (roundHalf) {
        interleave(reinterpret_cast<const float *>(rowMajor), reinterpret_cast<float *>(out), K, N,
                   [](float v) { return roundToFp16(v); });
    } else {
        interleave(reinterpret_cast<const float *>(rowMajor), reinterpret_cast<float *>(out), K, N,
                   [](float v) { return v; });
    }
    t.panels = true;
}
} // namespace

// Frees with the byte count recorded at allocation, which is the aligned arena size.
void ArenaFree::operator()(uint8_t *p) const { freeLarge(p, bytes); }

// Exact, case-sensitive match; null or an unknown code gives -1.
int languageIndex(const char *code)
{
    if (!code)
        return -1;
    for (int i = 0; i < kLanguageCount; ++i)
        if (std::strcmp(code, kLanguages[i]) == 0)
            return i;
    return -1;
}

namespace {

std::unique_ptr<Model> loadModel(ByteSource &src, std::string &error)
{
    // Returns nullptr, which converts to an empty unique_ptr at each return fail(...).
    auto fail = [&](std::string msg) {
        error = std::move(msg);
        return nullptr;
    };
    auto m = std::make_unique<Model>();

    uint32_t magic = 0;
    if (!src.read(&magic, 4))
        return fail("file too short for a model header");
    if (magic != kMagic)
        return fail("not a GGML whisper model (bad magic)");

    // Eleven int32 fields in host byte order, assigned in the same order as the HParams members.
    int32_t h[11];
    if (!src.read(h, sizeof h))
        return fail("truncated header");
    HParams &hp = m->hp;
    hp = HParams{h[0], h[1], h[2], h[3], h[4], h[5], h[6], h[7], h[8], h[9], h[10]};
    if (std::string bad = checkHParams(hp); !bad.empty())
        return fail("invalid header: " + bad);
    // Already validated by checkHParams, so the result cannot be false here.
    weightType(hp.ftype, m->wtype);
    m->ctype = m->wtype == GgmlType::F32 ? GgmlType::F32 : GgmlType::F16;

    // Mel filters: one row of frequency bins per band of a 400-point transform.
    int32_t fh[2];
    if (!src.read(fh, sizeof fh))
        return fail("truncated mel filters");
    // 201 bins of a 400-point transform; computeLogMel also rejects any other width.
    if (fh[0] != hp.n_mels || fh[1] != 201)
        return fail("mel filters of " + std::to_string(fh[0]) + " x " + std::to_string(fh[1])
                    + " do not fit the model");
    m->filters.n_mel = fh[0];
    m->filters.n_fft = fh[1];
    const uint64_t filterBytes = uint64_t(fh[0]) * uint64_t(fh[1]) * 4;
    // Checked before the resize, so a corrupt count cannot allocate more than the source still
    // holds.
    if (filterBytes > src.remaining())
        return fail("truncated mel filters");
    m->filters.data.resize(size_t(fh[0]) * size_t(fh[1]));
    if (!src.read(m->filters.data.data(), size_t(filterBytes)))
        return fail("truncated mel filters");

    // Vocabulary.
    int32_t count = 0;
    if (!src.read(&count, 4))
        return fail("truncated vocabulary");
    // Each listed token needs at least its 4-byte length prefix, so count * 4 bytes must remain.
    if (count < 0 || count > hp.n_vocab || uint64_t(count) * 4 > src.remaining())
        return fail("vocabulary of " + std::to_string(count) + " tokens does not fit the file");
    Vocab &v = m->vocab;
    setupSpecialTokens(v, hp.n_vocab);
    v.n_file_tokens = count;
    v.tokens.resize(size_t(hp.n_vocab));
    for (int32_t i = 0; i < count; ++i) {
        uint32_t len = 0;
        if (!src.read(&len, 4))
            return fail("vocabulary runs past the end of the file");
        // The length is bounded before the string is resized, for the same reason as the filter
        // check.
        if (len > kMaxTokenBytes || len > src.remaining())
            return fail("vocabulary runs past the end of the file");
        std::string &s = v.tokens[size_t(i)];
        s.resize(len);
        if (!src.read(s.data(), len))
            return fail("vocabulary runs past the end of the file");
    }
    // Ids the file does not list (count may be below n_vocab) get generated names, so tokens
    // always has n_vocab entries.
    for (int32_t i = count; i < hp.n_vocab; ++i)
        v.tokens[size_t(i)] = syntheticTokenName(v, i);

    // Tensors. A file that ends right after the vocabulary is a weightless
    // model (good for the mel and the vocabulary only).
    if (src.remaining() == 0)
        return m;

    std::vector<Expected> expected = expectedTensors(*m);
    std::unordered_map<std::string_view, Expected *> byName;
    uint64_t recordBytes = 0;
    size_t arenaBytes = 0;
    for (Expected &e : expected) {
        // Total element count; the rows are the elements divided by ne[0].
        const uint64_t n = uint64_t(e.ne[0]) * uint64_t(e.ne[1]) * uint64_t(e.ne[2]);
        const size_t row = rowBytes(e.type, e.ne[0]);
        // A row size of zero is treated as a shape this type cannot store.
        if (row == 0)
            return fail("tensor '" + e.name + "' cannot be stored as " + typeTraits(e.type).name);
        e.dataBytes = row * size_t(n / uint64_t(e.ne[0]));
        const int dims = e.ne[2] > 1 ? 3 : 1; // a lower bound is all this check needs
        // A lower bound on the record: 12 header bytes, at least one dimension (three when 3-D),
        // the name and the payload; the sum is the least the stream must still hold.
        recordBytes += 12 + 4 * uint64_t(dims) + e.name.size() + e.dataBytes;
        e.arenaBytes = e.dataBytes;
        if (e.matrix && !isQuantized(e.type)) {
            // A convolution kernel [3, C_in, C_out] counts as K = 3*C_in by N = C_out, matching
            // the reshape done when it is read.
            const uint64_t K = e.ne[2] > 1 ? uint64_t(e.ne[0] * e.ne[1]) : uint64_t(e.ne[0]);
            const uint64_t N = n / K;
            // Rows are rounded up to a whole number of panels so the zero padding written by
            // interleave fits in the slot.
            const uint64_t paddedRows = (N + kPanel - 1) / kPanel * kPanel;
            e.arenaBytes = size_t(paddedRows * K * uint64_t(typeTraits(e.type).blockBytes));
        }
        e.arenaOffset = arenaBytes;
        // Every slot starts on a kAlign boundary.
        arenaBytes += alignUp(e.arenaBytes);
        byName.emplace(e.name, &e);
    }
    // Everything the table expects must be in the file before anything that
    // large is allocated.
    if (recordBytes > src.remaining())
        return fail("file is shorter than its tensors (truncated?)");

    uint8_t *arena = static_cast<uint8_t *>(allocateLarge(alignUp(arenaBytes)));
    if (!arena)
        return fail("out of memory for " + std::to_string(arenaBytes) + " bytes of weights");
    m->arena = std::unique_ptr<uint8_t, ArenaFree>(arena, ArenaFree{alignUp(arenaBytes)});

    size_t loaded = 0;
    char name[kMaxNameBytes];
    std::vector<uint8_t> staging;
    while (src.remaining() > 0) {
        int32_t rec[3];
        if (src.remaining() < sizeof rec)
            break; // trailing bytes shorter than a record header end the list
        src.read(rec, sizeof rec);
        const int32_t nDims = rec[0], nameLen = rec[1], ttype = rec[2];
        if (nDims < 1 || nDims > 4)
            return fail("tensor record with " + std::to_string(nDims) + " dimensions");
        if (nameLen <= 0 || nameLen > kMaxNameBytes)
            return fail("tensor record with a name of " + std::to_string(nameLen) + " bytes");
        // Dimensions the record omits stay 1 and compare against the 1s in the table.
        int32_t dims[4] = {1, 1, 1, 1};
        if (!src.read(dims, size_t(nDims) * 4) || !src.read(name, size_t(nameLen)))
            return fail("truncated tensor record");
        const std::string_view nm(name, size_t(nameLen));
        auto it = byName.find(nm);
        if (it == byName.end())
            return fail("unknown tensor '" + std::string(nm) + "'");
        Expected &e = *it->second;
        if (e.seen)
            return fail("tensor '" + e.name + "' appears twice");
        // Rejects type codes the engine does not know before they are converted to GgmlType.
        if (!typeTraits(ttype))
            return fail("tensor '" + e.name + "' has unknown type " + std::to_string(ttype));
        for (int d = 0; d < 4; ++d) {
            if (dims[d] != e.ne[d])
                return fail("tensor '" + e.name + "' has the wrong shape");
        }
        if (GgmlType(ttype) != e.type)
            return fail("tensor '" + e.name + "' has type " + typeTraits(ttype)->name + ", expected "
                        + typeTraits(e.type).name);
        uint8_t *dst = arena + e.arenaOffset;
        Tensor &t = *e.slot;
        t.type = e.type;
        for (int d = 0; d < 4; ++d)
            t.ne[d] = e.ne[d];
        t.data = dst;
        if (e.matrix && !isQuantized(e.type)) {
            // A convolution kernel [3, C_in, C_out] is the matrix C_out x (3 C_in).
            if (t.ne[2] > 1) {
                t.ne[0] = e.ne[0] * e.ne[1];
                t.ne[1] = e.ne[2];
                t.ne[2] = 1;
            }
            // One buffer is reused and grows to the largest float matrix, so the copy happens once
            // per tensor.
            if (staging.size() < e.dataBytes)
                staging.resize(e.dataBytes);
            if (!src.read(staging.data(), e.dataBytes))
                return fail("tensor '" + e.name + "' is cut short (truncated file)");
            // The reference numerics run convolutions at half precision, f32 models included.
            const bool roundHalf = e.type == GgmlType::F32 && e.name.find(".conv") != std::string::npos;
            toPanels(staging.data(), t, roundHalf);
        } else {
            if (!src.read(dst, e.dataBytes))
                return fail("tensor '" + e.name + "' is cut short (truncated file)");
        }
        // Uses the reshaped ne[0], so a convolution row spans 3*C_in elements.
        t.rowStride = rowBytes(e.type, t.ne[0]);
        e.seen = true;
        ++loaded;
    }
    // Reports only the first missing name in table order.
    if (loaded != expected.size()) {
        for (const Expected &e : expected)
            if (!e.seen)
                return fail("tensor '" + e.name + "' is missing (" + std::to_string(loaded) + " of "
                            + std::to_string(expected.size()) + " present)");
    }
    // Set only when all expected tensors were read.
    m->hasWeights = true;
    return m;
}

} // namespace

std::unique_ptr<Model> loadModelFromFile(const char *path, std::string &error)
{
    if (!path) {
        error = "no path given";
        return nullptr;
    }
    // Opening a FIFO for reading waits for a writer, and a device may never
    // end: without O_NONBLOCK the open itself could hang before fstat can
    // refuse it.
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        error = std::strerror(errno);
        return nullptr;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        error = "not a regular file";
        return nullptr;
    }
    // On success the FILE owns fd and fclose closes it; on failure the descriptor must be closed
    // here.
    FILE *f = fdopen(fd, "rb");
    if (!f) {
        error = std::strerror(errno);
        close(fd);
        return nullptr;
    }
    FileSource src(f, uint64_t(st.st_size));
    auto m = loadModel(src, error);
    std::fclose(f);
    return m;
}

// Every part of the model is copied out of data, so the buffer only needs to outlive this call.
std::unique_ptr<Model> loadModelFromBuffer(const void *data, size_t size, std::string &error)
{
    BufferSource src(data, size);
    return loadModel(src, error);
}

} // namespace lq::speech
