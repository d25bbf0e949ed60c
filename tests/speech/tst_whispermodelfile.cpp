// Model files are outside input: a broken or hostile file must make
// whisper_init_from_file_with_params return null with one log line, and a
// sound file of any (small) dimensions must load and run.
#include "modelwriter.h"
#include "whisper.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <functional>
#include <future>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Runs fn with standard error going to a file; returns what was written.
QByteArray captureStderr(const std::function<void()> &fn)
{
    // If the temporary file cannot be opened, fn is never run and an empty capture is returned.
    QTemporaryFile file;
    if (!file.open())
        return {};
    // Flushing first keeps output buffered earlier out of the capture.
    std::fflush(stderr);
    // A duplicate of the real stderr descriptor is kept so it can be put back afterwards.
    const int saved = dup(STDERR_FILENO);
    dup2(file.handle(), STDERR_FILENO);
    fn();
    // This flush pushes fn's own buffered output into the file before the real stderr returns.
    std::fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);
    // Writes through the descriptor moved the shared file offset to the end, so reading must start
    // again at 0.
    file.seek(0);
    return file.readAll();
}

// Breaks a valid model: edits its records and returns the file's bytes.
using Edit = std::function<QByteArray(ModelFile &)>;

// Sets one 32-bit header value of the model by index; every row that breaks the header goes
// through it.
void setHp(ModelFile &f, int index, qint32 value) { f.hp[index] = value; }

} // namespace

class TestWhisperModelFile : public QObject
{
    Q_OBJECT

private:
    // Every file and FIFO a test makes lives here and is removed with the test object.
    QTemporaryDir m_dir;
    // Gives each written file and FIFO its own name, so data rows never reuse a path.
    int m_files = 0;

    // Returns the path as local 8-bit bytes for the C loader, or an empty array when the open or a
    // full write fails. Empty bytes still write an empty file and return its path.
    QByteArray writeFile(const QByteArray &bytes)
    {
        const QString path = m_dir.filePath(QStringLiteral("model-%1.bin").arg(m_files++));
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            return {};
        return QFile::encodeName(path);
    }

private Q_SLOTS:
    void validModelLoadsAndRuns()
    {
        const QByteArray path = writeFile(validTestModel().bytes());
        whisper_context *ctx = whisper_init_from_file_with_params(path.constData(), whisper_context_default_params());
        QVERIFY(ctx);
        // These pin the vocabulary size and three token strings of validTestModel's file; a change
        // to that writer must be matched here.
        QCOMPARE(whisper_n_vocab(ctx), 51864);
        QCOMPARE(QByteArray(whisper_token_to_str(ctx, 2)), QByteArray("hello"));
        QCOMPARE(QByteArray(whisper_token_to_str(ctx, whisper_token_eot(ctx))), QByteArray("[_EOT_]"));
        QCOMPARE(QByteArray(whisper_token_to_str(ctx, whisper_token_beg(ctx) + 1)), QByteArray("[_TT_1]"));

        // 16000 samples of a sine with amplitude 0.3 and 0.05 radians per sample.
        QVector<float> tone(16000);
        for (int i = 0; i < tone.size(); ++i)
            tone[i] = 0.3f * std::sin(float(i) * 0.05f);
        // Both strategies run on the same context and must each return 0, so state left by the
        // first run must not break the second.
        for (auto strategy : {WHISPER_SAMPLING_GREEDY, WHISPER_SAMPLING_BEAM_SEARCH}) {
            whisper_full_params p = whisper_full_default_params(strategy);
            p.n_threads = 3;
            QCOMPARE(whisper_full(ctx, p, tone.constData(), int(tone.size())), 0);
        }
        whisper_free(ctx);
    }

    // A file that ends after the vocabulary is the reference's model "for
    // testing": the mel works, a full run gives no segments.
    void weightlessModelGivesNoSegments()
    {
        ModelFile f = validTestModel();
        // With the records cleared, the file holds only header, filters and vocabulary.
        f.tensors.clear();
        const QByteArray path = writeFile(f.bytes());
        whisper_context *ctx = whisper_init_from_file_with_params(path.constData(), whisper_context_default_params());
        QVERIFY(ctx);
        QVector<float> silence(8000, 0.0f);
        // The mel step with 2 threads is expected to succeed without weights, while encode at
        // offset 0 must return -1.
        QCOMPARE(whisper_pcm_to_mel(ctx, silence.constData(), int(silence.size()), 2), 0);
        QCOMPARE(whisper_full(ctx, whisper_full_default_params(WHISPER_SAMPLING_GREEDY), silence.constData(),
                              int(silence.size())),
                 0);
        QCOMPARE(whisper_full_n_segments(ctx), 0);
        QCOMPARE(whisper_encode(ctx, 0, 2), -1);
        whisper_free(ctx);
    }

    void brokenFileIsRefused_data()
    {
        // Each row holds a function that edits a fresh valid model and returns the bytes to write.
        QTest::addColumn<Edit>("edit");
        auto row = [](const char *name, Edit e) { QTest::newRow(name) << e; };
        // Zero bytes: the loader must refuse before it can read a magic.
        row("empty file", [](ModelFile &) { return QByteArray(); });
        row("bad magic", [](ModelFile &f) { f.magic = 0x67676d6d; return f.bytes(); });
        // 20 bytes are the 4-byte magic plus four of the eleven 4-byte header values.
        row("cut in the header", [](ModelFile &f) { return f.bytes().left(20); });
        row("negative vocabulary size", [](ModelFile &f) { setHp(f, 0, -5); return f.bytes(); });
        row("vocabulary too small for the special tokens", [](ModelFile &f) { setHp(f, 0, 1000); return f.bytes(); });
        // Both values get 1 << 30, so the refusal cannot come from the mismatch that the "text and
        // audio states differ" row tests.
        row("absurd state size", [](ModelFile &f) { setHp(f, 2, 1 << 30); setHp(f, 6, 1 << 30); return f.bytes(); });
        row("absurd layer count", [](ModelFile &f) { setHp(f, 8, 1000000); return f.bytes(); });
        row("absurd audio context", [](ModelFile &f) { setHp(f, 1, 0x7fffffff); return f.bytes(); });
        // Only index 6 changes, so the two sizes differ.
        row("text and audio states differ", [](ModelFile &f) { setHp(f, 6, 64); return f.bytes(); });
        row("heads do not divide the state", [](ModelFile &f) { setHp(f, 3, 5); return f.bytes(); });
        row("unknown weight type", [](ModelFile &f) { setHp(f, 10, 4); return f.bytes(); });
        row("negative weight type", [](ModelFile &f) { setHp(f, 10, -1); return f.bytes(); });
        // Sizes whose product overflows 32 bits, with no data behind them.
        row("overflowing tensor sizes", [](ModelFile &f) {
            setHp(f, 2, 8192);
            setHp(f, 6, 8192);
            setHp(f, 4, 128);
            setHp(f, 8, 128);
            setHp(f, 5, 4096);
            return f.bytes();
        });
        row("filters of the wrong width", [](ModelFile &f) { f.filterBins = 200; return f.bytes(); });
        row("filters for another band count", [](ModelFile &f) { f.filterBands = 40; return f.bytes(); });
        // 4 + 44 + 8 keeps magic, header and the two filter dimensions; 1000 bytes is far short of
        // the 80 x 201 x 4 = 64320 bytes the table takes in the token-length row's offset.
        row("filters past the end", [](ModelFile &f) { return f.bytes().left(4 + 44 + 8 + 1000); });
        row("vocabulary count past the end", [](ModelFile &f) {
            // With the tensors gone the vocabulary is the last part of the file, so a count too
            // large reads into the end rather than into tensor data.
            f.tensors.clear();
            f.vocabCount = 50000;
            return f.bytes();
        });
        row("vocabulary count negative", [](ModelFile &f) { f.vocabCount = -2; return f.bytes(); });
        // 60000 is above the 51864 tokens the loaded test model reports.
        row("vocabulary count above the model's", [](ModelFile &f) { f.vocabCount = 60000; return f.bytes(); });
        row("token cut by the end of the file", [](ModelFile &f) {
            // The vocabulary ends the file here, so chopping 3 bytes cuts the last token short.
            f.tensors.clear();
            return f.bytes().chopped(3);
        });
        row("huge token length", [](ModelFile &f) {
            // the first token's length field: magic, 11 hparams, 2 filter ints, filters, count
            QByteArray b = f.bytes();
            // Worked out: 4 + 44 + 8 + 64320 + 4 = 64380 is where that length field starts.
            qToLittleEndian<quint32>(0xfffffff0u, b.data() + 4 + 44 + 8 + 80 * 201 * 4 + 4);
            return b;
        });
        row("unknown tensor name", [](ModelFile &f) { f.tensors[3].name = "encoder.conv9.bias"; return f.bytes(); });
        row("unknown tensor type", [](ModelFile &f) { f.tensors[f.indexOf("decoder.ln.bias")].type = 99; return f.bytes(); });
        row("tensor of another known type", [](ModelFile &f) {
            ModelRecord &r = f.tensors[f.indexOf("encoder.blocks.0.attn.query.weight")];
            r.type = 8; // q8_0: 32 x 32 values need 34 x 32 bytes, like nothing here
            return f.bytes();
        });
        row("wrong tensor shape", [](ModelFile &f) {
            // Swapping the two dimensions keeps the element count but not the shape.
            std::swap(f.tensors[f.indexOf("encoder.blocks.0.mlp.0.weight")].dims[0],
                      f.tensors[f.indexOf("encoder.blocks.0.mlp.0.weight")].dims[1]);
            return f.bytes();
        });
        row("conv bias stored flat", [](ModelFile &f) { f.tensors[f.indexOf("encoder.conv1.bias")].dims = {32}; return f.bytes(); });
        row("negative dimension", [](ModelFile &f) { f.tensors[f.indexOf("decoder.ln.weight")].dims = {-32}; return f.bytes(); });
        row("too many dimensions", [](ModelFile &f) {
            // Seven dimensions still holding 32 values in all.
            f.tensors[f.indexOf("decoder.ln.weight")].dims = {32, 1, 1, 1, 1, 1, 1};
            return f.bytes();
        });
        row("missing tensor", [](ModelFile &f) { f.tensors.removeAt(f.indexOf("decoder.blocks.0.mlp.2.bias")); return f.bytes(); });
        row("tensor twice", [](ModelFile &f) {
            // The weight's record is replaced by a second copy of the bias, so the record count
            // stays the same while one name appears twice and another is absent.
            const ModelRecord r = f.tensors[f.indexOf("decoder.ln.bias")];
            f.tensors.removeAt(f.indexOf("decoder.ln.weight"));
            f.tensors.append(r);
            return f.bytes();
        });
        row("cut inside the last tensor", [](ModelFile &f) { return f.bytes().chopped(40); });
        row("cut inside a tensor header", [](ModelFile &f) {
            // Removing the last tensor's data plus 10 more bytes makes the file end 10 bytes
            // before that data would start, inside its header.
            return f.bytes().chopped(int(f.tensors.last().data.size()) + 10);
        });
        row("huge name length", [](ModelFile &f) {
            // The last record is replaced by a hand-written header of four 32-bit values, one of
            // them 0x7fffffff, followed by only 256 bytes.
            f.tensors.removeLast();
            QByteArray b = f.bytes();
            ModelFile::put32(b, 1);
            ModelFile::put32(b, 0x7fffffff);
            ModelFile::put32(b, 0);
            ModelFile::put32(b, 32);
            b += QByteArray(256, 'n');
            return b;
        });
    }

    void brokenFileIsRefused()
    {
        QFETCH(Edit, edit);
        ModelFile f = validTestModel();
        // Each row edits a fresh valid model, so edits never pile up across rows.
        const QByteArray path = writeFile(edit(f));
        // An empty path means the write failed, which is a setup failure rather than a refusal.
        QVERIFY(!path.isEmpty());
        whisper_context *ctx = nullptr;
        const QByteArray log = captureStderr([&] {
            ctx = whisper_init_from_file_with_params(path.constData(), whisper_context_default_params());
        });
        QVERIFY(!ctx);
        // Exactly one newline: the refusal is a single log line, and that line must name the file.
        QCOMPARE(log.count('\n'), 1);
        QVERIFY2(log.contains(path), log.constData());
    }

    void fileTypeIsChecked_data()
    {
        QTest::addColumn<qint32>("ftype");
        QTest::addColumn<QByteArray>("refusal"); // empty: the model loads
        QTest::newRow("f16") << 1 << QByteArray();
        // The quotient is the version of the quantised block layouts; only
        // quantised files carry one, and only the current layouts are read.
        QTest::newRow("f32 with a quantisation version") << 1000 << QByteArray("unknown file type 1000");
        QTest::newRow("f16 with a quantisation version") << 1001 << QByteArray("unknown file type 1001");
        QTest::newRow("q8_0 without a version") << 7 << QByteArray("unknown file type 7");
        QTest::newRow("q8_0 in the older layout") << 1007 << QByteArray("unknown file type 1007");
        QTest::newRow("q8_0 in a later layout") << 3007 << QByteArray("unknown file type 3007");
        QTest::newRow("k-quant") << 2012 << QByteArray("unknown file type 2012");
        QTest::newRow("mostly q4_1 with f16") << 4 << QByteArray("unknown file type 4");
        QTest::newRow("negative") << -1 << QByteArray("unknown file type -1");
    }
    // A whole f16 model under each file type: an unknown type says so, and
    // is not read as another type until its sizes stop fitting.
    void fileTypeIsChecked()
    {
        QFETCH(qint32, ftype);
        QFETCH(QByteArray, refusal);
        ModelFile f = validTestModel();
        // The tensors stay f16 as written; only the declared file type changes.
        setHp(f, 10, ftype);
        const QByteArray path = writeFile(f.bytes());
        whisper_context *ctx = nullptr;
        const QByteArray log = captureStderr([&] {
            ctx = whisper_init_from_file_with_params(path.constData(), whisper_context_default_params());
        });
        // An empty refusal marks the row that must load; the log is printed if it does not.
        if (refusal.isEmpty()) {
            QVERIFY2(ctx, log.constData());
            whisper_free(ctx);
            return;
        }
        QVERIFY(!ctx);
        QCOMPARE(log.count('\n'), 1);
        QVERIFY2(log.contains(path) && log.contains(refusal), log.constData());
    }

    void nonRegularFileIsRefused_data()
    {
        QTest::addColumn<QString>("kind");
        for (const char *kind : {"fifo", "directory", "character device", "symbolic link to a fifo"})
            QTest::newRow(kind) << QString::fromLatin1(kind);
    }
    // Only a regular file is read: a FIFO without a writer would block the
    // open itself, and a device may never end.
    void nonRegularFileIsRefused()
    {
        QFETCH(QString, kind);
        // This path is built for every kind, but only the FIFO kinds create anything there, so the
        // recovery open below fails for the others.
        const QByteArray fifo = QFile::encodeName(m_dir.filePath(QStringLiteral("fifo-%1").arg(m_files++)));
        QByteArray path;
        if (kind == QLatin1String("fifo") || kind == QLatin1String("symbolic link to a fifo")) {
            QCOMPARE(mkfifo(fifo.constData(), 0600), 0);
            path = fifo;
            if (kind != QLatin1String("fifo")) {
                path = fifo + ".link";
                QCOMPARE(symlink(fifo.constData(), path.constData()), 0);
            }
        } else if (kind == QLatin1String("directory")) {
            // The temporary directory itself serves as the directory case.
            path = QFile::encodeName(m_dir.path());
        } else {
            // /dev/null is the character device.
            path = "/dev/null";
        }

        QByteArray log;
        // The load runs on its own thread so a blocking open cannot stop the test; log is filled
        // there and only read once the future is ready.
        auto load = std::async(std::launch::async, [&] {
            whisper_context *ctx = nullptr;
            log = captureStderr([&] {
                ctx = whisper_init_from_file_with_params(path.constData(), whisper_context_default_params());
            });
            return ctx;
        });
        // 30 seconds without a result counts as a hang.
        if (load.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
            // Let the hanging open go before failing.
            const int writer = open(fifo.constData(), O_WRONLY | O_NONBLOCK);
            load.wait();
            if (writer >= 0)
                close(writer);
            QFAIL("the loader hangs on the open");
        }
        QVERIFY(!load.get());
        QCOMPARE(log.count('\n'), 1);
        QVERIFY2(log.contains("not a regular file"), log.constData());
    }

    void missingFileIsRefused()
    {
        const QByteArray path = QFile::encodeName(m_dir.filePath(QStringLiteral("absent.bin")));
        // Starts non-null, so the check below passes only if the call really returned null.
        whisper_context *ctx = reinterpret_cast<whisper_context *>(1);
        const QByteArray log = captureStderr([&] {
            ctx = whisper_init_from_file_with_params(path.constData(), whisper_context_default_params());
        });
        QVERIFY(!ctx);
        // One log line is required; its text is not checked here.
        QCOMPARE(log.count('\n'), 1);
    }
};

QTEST_GUILESS_MAIN(TestWhisperModelFile)
#include "tst_whispermodelfile.moc"
