#include "app/lumenquayapp.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(LumenquayPlugin)

int LumenquayApp::run(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("Lumenquay"));
    QGuiApplication::setOrganizationName(QStringLiteral("Lumenquay"));
    QGuiApplication::setApplicationVersion(QStringLiteral(LUMENQUAY_VERSION));

    QQmlApplicationEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QObject::connect(&engine, &QQmlApplicationEngine::objectCreationFailed, &app,
                     [] { QCoreApplication::exit(1); }, Qt::QueuedConnection);
    engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Lumenquay/ui/main/Main.qml")));
    return app.exec();
}
