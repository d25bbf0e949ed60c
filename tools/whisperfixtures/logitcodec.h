// A lossless, compact form of a model's logit vectors (float32, one per
// vocabulary entry). The logits of a whisper decoder are the token-embedding
// matrix times one hidden vector, so the file keeps the model's name, a
// least-squares fit of that vector, and per entry the difference between the
// stored float and the fit, counted in representable floats (a few units
// each). The reference's logits of our random test models shrink from 200 KB
// to about 25 KB per vector this way.
#pragma once

#include <QByteArray>
#include <QString>

namespace fixtures {

// `modelName` is the model's path as the packed file names it (relative to the
// fixture folder); `model` its bytes.
QByteArray packLogits(const QByteArray &model, const QString &modelName, const QByteArray &logits, QString *error);

// The model's name a packed file refers to; empty when the file is not one.
QString packedLogitsModel(const QByteArray &packed);

// The exact float32 bytes that were packed.
QByteArray unpackLogits(const QByteArray &packed, const QByteArray &model, QString *error);

} // namespace fixtures
