// Writes small GGML whisper model files for tests: a valid model of tiny
// dimensions with deterministic weights, as records that a test can break.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QtEndian>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

// One tensor record as bytes() writes it. A test can change any field, such as the type or a
// dimension, to make the record disagree with its data.
struct ModelRecord {
    QByteArray name;
    QList<qint32> dims; // innermost first
    qint32 type = 0;    // 0 f32, 1 f16
    QByteArray data;
};

// Holds every part of the file as plain fields. bytes() serialises them in one pass, so a test
// edits fields or tensors before calling it.
struct ModelFile {
    qint32 magic = 0x67676d6c;
    // n_vocab, n_audio_ctx, n_audio_state, n_audio_head, n_audio_layer, n_text_ctx,
    // n_text_state, n_text_head, n_text_layer, n_mels, ftype
    qint32 hp[11] = {51864, 8, 32, 2, 1, 16, 32, 2, 1, 80, 1};
    qint32 filterBands = 80, filterBins = 201;
    QList<QByteArray> vocab;
    qint32 vocabCount = std::numeric_limits<qint32>::min(); // min: the size of `vocab`
    QList<ModelRecord> tensors;

    // Appends v as four little-endian bytes, whatever the host byte order.
    static void put32(QByteArray &out, qint32 v)
    {
        char b[4];
        qToLittleEndian(v, b);
        out.append(b, 4);
    }

    // Writes in order: magic, the 11 hyperparameters, the filter sizes and filterBands x
    // filterBins floats, the vocabulary count, each token as length then bytes, then per tensor
    // its dimension count, name length, type, dimensions, name and data. Nothing is checked, so
    // inconsistent fields are written as they stand.
    QByteArray bytes() const
    {
        QByteArray out;
        put32(out, magic);
        for (qint32 v : hp)
            put32(out, v);
        put32(out, filterBands);
        put32(out, filterBins);
        // Filter values cycle through 0, 0.01, ..., 0.06 by index. With the defaults that makes 80
        // x 201 = 16080 floats.
        for (int i = 0; i < filterBands * filterBins; ++i) {
            const float f = (i % 7) * 0.01f;
            out.append(reinterpret_cast<const char *>(&f), 4);
        }
        // The sentinel writes the real number of tokens; any other value is written as it is.
        put32(out, vocabCount == std::numeric_limits<qint32>::min() ? qint32(vocab.size()) : vocabCount);
        for (const QByteArray &t : vocab) {
            put32(out, qint32(t.size()));
            out += t;
        }
        for (const ModelRecord &r : tensors) {
            put32(out, qint32(r.dims.size()));
            put32(out, qint32(r.name.size()));
            put32(out, r.type);
            for (qint32 d : r.dims)
                put32(out, d);
            out += r.name;
            out += r.data;
        }
        return out;
    }

    // Returns the index of the first tensor with that name, or -1 when there is none.
    int indexOf(const QByteArray &name) const
    {
        for (int i = 0; i < tensors.size(); ++i)
            if (tensors[i].name == name)
                return i;
        return -1;
    }
};

// Returns n values of a fixed linear congruential sequence started from seed, written as 2-byte
// halves or 4-byte floats.
inline QByteArray testValues(qint64 n, bool half, quint32 seed)
{
    QByteArray out(int(n * (half ? 2 : 4)), Qt::Uninitialized);
    quint32 x = seed * 2654435761u + 1;
    for (qint64 i = 0; i < n; ++i) {
        x = x * 1664525u + 1013904223u;
        // x >> 8 keeps 24 bits, so the quotient lies in [0, 1) and v in [-0.1, 0.1).
        const float v = (float(x >> 8) / float(1 << 24) - 0.5f) * 0.2f;
        if (half) {
            // exact in half precision: multiples of 1/1024 in [-0.1, 0.1]
            const float h = std::round(v * 1024.0f) / 1024.0f;
            quint32 bits;
            std::memcpy(&bits, &h, 4);
            quint16 hb = 0;
            if (h != 0.0f) {
                // Rebiases the exponent from 127 to 15 and keeps the top 10 mantissa bits. This is
                // exact because h is k/1024 with |k| at most 102, which needs at most 7
                // significant bits. For example, h = 51/1024 = 1.59375 x 2^-5 gives e = 10. Zero
                // is skipped because its rebiased exponent would go negative.
                const int e = int((bits >> 23) & 0xff) - 127 + 15;
                hb = quint16(((bits >> 16) & 0x8000) | (e << 10) | ((bits >> 13) & 0x3ff));
            }
            std::memcpy(out.data() + 2 * i, &hb, 2);
        } else {
            std::memcpy(out.data() + 4 * i, &v, 4);
        }
    }
    return out;
}

// A complete f16 model of the given file's dimensions.
inline ModelFile validTestModel()
{
    ModelFile f;
    f.vocab = {QByteArray("a"), QByteArray(" "), QByteArray("hello"), QByteArray(" world")};
    // With the default hyperparameters, S = 32, A = 8, T = 16, M = 80 and V = 51864.
    const qint32 S = f.hp[2], A = f.hp[1], T = f.hp[5], M = f.hp[9], V = f.hp[0];
    quint32 seed = 1;
    // Each call takes the next seed, so no two tensors share values. The element count is the
    // product of the dimensions, for example {32, 128} gives 4096.
    auto add = [&](const QByteArray &name, QList<qint32> dims, bool half) {
        qint64 n = 1;
        for (qint32 d : dims)
            n *= d;
        f.tensors.append({name, dims, half ? 1 : 0, testValues(n, half, seed++)});
    };
    // Adds one block under prefix p. The key gets no bias, unlike query, value and out. Decoder
    // blocks (cross true) add cross-attention and its norm.
    auto block = [&](const QByteArray &p, bool cross) {
        add(p + "attn_ln.weight", {S}, false);
        add(p + "attn_ln.bias", {S}, false);
        const QList<QByteArray> attentions = cross ? QList<QByteArray>{"attn", "cross_attn"} : QList<QByteArray>{"attn"};
        for (const QByteArray &a : attentions) {
            const QByteArray q = p + a;
            add(q + ".query.weight", {S, S}, true);
            add(q + ".query.bias", {S}, false);
            add(q + ".key.weight", {S, S}, true);
            add(q + ".value.weight", {S, S}, true);
            add(q + ".value.bias", {S}, false);
            add(q + ".out.weight", {S, S}, true);
            add(q + ".out.bias", {S}, false);
        }
        if (cross) {
            add(p + "cross_attn_ln.weight", {S}, false);
            add(p + "cross_attn_ln.bias", {S}, false);
        }
        add(p + "mlp_ln.weight", {S}, false);
        add(p + "mlp_ln.bias", {S}, false);
        add(p + "mlp.0.weight", {S, 4 * S}, true);
        add(p + "mlp.0.bias", {4 * S}, false);
        add(p + "mlp.2.weight", {4 * S, S}, true);
        add(p + "mlp.2.bias", {S}, false);
    };
    // Attention, MLP, convolution and token-embedding weights are half precision; positional
    // embeddings, biases and norms are f32.
    add("encoder.positional_embedding", {S, A}, false);
    add("encoder.conv1.weight", {3, M, S}, true);
    add("encoder.conv1.bias", {1, S}, false);
    add("encoder.conv2.weight", {3, S, S}, true);
    add("encoder.conv2.bias", {1, S}, false);
    // Adds hp[4] encoder blocks here and hp[8] decoder blocks below.
    for (int i = 0; i < f.hp[4]; ++i)
        block("encoder.blocks." + QByteArray::number(i) + ".", false);
    add("encoder.ln_post.weight", {S}, false);
    add("encoder.ln_post.bias", {S}, false);
    add("decoder.positional_embedding", {S, T}, false);
    // Spans the full n_vocab: 32 x 51864 halves, about 3.3 MB, however few tokens the vocab list
    // holds.
    add("decoder.token_embedding.weight", {S, V}, true);
    for (int i = 0; i < f.hp[8]; ++i)
        block("decoder.blocks." + QByteArray::number(i) + ".", true);
    add("decoder.ln.weight", {S}, false);
    add("decoder.ln.bias", {S}, false);
    return f;
}
