// The text decoder: token and position embedding, transformer blocks with
// self-attention over the sequence so far and cross-attention over the
// audio, then the logits.
#include "engine.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace lq::speech {

// Refuses to run until an encode has filled the cross-attention caches. Tokens are then placed,
// embedded, passed through each decoder layer in turn (self-attention, cross-attention,
// feed-forward on m_dx) and finally turned into logits.
bool Engine::decode(const BatchToken *batch, int n, int nThreads)
{
    const Model &md = m_model;
    const HParams &hp = md.hp;
    if (!md.hasWeights || m_encodedCtx <= 0 || n <= 0 || n > hp.n_text_ctx)
        return false;
    pool(nThreads);
    std::vector<int> pos(static_cast<size_t>(n)), cell(static_cast<size_t>(n));
    if (!placeTokens(batch, n, pos.data(), cell.data()))
        return false;
    embed(batch, n, pos.data());
    for (size_t li = 0; li < md.decoder.size(); ++li) {
        const DecoderLayer &l = md.decoder[li];
        decoderSelfAttention(l, int(li), batch, n, pos.data(), cell.data());
        decoderCrossAttention(l, int(li), n);
        feedForward(m_dx.data(), m_dxn.data(), m_dhidden.data(), n, l.mlp_ln_w, l.mlp_ln_b, l.mlp_0_w, l.mlp_0_b,
                    l.mlp_2_w, l.mlp_2_b, m_decActs);
    }
    return computeLogits(batch, n);
}

// Gives every token its position and cache cell first, so that later tokens
// of one sequence see the earlier ones of the same batch.
bool Engine::placeTokens(const BatchToken *batch, int n, int *pos, int *cell)
{
    const HParams &hp = m_model.hp;
    for (int i = 0; i < n; ++i) {
        const BatchToken &bt = batch[i];
        // A token must name an existing cache sequence and a vocabulary id.
        if (bt.seq < 0 || bt.seq >= m_kv.sequences() || bt.token < 0 || bt.token >= hp.n_vocab)
            return false;
        // The position is the sequence length before this token's cell is appended, so two tokens
        // of one sequence in a batch, with 5 already cached, get positions 5 and 6.
        pos[i] = m_kv.sequenceLength(bt.seq);
        if (pos[i] >= hp.n_text_ctx)
            return false;
        // A negative cell means the cache has no room.
        cell[i] = m_kv.appendCell(bt.seq);
        if (cell[i] < 0)
            return false;
    }
    return true;
}

void Engine::embed(const BatchToken *batch, int n, const int *pos)
{
    const Model &md = m_model;
    const size_t Ss = size_t(md.hp.n_text_state);
    // One task per token: its row is the token embedding plus the positional embedding at its own
    // position.
    m_pool->run(n, [&](int i, int) {
        float *row = m_dx.data() + size_t(i) * Ss;
        weightRow(md.tok_emb, batch[i].token, row);
        const float *p = md.dec_pos.f32() + size_t(pos[i]) * Ss;
        for (size_t j = 0; j < Ss; ++j)
            row[j] += p[j];
    });
}

// x += SelfAttn(LN(x)); keys and values go to the cache first, each query
// attends to its own sequence up to its own position.
void Engine::decoderSelfAttention(const DecoderLayer &l, int layer, const BatchToken *batch, int n, const int *pos,
                                  const int *cell)
{
    const Model &md = m_model;
    const HParams &hp = md.hp;
    const KernelTable &k = *m_k;
    const int S = hp.n_text_state, H = hp.n_text_head, d = S / H;
    const size_t Ss = size_t(S);
    const float scale = 1.0f / std::sqrt(float(d));
    float *x = m_dx.data();

    layerNormRows(x, m_dxn.data(), n, l.attn_ln_w, l.attn_ln_b);
    Activations a = prepare(m_dxn.data(), n, S, Ss, md.wtype, m_decActs);
    const Product qkv[3] = {{&l.attn_q_w, m_dq.data(), Ss, l.attn_q_b.f32(), false},
                            {&l.attn_k_w, m_dk.data(), Ss, nullptr, false},
                            {&l.attn_v_w, m_dv.data(), Ss, l.attn_v_b.f32(), false}};
    multiply(a, qkv, 3);
    for (int i = 0; i < n; ++i) {
        // Each token's key and value are stored at half precision in its cell before any attention
        // runs, which is what lets later tokens of the batch attend to earlier ones.
        k.toHalf(m_dk.data() + size_t(i) * Ss, m_kv.k(layer, cell[i]), Ss);
        k.toHalf(m_dv.data() + size_t(i) * Ss, m_kv.v(layer, cell[i]), Ss);
    }
    // The cache is at half precision; queries and weights meet it there.
    m_pool->run(n * H, [&](int task, int) {
        // Tasks cover token × head: with 8 heads, task 19 is token 2, head 3.
        const int i = task / H, h = task % H;
        const std::vector<int> &cells = m_kv.cells(batch[i].seq);
        // Causal: a query sees its sequence's cells for positions 0 through its own, inclusive.
        const int len = pos[i] + 1;
        float *scores = m_dscores.data() + size_t(task) * size_t(hp.n_text_ctx);
        // The head size must not exceed 256 to fit this buffer.
        float q[256];
        k.roundToHalf(m_dq.data() + size_t(i) * Ss + size_t(h * d), q, size_t(d));
        // The maximum is subtracted inside expShifted so the exponentials cannot overflow; its
        // result is used as the normaliser.
        float mx = -INFINITY;
        for (int j = 0; j < len; ++j) {
            scores[j] = k.dotHalf(q, m_kv.k(layer, cells[size_t(j)]) + h * d, d) * scale;
            mx = std::max(mx, scores[j]);
        }
        const float inv = 1.0f / k.expShifted(scores, len, 1.0f, mx);
        for (int j = 0; j < len; ++j)
            scores[j] = roundToFp16(scores[j] * inv);
        float *o = m_dattn.data() + size_t(i) * Ss + size_t(h * d);
        for (int j = 0; j < d; ++j)
            o[j] = 0.0f;
        // The head's output is the weighted sum of the cached value rows.
        for (int j = 0; j < len; ++j)
            k.axpyHalf(scores[j], m_kv.v(layer, cells[size_t(j)]) + h * d, o, d);
    });
    a = prepare(m_dattn.data(), n, S, Ss, md.wtype, m_decActs);
    // The final true adds the projection into x, giving the residual.
    multiply(a, l.attn_out_w, x, Ss, l.attn_out_b.f32(), true);
}

// x += CrossAttn(LN(x)) over the keys and values of the last encode.
void Engine::decoderCrossAttention(const DecoderLayer &l, int layer, int n)
{
    const Model &md = m_model;
    const KernelTable &k = *m_k;
    const int S = md.hp.n_text_state, H = md.hp.n_text_head, d = S / H;
    const size_t Ss = size_t(S), A = size_t(md.hp.n_audio_ctx);
    const int nCtx = m_encodedCtx;
    const float scale = 1.0f / std::sqrt(float(d));
    float *x = m_dx.data();

    layerNormRows(x, m_dxn.data(), n, l.cross_ln_w, l.cross_ln_b);
    Activations a = prepare(m_dxn.data(), n, S, Ss, md.wtype, m_decActs);
    multiply(a, l.cross_q_w, m_dq.data(), Ss, l.cross_q_b.f32(), false);
    // Each layer's cache block is sized for the full audio context, even when fewer positions were
    // encoded.
    const uint16_t *kc = m_crossK.data() + size_t(layer) * A * Ss;
    const uint16_t *vc = m_crossV.data() + size_t(layer) * A * Ss;
    // Queries are grouped in chunks per head: with a chunk of 4 and 10 tokens there are 3 chunks,
    // the last holding 2.
    const int chunks = (n + kTokenChunk - 1) / kTokenChunk;
    m_pool->run(H * chunks, [&](int task, int thread) {
        const int h = task / chunks, c = task % chunks;
        const int i0 = c * kTokenChunk, m = std::min(kTokenChunk, n - i0);
        // Key and value blocks per head use the encoded length as their stride, matching the
        // layout written by crossKeysValues.
        k.crossAttention(m_dq.data() + size_t(i0) * Ss + size_t(h * d), Ss, m, d,
                         kc + size_t(h) * size_t(d) * size_t(nCtx), size_t(nCtx), nCtx,
                         vc + size_t(h) * size_t(nCtx) * size_t(d), scale,
                         m_dattn.data() + size_t(i0) * Ss + size_t(h * d), Ss, m_scratch[size_t(thread)].scores);
    });
    a = prepare(m_dattn.data(), n, S, Ss, md.wtype, m_decActs);
    multiply(a, l.cross_out_w, x, Ss, l.cross_out_b.f32(), true);
}

// Final norm and the product with the token embedding, for the tokens whose
// logits are asked for; their rows must be consecutive, in batch order.
bool Engine::computeLogits(const BatchToken *batch, int n)
{
    const Model &md = m_model;
    const HParams &hp = md.hp;
    const size_t Ss = size_t(hp.n_text_state);
    // Rows that want logits must be consecutive: the first sets the starting row and each next
    // must be one more.
    int first = -1, count = 0;
    for (int i = 0; i < n; ++i) {
        if (batch[i].logitsRow < 0)
            continue;
        if (first < 0)
            first = batch[i].logitsRow;
        if (batch[i].logitsRow != first + count || batch[i].logitsRow >= hp.n_text_ctx)
            return false;
        // Rows wanting logits are packed into m_dattn, which is free once the layers are done, so
        // the norm and product run only on them.
        std::memcpy(m_dattn.data() + size_t(count) * Ss, m_dx.data() + size_t(i) * Ss, Ss * 4);
        ++count;
    }
    // No token asked for logits: success without computing any.
    if (count == 0)
        return true;
    layerNormRows(m_dattn.data(), m_dxn.data(), count, md.dec_ln_w, md.dec_ln_b);
    const Activations a = prepare(m_dxn.data(), count, hp.n_text_state, Ss, md.wtype, m_decActs);
    // The token embedding doubles as the output projection; results start at row first of the
    // logits buffer.
    multiply(a, md.tok_emb, m_logits.data() + size_t(first) * size_t(hp.n_vocab), size_t(hp.n_vocab), nullptr, false);
    return true;
}

} // namespace lq::speech
