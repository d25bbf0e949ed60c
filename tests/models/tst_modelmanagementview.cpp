// Qt Quick Test of the speech-model screen against a loopback model host.
#include <QQmlContext>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>
#include <QtQuickTest>

#include "capture/modelcatalog.h"
#include "capture/modeldownloader.h"
#include "httpfake.h"

Q_IMPORT_QML_PLUGIN(LumenquayPlugin)

// What the QML tests see as "fixture": the model host and the models folder.
class Fixture : public QObject
{
    Q_OBJECT

public:
    Q_INVOKABLE bool modelFileExists(const QString &name) const
    {
        return QFileInfo::exists(QDir(documents.path()).filePath(QStringLiteral("WhisperModels/") + ModelCatalog::localFileName(name)));
    }
    Q_INVOKABLE int requestsFor(const QString &remoteFileName) const
    {
        return int(host.requestsTo(QStringLiteral("/resolve/main/") + remoteFileName).size());
    }

public Q_SLOTS:
    void applicationAvailable()
    {
        if (!host.listen() || !documents.isValid())
            qFatal("no loopback model host or no temporary folder");
        // Every catalogued file is a small model, sent slowly enough to watch it arrive.
        for (const ModelCatalog::Entry &entry : ModelCatalog::entries()) {
            HttpFake::Reply reply = HttpFake::Reply::text("lmgg" + QByteArray(64 * 1024, 'w'), 200, "application/octet-stream");
            reply.chunkBytes = 16 * 1024;
            reply.chunkDelayMs = 20;
            host.route("GET", QStringLiteral("/resolve/main/") + entry.remoteFileName, reply);
        }
        qputenv("LUMENQUAY_MODELS_URL", host.url(QStringLiteral("/")).toString().toUtf8());
        ModelDownloader *downloader = ModelDownloader::shared();
        downloader->setDocumentsFolder(documents.path());
        downloader->setModelFileCheck([](const QString &path) {
            QFile file(path);
            return file.open(QIODevice::ReadOnly) && file.read(4) == "lmgg";
        });
    }

    void qmlEngineAvailable(QQmlEngine *engine)
    {
        engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
        engine->rootContext()->setContextProperty(QStringLiteral("fixture"), this);
    }

private:
    HttpFake host;
    QTemporaryDir documents;
};

QUICK_TEST_MAIN_WITH_SETUP(tst_modelmanagementview, Fixture)
#include "tst_modelmanagementview.moc"
