// lumenquay-fixtures: builds the speech engine's test fixtures from what the
// repository keeps (tests/data/whisper), and writes random-weight models for
// benches.
//
//   lumenquay-fixtures unpack SOURCE_DIR OUT_DIR
//       copies the kept files, generates the models listed in models.txt,
//       unpacks every *.lgt file and checks each generated file against
//       SHA256SUMS (a mismatch is an error and leaves no file behind)
//   lumenquay-fixtures model --ref FILE --out FILE [--type f32|f16|q8_0|q5_1]
//       [--state N] [--audio-head N] [--audio-layer N] [--text-head N]
//       [--text-layer N] [--seed N] [--emb-scale X] [--eot-gain X] [--plain]
//       e.g. tiny.en's dimensions: --state 384 --audio-head 6 --audio-layer 4
//       --text-head 6 --text-layer 4
//   lumenquay-fixtures pack-logits --root DIR --model REL --logits FILE --out FILE.lgt
//       packs a float32 logit vector of the model DIR/REL
#include "logitcodec.h"
#include "testmodel.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QSaveFile>
#include <QSet>

#include <cstdio>

namespace {

constexpr auto kPackedSuffix = ".lgt";
// Reference file, in the source folder, for a models.txt line without --ref.
constexpr auto kReference = "for-tests-ggml-tiny.en.bin";

// Prints to stderr and returns 1 so callers can return it as the exit status.
int fail(const QString &message)
{
    std::fprintf(stderr, "lumenquay-fixtures: %s\n", qPrintable(message));
    return 1;
}

bool readFile(const QString &path, QByteArray *out, QString *error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("%1: %2").arg(path, f.errorString());
        return false;
    }
    *out = f.readAll();
    return true;
}

// Leaves an unchanged file alone, so that its time stamp does not move.
bool writeFile(const QString &path, const QByteArray &data, QString *error)
{
    QFile existing(path);
    // The size check skips reading a file that cannot match; empty data against a missing file
    // still reaches the write, since the open fails.
    if (existing.size() == data.size() && existing.open(QIODevice::ReadOnly) && existing.readAll() == data)
        return true;
    existing.close();
    // Creates parent folders for nested relative paths.
    QDir().mkpath(QFileInfo(path).absolutePath());
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves the old file as it was.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size() || !f.commit()) {
        *error = QStringLiteral("%1: %2").arg(path, f.errorString());
        return false;
    }
    return true;
}

// Shared by the model command and each models.txt line, so both accept the same options.
void addModelOptions(QCommandLineParser &p)
{
    p.addOption({QStringLiteral("ref"), QStringLiteral("File with the mel filters and the vocabulary."), QStringLiteral("file")});
    p.addOption({QStringLiteral("out"), QStringLiteral("Model file to write."), QStringLiteral("file")});
    p.addOption({QStringLiteral("type"), QStringLiteral("f32, f16, q8_0 or q5_1."), QStringLiteral("type"), QStringLiteral("f16")});
    for (const char *name : {"state", "audio-head", "audio-layer", "text-head", "text-layer", "seed", "emb-scale", "eot-gain"})
        p.addOption({QString::fromLatin1(name), QStringLiteral("See the file's header."), QStringLiteral("value")});
    p.addOption({QStringLiteral("plain"), QStringLiteral("Plain random decoder weights, no structure.")});
}

// Fills spec from the parsed options, leaving spec's defaults for any not given.
bool modelSpec(const QCommandLineParser &p, fixtures::ModelSpec *spec, QString *error)
{
    if (!fixtures::parseWeightType(p.value(QStringLiteral("type")), &spec->type)) {
        *error = QStringLiteral("unknown weight type %1").arg(p.value(QStringLiteral("type")));
        return false;
    }
    // Applied before --eot-gain, so an explicit gain overrides the one plain sets.
    if (p.isSet(QStringLiteral("plain")))
        spec->structure = fixtures::Structure::plain();
    const std::pair<const char *, int *> ints[] = {{"state", &spec->state},
                                                   {"audio-head", &spec->audioHead},
                                                   {"audio-layer", &spec->audioLayer},
                                                   {"text-head", &spec->textHead},
                                                   {"text-layer", &spec->textLayer}};
    for (const auto &[name, field] : ints) {
        if (!p.isSet(QString::fromLatin1(name)))
            continue;
        bool ok = false;
        *field = p.value(QString::fromLatin1(name)).toInt(&ok);
        // e.g. --state 0 or --state abc is refused.
        if (!ok || *field <= 0) {
            *error = QStringLiteral("--%1 takes a positive number").arg(QString::fromLatin1(name));
            return false;
        }
    }
    // ok chains the three numeric parses; the first bad one skips the rest and gives a single
    // message.
    bool ok = true;
    if (p.isSet(QStringLiteral("seed")))
        spec->seed = p.value(QStringLiteral("seed")).toULongLong(&ok);
    if (ok && p.isSet(QStringLiteral("emb-scale")))
        spec->embScale = p.value(QStringLiteral("emb-scale")).toDouble(&ok);
    if (ok && p.isSet(QStringLiteral("eot-gain")))
        spec->structure.eotGain = p.value(QStringLiteral("eot-gain")).toDouble(&ok);
    if (!ok) {
        *error = QStringLiteral("--seed, --emb-scale and --eot-gain take numbers");
        return false;
    }
    // e.g. state 384 with 6 heads passes (64 per head); with 5 heads it fails.
    if (spec->state % spec->audioHead != 0 || spec->state % spec->textHead != 0) {
        *error = QStringLiteral("the state must be a multiple of the head counts");
        return false;
    }
    return true;
}

int modelCommand(const QStringList &args)
{
    QCommandLineParser p;
    addModelOptions(p);
    if (!p.parse(args))
        return fail(p.errorText());
    if (!p.isSet(QStringLiteral("ref")) || !p.isSet(QStringLiteral("out")))
        return fail(QStringLiteral("model needs --ref and --out"));
    fixtures::ModelSpec spec;
    QString error;
    QByteArray reference, model;
    if (!modelSpec(p, &spec, &error) || !readFile(p.value(QStringLiteral("ref")), &reference, &error))
        return fail(error);
    // writeModel signals failure with an empty result and its error.
    model = fixtures::writeModel(reference, spec, &error);
    if (model.isEmpty() || !writeFile(p.value(QStringLiteral("out")), model, &error))
        return fail(error);
    return 0;
}

int packCommand(const QStringList &args)
{
    QCommandLineParser p;
    for (const char *name : {"root", "model", "logits", "out"})
        p.addOption({QString::fromLatin1(name), QString(), QStringLiteral("path")});
    if (!p.parse(args))
        return fail(p.errorText());
    QString error;
    QByteArray model, logits;
    if (!readFile(QDir(p.value(QStringLiteral("root"))).filePath(p.value(QStringLiteral("model"))), &model, &error)
        || !readFile(p.value(QStringLiteral("logits")), &logits, &error))
        return fail(error);
    // The path relative to root is what the packed file records, so unpack later looks the model
    // up under its output folder.
    const QByteArray packed = fixtures::packLogits(model, p.value(QStringLiteral("model")), logits, &error);
    if (packed.isEmpty())
        return fail(error);
    // Only a pack that unpacks to the very same bytes is of use.
    if (fixtures::unpackLogits(packed, model, &error) != logits)
        return fail(QStringLiteral("the packed logits do not unpack to the same bytes"));
    return writeFile(p.value(QStringLiteral("out")), packed, &error) ? 0 : fail(error);
}

// Rebuilds OUT from SOURCE: copies kept files unchanged, generates the listed models and unpacks
// the logits, checking each generated file against SHA256SUMS, then deletes anything in OUT this
// run did not write.
class Unpacker
{
public:
    Unpacker(const QString &source, const QString &out)
        : m_source(QFileInfo(source).absoluteFilePath()), m_out(QFileInfo(out).absoluteFilePath())
    {
    }

    bool run()
    {
        // The order matters: sums are needed before any generated file is put, packed files are
        // collected while copying, logits unpack against models already in OUT, and stale files
        // are judged only after all writes; the first failing step stops the run.
        return readSums() && copyKeptFiles() && generateModels() && unpackLogits() && removeStale();
    }
    QString error() const { return m_error; }

private:
    // Each line is a hex digest, spaces, then a relative path; digests are lowercased to compare
    // with toHex's output.
    bool readSums()
    {
        QByteArray text;
        if (!readFile(m_source.filePath(QStringLiteral("SHA256SUMS")), &text, &m_error))
            return false;
        for (const QByteArray &line : text.split('\n')) {
            const QByteArray l = line.trimmed();
            if (l.isEmpty())
                continue;
            const qsizetype space = l.indexOf(' ');
            m_sums.insert(QString::fromUtf8(l.mid(space).trimmed()), l.left(space).toLower());
        }
        return true;
    }

    bool copyKeptFiles()
    {
        QDirIterator it(m_source.path(), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            const QString rel = m_source.relativeFilePath(path);
            if (rel == QLatin1String("README.md") || rel == QLatin1String("models.txt")
                || rel == QLatin1String("SHA256SUMS"))
                continue;
            // Packed logits are not copied; unpackLogits writes them later to the same path
            // without the suffix.
            if (rel.endsWith(QLatin1String(kPackedSuffix))) {
                m_packed << rel;
                continue;
            }
            QByteArray data;
            // Kept files go out with no checksum check.
            if (!readFile(path, &data, &m_error) || !put(rel, data, false))
                return false;
        }
        return true;
    }

    bool generateModels()
    {
        QByteArray list;
        if (!readFile(m_source.filePath(QStringLiteral("models.txt")), &list, &m_error))
            return false;
        for (const QByteArray &raw : list.split('\n')) {
            const QString line = QString::fromUtf8(raw).trimmed();
            if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
                continue;
            QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
            // The first word is the output path and the rest are model options.
            const QString rel = words.takeFirst();
            QCommandLineParser p;
            addModelOptions(p);
            fixtures::ModelSpec spec;
            // The parser treats its first argument as the program name, hence the leading "model".
            if (!p.parse(QStringList{QStringLiteral("model")} + words) || !modelSpec(p, &spec, &m_error)) {
                // m_error is still empty when parsing failed, so the parser's own message is used
                // then.
                m_error = QStringLiteral("models.txt, %1: %2").arg(rel, m_error.isEmpty() ? p.errorText() : m_error);
                return false;
            }
            QByteArray reference;
            const QString ref = p.isSet(QStringLiteral("ref")) ? p.value(QStringLiteral("ref")) : QLatin1String(kReference);
            if (!readFile(m_source.filePath(ref), &reference, &m_error))
                return false;
            const QByteArray model = fixtures::writeModel(reference, spec, &m_error);
            if (model.isEmpty()) {
                m_error = QStringLiteral("%1: %2").arg(rel, m_error);
                return false;
            }
            if (!put(rel, model, true))
                return false;
        }
        return true;
    }

    bool unpackLogits()
    {
        QMap<QString, QByteArray> models;
        for (const QString &rel : std::as_const(m_packed)) {
            QByteArray packed;
            if (!readFile(m_source.filePath(rel), &packed, &m_error))
                return false;
            const QString modelName = fixtures::packedLogitsModel(packed);
            // Each model is read once from OUT, where generation or copying put it, and reused for
            // every packed file naming it.
            if (!models.contains(modelName)
                && !readFile(m_out.filePath(modelName), &models[modelName], &m_error))
                return false;
            const QByteArray logits = fixtures::unpackLogits(packed, models.value(modelName), &m_error);
            if (logits.isEmpty()) {
                m_error = QStringLiteral("%1: %2").arg(rel, m_error);
                return false;
            }
            // e.g. a/b.bin.lgt is written as a/b.bin.
            if (!put(rel.chopped(int(qstrlen(kPackedSuffix))), logits, true))
                return false;
        }
        return true;
    }

    // Generated bytes must be the ones the golden outputs were computed from.
    bool put(const QString &rel, const QByteArray &data, bool generated)
    {
        const QString path = m_out.filePath(rel);
        if (generated) {
            const QByteArray expected = m_sums.value(rel);
            const QByteArray actual = QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex();
            if (expected.isEmpty() || expected != actual) {
                // Deletes any earlier output at this path so that a mismatch leaves no file
                // behind.
                QFile::remove(path);
                m_error = expected.isEmpty()
                    ? QStringLiteral("%1 has no checksum in SHA256SUMS").arg(rel)
                    : QStringLiteral("%1 came out different from the file the golden outputs were computed "
                                     "from (SHA-256 %2, expected %3)")
                          .arg(rel, QString::fromLatin1(actual), QString::fromLatin1(expected));
                return false;
            }
        }
        // Recorded so removeStale keeps the file.
        m_written.insert(rel);
        return writeFile(path, data, &m_error);
    }

    // Deletes files under OUT not written this run, such as outputs with no remaining source
    // entry.
    bool removeStale()
    {
        QDirIterator it(m_out.path(), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            if (!m_written.contains(m_out.relativeFilePath(path)) && !QFile::remove(path)) {
                m_error = QStringLiteral("%1: cannot remove a stale file").arg(path);
                return false;
            }
        }
        return true;
    }

    QDir m_source, m_out;
    // Relative path to the lowercase hex SHA-256 that a generated file must have.
    QMap<QString, QByteArray> m_sums;
    QStringList m_packed;
    QSet<QString> m_written;
    QString m_error;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = QCoreApplication::arguments();
    // Taking out the command leaves the program name first, as QCommandLineParser::parse expects.
    const QString command = args.size() > 1 ? args.takeAt(1) : QString();
    if (command == QLatin1String("model"))
        return modelCommand(args);
    if (command == QLatin1String("pack-logits"))
        return packCommand(args);
    // unpack needs exactly SOURCE and OUT after the program name.
    if (command == QLatin1String("unpack") && args.size() == 3) {
        Unpacker unpacker(args[1], args[2]);
        return unpacker.run() ? 0 : fail(unpacker.error());
    }
    return fail(QStringLiteral("usage: lumenquay-fixtures unpack SOURCE OUT | model --ref FILE --out FILE [...] | "
                               "pack-logits --root DIR --model REL --logits FILE --out FILE"));
}
