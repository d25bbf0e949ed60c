// Whisper GGML model files with seeded pseudo-random weights, for tests and
// benches: the mel filters and the vocabulary come from a real (weightless)
// file, every weight is a pure function of (seed, tensor name, element index).
#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>

namespace fixtures {

enum class WeightType { F32, F16, Q8_0, Q5_1 };

// Shapes a random decoder into something that behaves a little like a
// transcriber under greedy decoding: a pair of timestamps every eight
// positions, timestamps that move forward with the position, and a
// disfavoured end token. `plain` turns all of it off.
struct Structure {
    double logitGain = 5.0;   // decoder.ln scaled up, token embedding scaled down by this
    double posAmp = 5.0;      // timestamp trigger added at positions p % posPeriod < posWidth
    int posPeriod = 8;
    int posWidth = 2;
    double rotAmp = 8.0;      // time phase (cos, sin) added at every position
    double secPerPos = 0.2;   // phase advance per position, in seconds of the 30 s window
    double tsGain = 4.0;      // timestamp rows get tsGain * trigger (logit units)
    double tsRot = 2.0;       // timestamp k rows get tsRot * phase of k
    double tsNoise = 0.1;     // random part of the timestamp rows is scaled by this
    double eotGain = 6.0;     // the end-token row gets -eotGain * trigger
    double triggerBias = -1.5;

    static Structure plain();
};

struct ModelSpec {
    WeightType type = WeightType::F16;
    int state = 64;
    int audioHead = 4;
    int audioLayer = 2;
    int textHead = 4;
    int textLayer = 3;
    int audioCtx = 1500;
    int textCtx = 448;
    uint64_t seed = 1234;
    double embScale = 0; // bound of the token-embedding rows in logit units; 0: 4 / sqrt(state)
    Structure structure;
};

bool parseWeightType(const QString &name, WeightType *type);

// The file's bytes; `reference` gives the filters and the vocabulary. Empty
// with `error` set when the reference is not a whisper file.
QByteArray writeModel(const QByteArray &reference, const ModelSpec &spec, QString *error);

} // namespace fixtures
