// The speech-model screen rendered offscreen in each state: nothing on disk,
// a download running, models on disk, a failed download, the confirmation.
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

#include "capture/modeldownloader.h"
#include "httpfake.h"
#include "quickitems.h"

Q_IMPORT_QML_PLUGIN(LumenquayPlugin)

namespace {
bool hasModelMagic(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && file.read(4) == "lmgg";
}

} // namespace

class ModelScreenTest : public QObject
{
    Q_OBJECT

    HttpFake host;
    QTemporaryDir documents;
    std::unique_ptr<QQuickView> view;
    ModelDownloader *downloader = nullptr;

    QQuickItem *item(const QString &objectName) const { return findItem(view->rootObject(), objectName); }
    QQuickItem *rowItem(const QString &model, const QString &objectName) const
    {
        return findItem(item(QStringLiteral("modelRow_") + model), objectName);
    }
    bool shown(QQuickItem *target) const { return target && target->isVisible(); }
    QString text(const QString &objectName) const { return item(objectName)->property("text").toString(); }

    void click(QQuickItem *target)
    {
        QVERIFY(target);
        QVERIFY(target->isVisible());
        const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseClick(view.get(), Qt::LeftButton, {}, centre.toPoint());
    }

    // Every state is grabbed, so that rendering faults show up as failures;
    // LUMENQUAY_SCREENSHOT_DIR keeps the pictures for a look.
    void shoot(const QString &name)
    {
        QCoreApplication::processEvents();
        const QImage image = view->grabWindow();
        QVERIFY(!image.isNull());
        QCOMPARE(image.size(), view->size() * view->devicePixelRatio());
        const QString folder = qEnvironmentVariable("LUMENQUAY_SCREENSHOT_DIR");
        if (!folder.isEmpty()) {
            QVERIFY(QDir().mkpath(folder));
            QVERIFY(image.save(QDir(folder).filePath(QStringLiteral("model-screen-") + name + QStringLiteral(".png"))));
        }
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(host.listen());
        HttpFake::Reply slow = HttpFake::Reply::text("lmgg" + QByteArray(2 * 1024 * 1024, 'w'), 200, "application/octet-stream");
        slow.chunkBytes = 32 * 1024;
        slow.chunkDelayMs = 30;
        host.route("GET", QStringLiteral("/resolve/main/ggml-medium.en.bin"), slow);
        host.route("GET", QStringLiteral("/resolve/main/ggml-base.en-q8_0.bin"), HttpFake::Reply::text("lmgg base", 200));
        host.route("GET", QStringLiteral("/resolve/main/ggml-small.en.bin"), HttpFake::Reply::text("Entry not found", 404));

        QVERIFY(documents.isValid());
        qputenv("LUMENQUAY_MODELS_URL", host.url(QStringLiteral("/")).toString().toUtf8());
        downloader = ModelDownloader::shared();
        downloader->setDocumentsFolder(documents.path());
        downloader->setModelFileCheck(&hasModelMagic);

        view = std::make_unique<QQuickView>();
        view->engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
        view->setResizeMode(QQuickView::SizeRootObjectToView);
        view->setSource(QUrl(QStringLiteral("qrc:/qt/qml/Lumenquay/ui/settings/ModelManagementView.qml")));
        QVERIFY2(view->status() == QQuickView::Ready, qPrintable(view->errors().value(0).toString()));
        view->resize(640, 1060);
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
    }

    void nothingOnDisk()
    {
        QCOMPARE(text("availabilityText"), QStringLiteral("No model available"));
        QVERIFY(!shown(item("readyBadge")));
        QVERIFY(!shown(item("downloadBox")));
        QVERIFY(!shown(item("failureBox")));
        QVERIFY(shown(rowItem("large-v3", "downloadButton")));
        QVERIFY(!shown(rowItem("large-v3", "deleteButton")));
        // No row is marked before the user picks one: nothing to download yet.
        QVERIFY(!item("downloadSelectedButton")->isEnabled());
        QVERIFY(!item(QStringLiteral("modelRow_base.en"))->property("isSelected").toBool());
        shoot(QStringLiteral("1-not-downloaded"));
    }

    void downloadRunning()
    {
        click(rowItem("medium.en", "downloadButton"));
        QTRY_VERIFY_WITH_TIMEOUT(downloader->downloadProgress() >= 0.3, 10000);

        QVERIFY(shown(item("downloadBox")));
        QCOMPARE(text("downloadStatus"), QStringLiteral("Now downloading model: medium.en..."));
        QVERIFY(item("downloadProgress")->property("value").toDouble() >= 0.3);
        QVERIFY(!item("downloadSelectedButton")->isEnabled());
        QVERIFY(!item("ensureDefaultButton")->isEnabled());
        QVERIFY(rowItem("tiny.en", "downloadButton")->isEnabled());
        shoot(QStringLiteral("2-downloading"));
    }

    void modelsOnDisk()
    {
        QTRY_VERIFY_WITH_TIMEOUT(!downloader->isDownloading(), 15000);
        click(item("ensureDefaultButton"));
        QTRY_VERIFY(shown(item("readyBadge")));
        click(rowItem("tiny.en", "selectButton"));

        QCOMPARE(text("availabilityText"), QStringLiteral("Default model available"));
        QVERIFY(!shown(item("downloadBox")));
        QVERIFY(shown(rowItem("medium.en", "deleteButton")));
        QVERIFY(shown(rowItem("medium.en", "downloadedLabel")));
        QVERIFY(shown(rowItem("base.en-q8", "deleteButton")));
        QVERIFY(!shown(rowItem("base.en-q8", "downloadButton")));
        QVERIFY(shown(rowItem("tiny.en", "downloadButton")));
        shoot(QStringLiteral("3-downloaded"));
    }

    void downloadFailed()
    {
        click(rowItem("small.en", "downloadButton"));
        QTRY_VERIFY(shown(item("failureBox")));

        QVERIFY(!shown(item("downloadBox")));
        QVERIFY(text("failureText").startsWith(QStringLiteral("❌ Download failed: ")));
        QVERIFY(shown(rowItem("small.en", "downloadButton")));
        QCOMPARE(text("availabilityText"), QStringLiteral("Default model available"));
        shoot(QStringLiteral("4-error"));
    }

    void confirmation()
    {
        click(item("downloadSelectedButton"));
        QQuickItem *overlay = view->rootObject()->findChild<QQuickItem *>(QStringLiteral("confirmationMessage"));
        QVERIFY(overlay);
        QTRY_VERIFY(overlay->isVisible());
        QCOMPARE(overlay->property("text").toString(), QStringLiteral("Download tiny.en model (~78MB)?"));
        QTest::qWait(300); // the dialog's opening transition
        shoot(QStringLiteral("5-confirmation"));
        QQuickItem *cancel = view->rootObject()->findChild<QQuickItem *>(QStringLiteral("cancelButton"));
        click(cancel);
        QTRY_VERIFY(!overlay->isVisible());
        QCOMPARE(host.requestsTo(QStringLiteral("/resolve/main/ggml-tiny.en.bin")).size(), 0);
    }

    void cleanupTestCase()
    {
        view.reset();
    }
};

QTEST_MAIN(ModelScreenTest)
#include "tst_modelscreen.moc"
