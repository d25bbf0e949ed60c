// The speech-model screen's logic: rows, availability, enabled states, actions.
#include <QtTest>

#include "capture/modelcatalog.h"
#include "capture/modelcatalogmodel.h"
#include "capture/modeldownloader.h"
#include "futures.h"
#include "httpfake.h"
#include "platform/console.h"

namespace {
// This is the file check given to the downloader: a file counts as a model only if it opens and
// its first four bytes are "lmgg". putModelFile() and every successful served body start that way.
bool hasModelMagic(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && file.read(4) == "lmgg";
}
} // namespace

class ModelCatalogModelTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<HttpFake> host;
    // A fresh temporary folder acts as the documents folder in each test, so no files carry over
    // between tests.
    std::unique_ptr<QTemporaryDir> documents;
    std::unique_ptr<ModelDownloader> downloader;
    // Collects every line sent to the Console sink set up in init().
    QStringList console;

    // Catalogued model files live in "WhisperModels" under the documents folder, named by
    // ModelCatalog::localFileName().
    QString modelsFolder() const { return QDir(documents->path()).filePath(QStringLiteral("WhisperModels")); }
    QString modelFile(const QString &name) const { return QDir(modelsFolder()).filePath(ModelCatalog::localFileName(name)); }
    // QVERIFY in this void helper returns only from the helper. The calling test goes on running,
    // and the failure is still recorded.
    void putModelFile(const QString &name)
    {
        QVERIFY(QDir().mkpath(modelsFolder()));
        QFile file(modelFile(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("lmgg model");
    }
    // The downloader's base URL is the fake host's root, so each model is fetched from
    // /resolve/main/ followed by its remote file name.
    void serve(const QString &remoteFileName, HttpFake::Reply reply)
    {
        host->route("GET", QStringLiteral("/resolve/main/") + remoteFileName, reply);
    }
    // Returns false also when no row has the name, which the "not catalogued" deleting row relies
    // on.
    static bool rowDownloaded(const ModelCatalogModel &model, const QString &name)
    {
        for (int row = 0; row < model.rowCount(); ++row) {
            const QModelIndex index = model.index(row);
            if (index.data(ModelCatalogModel::ModelNameRole).toString() == name)
                return index.data(ModelCatalogModel::IsDownloadedRole).toBool();
        }
        return false;
    }

private Q_SLOTS:
    void init()
    {
        host = std::make_unique<HttpFake>();
        QVERIFY(host->listen());
        documents = std::make_unique<QTemporaryDir>();
        downloader = std::make_unique<ModelDownloader>(host->url(QStringLiteral("/")));
        downloader->setDocumentsFolder(documents->path());
        downloader->setModelFileCheck(&hasModelMagic);
        console.clear();
        Console::setSink([this](const QString &line) { console.append(line); });
    }

    // The downloader is destroyed first, while the host and the folder it was given still exist.
    // The sink that captures this is then detached.
    void cleanup()
    {
        downloader.reset();
        Console::setSink({});
        host.reset();
        documents.reset();
    }

    void listsTheCatalogueByName()
    {
        ModelCatalogModel model(downloader.get());
        QStringList names;
        QStringList sizes;
        for (int row = 0; row < model.rowCount(); ++row) {
            names << model.index(row).data(ModelCatalogModel::ModelNameRole).toString();
            sizes << model.index(row).data(ModelCatalogModel::SizeTextRole).toString();
        }
        // Rows are listed in this name order, thirteen in all; later tests use index 0 for base.en
        // and index 12 for tiny.en-q8.
        QCOMPARE(names, (QStringList{"base.en", "base.en-q8", "large-v3", "large-v3-q5", "large-v3-turbo", "large-v3-turbo-q5",
                                     "large-v3-turbo-q8", "medium.en", "medium.en-q8", "small.en", "small.en-q8", "tiny.en",
                                     "tiny.en-q8"}));
        QCOMPARE(sizes.at(names.indexOf("large-v3")), QStringLiteral("~3100MB"));
        QCOMPARE(sizes.at(names.indexOf("base.en")), QStringLiteral("~148MB"));
    }

    // In these rows, the default counts as available only when base.en-q8 is on disk. The selected
    // model can be downloaded only when a model is selected and its file is missing.
    void availability_data()
    {
        QTest::addColumn<QStringList>("onDisk");
        QTest::addColumn<QString>("selected");
        QTest::addColumn<bool>("available");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("canDownloadSelected");

        // Nothing is marked that the user did not pick, so there is nothing to download yet.
        QTest::newRow("nothing picked") << QStringList{} << "" << false << "No model available" << false;
        QTest::newRow("no models") << QStringList{} << "base.en" << false << "No model available" << true;
        QTest::newRow("only the default") << QStringList{"base.en-q8"} << "base.en" << true << "Default model available" << true;
        QTest::newRow("selected one on disk") << QStringList{"tiny.en"} << "tiny.en" << false << "No model available" << false;
        QTest::newRow("selection plays no part") << QStringList{"base.en-q8"} << "base.en-q8" << true << "Default model available"
                                                 << false;
    }
    void availability()
    {
        QFETCH(QStringList, onDisk);
        QFETCH(QString, selected);
        QFETCH(bool, available);
        QFETCH(QString, text);
        QFETCH(bool, canDownloadSelected);
        for (const QString &name : onDisk)
            putModelFile(name);

        ModelCatalogModel model(downloader.get());
        if (!selected.isEmpty())
            model.select(selected);

        QCOMPARE(model.defaultModelAvailable(), available);
        QCOMPARE(model.availabilityText(), text);
        QCOMPARE(model.canDownloadSelected(), canDownloadSelected);
        // With no download running, ensuring the default is allowed and no progress is shown,
        // whatever is on disk.
        QVERIFY(model.canEnsureDefaultModel());
        QVERIFY(!model.showsDownload());
        for (int row = 0; row < model.rowCount(); ++row) {
            const QString name = model.index(row).data(ModelCatalogModel::ModelNameRole).toString();
            QCOMPARE(rowDownloaded(model, name), onDisk.contains(name));
            QCOMPARE(model.index(row).data(ModelCatalogModel::IsSelectedRole).toBool(), name == selected);
        }
    }

    void aRunningDownloadDisablesTheButtonsAndEndsWithTheNewRow()
    {
        // The 4 + 64 KiB body is sent in 8 KiB chunks with 20 ms pauses, about nine chunks, so the
        // running state can still be checked right after download().
        HttpFake::Reply slow = HttpFake::Reply::text("lmgg" + QByteArray(64 * 1024, 'w'), 200, "application/octet-stream");
        slow.chunkBytes = 8 * 1024;
        slow.chunkDelayMs = 20;
        serve(QStringLiteral("ggml-base.en-q8_0.bin"), slow);
        ModelCatalogModel model(downloader.get());
        model.select(QStringLiteral("base.en"));
        QSignalSpy presence(&model, &ModelCatalogModel::presenceChanged);

        model.download(QStringLiteral("base.en-q8"));
        QVERIFY(model.showsDownload());
        QVERIFY(!model.canDownloadSelected());
        // While the download runs, both download actions are disabled.
        QVERIFY(!model.canEnsureDefaultModel());

        QTRY_VERIFY_WITH_TIMEOUT(!model.showsDownload(), 10000);
        QVERIFY(rowDownloaded(model, QStringLiteral("base.en-q8")));
        QVERIFY(model.defaultModelAvailable());
        // presenceChanged fires exactly once, when the finished file appears. base.en is then
        // still missing, so its download is offered again.
        QCOMPARE(presence.size(), 1);
        QVERIFY(model.canDownloadSelected());
    }

    void confirmationNamesTheSelectedModel()
    {
        ModelCatalogModel model(downloader.get());
        model.select(QStringLiteral("base.en"));
        QCOMPARE(model.downloadConfirmation(), QStringLiteral("Download base.en model (~148MB)?"));
        model.select(QStringLiteral("tiny.en-q8"));
        QCOMPARE(model.downloadConfirmation(), QStringLiteral("Download tiny.en-q8 model (~44MB)?"));
        // Selecting tiny.en-q8, the last sorted row, moves the selection mark away from base.en at
        // row 0.
        QCOMPARE(model.index(12).data(ModelCatalogModel::IsSelectedRole).toBool(), true);
        QCOMPARE(model.index(0).data(ModelCatalogModel::IsSelectedRole).toBool(), false);
    }

    void aFailedDownloadIsShownUntilTheNextOne()
    {
        // The 404 reply makes the first download fail with downloadFailed, while tiny.en is served
        // normally.
        serve(QStringLiteral("ggml-small.en.bin"), HttpFake::Reply::text("nope", 404));
        serve(QStringLiteral("ggml-tiny.en.bin"), HttpFake::Reply::text("lmgg tiny", 200));
        ModelCatalogModel model(downloader.get());

        model.download(QStringLiteral("small.en"));
        QTRY_VERIFY(model.showsFailure());
        QCOMPARE(downloader->downloadError(),
                 QStringLiteral("❌ Download failed: ") + ModelDownloadErrors::description(ModelDownloadError::downloadFailed));
        QTRY_VERIFY(console.contains(QStringLiteral("❌ Failed to download model small.en: downloadFailed")));

        model.download(QStringLiteral("tiny.en"));
        // Starting the next download clears the failure at once, before that download finishes.
        QVERIFY(!model.showsFailure());
        QTRY_VERIFY(rowDownloaded(model, QStringLiteral("tiny.en")));
        QVERIFY(!model.showsFailure());
    }

    void deleting_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("onDisk");
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("presentAfter");
        QTest::newRow("on disk") << "small.en" << true << "✅ Deleted model: small.en" << false;
        // Only the prefix is fixed here, since the test leaves open the reason text after the
        // colon.
        QTest::newRow("missing") << "small.en" << false << "❌ Failed to delete model small.en: " << false;
        // A name outside the catalogue is refused, and its file is left on disk.
        QTest::newRow("not catalogued") << "my-own" << true << "❌ Failed to delete model my-own: not a catalogued model" << true;
    }
    void deleting()
    {
        QFETCH(QString, name);
        QFETCH(bool, onDisk);
        QFETCH(QString, line);
        QFETCH(bool, presentAfter);
        if (onDisk)
            putModelFile(name);
        ModelCatalogModel model(downloader.get());
        // The console is cleared after the model is built, so the first line checked comes from
        // deleteModel().
        console.clear();

        model.deleteModel(name);

        QVERIFY2(!console.isEmpty() && console.first().startsWith(line), qPrintable(console.join('\n')));
        QCOMPARE(QFileInfo::exists(modelFile(name)), presentAfter);
        // A file that stays on disk shows as downloaded only when a catalogue row has that name.
        QCOMPARE(rowDownloaded(model, name), presentAfter && ModelCatalog::contains(name));
    }
};

QTEST_GUILESS_MAIN(ModelCatalogModelTest)
#include "tst_modelcatalogmodel.moc"
