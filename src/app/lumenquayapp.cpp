/*
 * Starts the application: sets its identity, either hands the URLs to another instance or carries
 * on, connects the single instance, the delegate and the account session, loads the main QML
 * window and enters the event loop. Every object here lives on this function's stack, so each
 * lasts until app.exec() returns. A screenshot run skips the single-instance step; the automation
 * channel is made only when requested and a window exists.
 */
#include "app/lumenquayapp.h"

#include "account/authenticationservice.h"
#include "account/posthogservice.h"
#include "app/appdelegate.h"
#include "app/automationchannel.h"
#include "app/rootcontent.h"
#include "app/singleinstance.h"
#include "app/windowscreenshot.h"
#include "capture/modeldownloader.h"
#include "platform/console.h"

#include <QGuiApplication>
#include <QIcon>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

// Imports the statically linked QML plugin that the qrc:/qt/qml import path below relies on.
Q_IMPORT_QML_PLUGIN(LumenquayPlugin)

int LumenquayApp::run(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("Lumenquay"));
    QGuiApplication::setOrganizationName(QStringLiteral("Lumenquay"));
    QGuiApplication::setApplicationVersion(QStringLiteral(LUMENQUAY_VERSION));
    QGuiApplication::setDesktopFileName(QStringLiteral("lumenquay"));
    QGuiApplication::setWindowIcon(
        QIcon::fromTheme(QStringLiteral("lumenquay"), QIcon(QStringLiteral(":/lumenquay/lumenquay.svg"))));
    QGuiApplication::setQuitOnLastWindowClosed(AppDelegate::applicationShouldTerminateAfterLastWindowClosed());

    // Argument 0 is the program itself, so only the rest are scanned for URLs.
    const QList<QUrl> openedUrls = SingleInstance::urlsFromArguments(QGuiApplication::arguments().mid(1));
    const QString screenshotPath = qEnvironmentVariable(WindowScreenshot::environmentVariable);

    // A screenshot run is a throwaway window beside whatever already runs.
    SingleInstance instance;
    if (screenshotPath.isEmpty()) {
        // Forwarded ends with 0 and Unanswered with 1; Primary and Failed both go on to open the
        // window here.
        switch (instance.start(openedUrls)) {
        case SingleInstance::Role::Forwarded:
            return 0;
        case SingleInstance::Role::Unanswered:
            return 1;
        case SingleInstance::Role::Primary:
        case SingleInstance::Role::Failed:
            break;
        }
    }

    AppDelegate delegate;
    // Made now, while the download itself waits for applicationDidFinishLaunching() to queue it.
    ModelDownloader::shared();
    delegate.setDefaultModelDownload([] { ModelDownloader::shared()->downloadDefaultModelIfNeeded(); });
    // The window follows the one account session: its state routes the root
    // content, and every "handleURL" goes to its redirect handler.
    RootContent::instance().attach(AuthenticationService::shared());

    QObject::connect(&instance, &SingleInstance::urlsReceived, &delegate, [&delegate](const QList<QUrl> &urls) {
        // An empty list is handled as a plain reopen, which brings a window forward.
        if (urls.isEmpty())
            delegate.applicationShouldHandleReopen();
        else
            delegate.openURLs(urls);
    });
    QObject::connect(&app, &QCoreApplication::aboutToQuit, [] { PostHogService::shared().flushAtQuit(); });

    QQmlApplicationEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    // Queued, so exit(1) takes effect once the loop runs; a load that yields no root object
    // returns 1 below instead.
    QObject::connect(&engine, &QQmlApplicationEngine::objectCreationFailed, &app,
                     [] { QCoreApplication::exit(1); }, Qt::QueuedConnection);
    engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Lumenquay/ui/main/Main.qml")));
    if (engine.rootObjects().isEmpty())
        return 1;

    // Runs after load(), so the queued single-window check finds the QML window.
    delegate.applicationDidFinishLaunching();
    // URLs the process was started with arrive once launching has finished.
    if (!openedUrls.isEmpty())
        QTimer::singleShot(0, &delegate, [&delegate, openedUrls] { delegate.openURLs(openedUrls); });

    // qobject_cast gives null when the first root object is not a Quick window, and then no
    // automation channel is made.
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
    const std::unique_ptr<WindowScreenshot> screenshot = WindowScreenshot::fromEnvironment(window);
    std::unique_ptr<AutomationChannel> automation;
    if (AutomationChannel::isRequested() && window)
        automation = std::make_unique<AutomationChannel>(window);
    return app.exec();
}
