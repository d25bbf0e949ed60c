// sheetshots [DIR]: draws the integration sheets alone (the API-key sheet for
// a stored key, Notion's extra field, an OAuth integration, no keyring, a
// failed save's alert, a key refused for its line break; the OAuth information
// sheet with and without an error)
// in Light, Dark and Sepia into DIR (default screenshots/sheets), offscreen.
#include "account/configurationmanager.h"
#include "account/keychainmanager.h"
#include "theme/thememanager.h"
#include "platform/console.h"
#include "platform/secretstore.h"
#include "ui/integrations/apikeyconfiguration.h"

#include <QDir>
#include <QGuiApplication>
#include <QMap>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSet>
#include <QSettings>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>
#include <cstdio>

// Pulls in the statically linked QML plugin so the inline QML's "import Lumenquay" resolves;
// without it every component fails to create and each scenario is counted as a failure.
Q_IMPORT_QML_PLUGIN(LumenquayPlugin)

namespace {
// In-memory secret store handed to each scenario's KeychainManager; the service argument of every
// call is ignored, so entries are keyed by account alone.
class ShotStore : public SecretStore
{
public:
    // Account to secret bytes; a scenario's prepare seeds it to stand for keys already saved.
    QMap<QString, QByteArray> items;
    // Accounts whose add or update returns Failure while reads of them still succeed, so a save
    // can fail partway through.
    QSet<QString> refused;
    // When false, add, update and read return Failure and isAvailable reports no keyring, while
    // remove, removeAll and accounts still act on items.
    bool available = true;

    Status add(const QString &, const QString &account, const QByteArray &data) override
    {
        if (!available || refused.contains(account))
            return Status::Failure;
        items.insert(account, data);
        return Status::Success;
    }
    // Update goes through add's checks, so a refused account or a missing keyring fails either
    // way, and an existing entry is overwritten.
    Status update(const QString &s, const QString &account, const QByteArray &data) override { return add(s, account, data); }
    Status read(const QString &, const QString &account, QByteArray *data) override
    {
        if (!available)
            return Status::Failure;
        if (!items.contains(account))
            return Status::NotFound;
        *data = items.value(account);
        return Status::Success;
    }
    Status remove(const QString &, const QString &account) override
    {
        return items.remove(account) ? Status::Success : Status::NotFound;
    }
    Status removeAll(const QString &) override { items.clear(); return Status::Success; }
    Status accounts(const QString &, QStringList *accounts) override { *accounts = items.keys(); return Status::Success; }
    bool isAvailable() override { return available; }
};

// Runs a local event loop for ms milliseconds so the shown window can lay out and render, and work
// queued by a save can finish, before the grab.
void pump(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// One screenshot per theme: file is the image's base name, qml the component source with an
// optional "//Name" tail naming the integration, prepare seeds the store before the keychain takes
// it, and action names a step to run before the grab.
struct Scenario
{
    QString file;
    QString qml;
    std::function<void(ShotStore &)> prepare;
    QString action; // "save": press the primary button
};
} // namespace

int main(int argc, char **argv)
{
    // The Quick backend has to be chosen before QGuiApplication exists; the software renderer lets
    // grabWindow read back pixels without a graphics device.
    qputenv("QT_QUICK_BACKEND", "software");
    QGuiApplication app(argc, argv);
    // QSettings() below uses this organization name, so clearing it per scenario touches only this
    // tool's settings.
    QCoreApplication::setOrganizationName(QStringLiteral("LumenquaySheetShots"));
    // Drops console output so stdout carries only the written file paths and stderr only the
    // failures.
    Console::setSink([](const QString &) {});
    const QString dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("screenshots/sheets");
    QDir().mkpath(dir);

    // The sheet's integration comes from the shotIntegration context property, which main sets
    // from the scenario's "//Name" tail.
    const QString apiKeySheet = QStringLiteral(
        "import QtQuick\nimport QtQuick.Controls\nimport Lumenquay\nApplicationWindow { width: 540; height: 640; color: Theme.separator\n"
        "  font: Theme.typography.bodyText; palette.window: Theme.windowBackground; palette.windowText: Theme.label\n"
        "  palette.base: Theme.controlBackground; palette.alternateBase: Theme.windowBackground; palette.text: Theme.label\n"
        "  palette.button: Theme.controlBackground; palette.buttonText: Theme.label; palette.highlight: Theme.accent\n"
        "  palette.highlightedText: Theme.accentText; palette.placeholderText: Theme.secondaryLabel; palette.mid: Theme.separator\n"
        "  APIKeyConfigurationView { objectName: 'sheet'; anchors.centerIn: parent; width: 500; height: 600;"
        " presenter: shotPresenter; integration: shotIntegration } }");
    // %1 and %2 land inside single-quoted QML strings, so an argument must hold no single quote
    // and no "//", and a line break is written as backslash and n for QML to turn into a newline.
    const QString oauthSheet = QStringLiteral(
        "import QtQuick\nimport QtQuick.Controls\nimport Lumenquay\nApplicationWindow { width: 540; height: 640; color: Theme.separator\n"
        "  font: Theme.typography.bodyText; palette.window: Theme.windowBackground; palette.windowText: Theme.label\n"
        "  palette.base: Theme.controlBackground; palette.alternateBase: Theme.windowBackground; palette.text: Theme.label\n"
        "  palette.button: Theme.controlBackground; palette.buttonText: Theme.label; palette.highlight: Theme.accent\n"
        "  palette.highlightedText: Theme.accentText; palette.placeholderText: Theme.secondaryLabel; palette.mid: Theme.separator\n"
        "  OAuthInfoView { anchors.centerIn: parent; width: 500; height: 600; integrationName: '%1'; lastError: '%2' } }");

    const QList<Scenario> scenarios{
        {QStringLiteral("apikey-stored"), apiKeySheet + QStringLiteral("//Brave Search"),
         [](ShotStore &s) { s.items.insert(QStringLiteral("brave-search"), "BSA-0123456789"); }, QString()},
        {QStringLiteral("apikey-notion"), apiKeySheet + QStringLiteral("//Notion"), [](ShotStore &) {}, QString()},
        {QStringLiteral("apikey-oauth"), apiKeySheet + QStringLiteral("//Slack"), [](ShotStore &) {}, QString()},
        {QStringLiteral("apikey-nokeyring"), apiKeySheet + QStringLiteral("//Firecrawl"),
         [](ShotStore &s) { s.available = false; }, QString()},
        {QStringLiteral("apikey-failed"), apiKeySheet + QStringLiteral("//Resend"),
         [](ShotStore &s) {
             s.items.insert(QStringLiteral("resend"), "re_123456");
             s.items.insert(QStringLiteral("resend-sender-email"), "sales@example.com");
             // Reads of both entries still succeed, while any add or update of the sender-email
             // account returns Failure.
             s.refused.insert(QStringLiteral("resend-sender-email"));
         },
         QStringLiteral("save")},
        {QStringLiteral("apikey-linebreak"), apiKeySheet + QStringLiteral("//Brave Search"),
         [](ShotStore &s) { s.items.insert(QStringLiteral("brave-search"), "BSA-0123\r\nx-injected: yes"); },
         QStringLiteral("save")},
        {QStringLiteral("oauth-error"),
         oauthSheet.arg(QStringLiteral("Linear"), QStringLiteral("OAuth authentication required for Linear. Authentication failed. Please try connecting again to re-authenticate.")),
         [](ShotStore &) {}, QString()},
        {QStringLiteral("oauth-plain"), oauthSheet.arg(QStringLiteral("Asana"), QString()), [](ShotStore &) {}, QString()},
        // A server's whole answer: more than the box shows at once (no "//":
        // it ends a scenario's QML).
        {QStringLiteral("oauth-long-error"),
         oauthSheet.arg(QStringLiteral("Linear"),
                        QStringLiteral("Client registration failed: HTTP 400 from mcp.linear.app/register\\n"
                                       "error: invalid_client_metadata\\n"
                                       "error_description: redirect_uris: the lumenquay scheme is not an allowed "
                                       "scheme for public clients; allowed schemes are https, and http for loopback "
                                       "addresses only\\n"
                                       "request_id: req_8f2c1d9e4b7a\\n"
                                       "documentation: linear.app/developers/oauth-2-0-authentication\\n"
                                       "retry_after: none")),
         [](ShotStore &) {}, QString()},
    };
    const QList<ThemeManager::AppTheme> themes{ThemeManager::AppTheme::Light, ThemeManager::AppTheme::Dark,
                                               ThemeManager::AppTheme::Sepia};

    int failures = 0;
    // The theme is set before each scenario's engine is built, so every component is created under
    // the theme being shot.
    for (const ThemeManager::AppTheme theme : themes) {
        ThemeManager::shared().setCurrentTheme(theme);
        for (const Scenario &scenario : scenarios) {
            // Clears whatever the previous scenario's save left behind, so each shot starts from
            // the same settings.
            QSettings().clear();
            auto owned = std::make_unique<ShotStore>();
            ShotStore &store = *owned;
            // Runs before the store is moved into the keychain, so it seeds the state the keychain
            // is given.
            scenario.prepare(store);
            KeychainManager keychain(std::move(owned), QStringLiteral("LumenquaySheetShots"));
            ConfigurationManager configuration(keychain);
            APIKeyConfiguration presenter(keychain, configuration);
            // For "...//Brave Search" this yields "Brave Search"; the OAuth scenarios have no tail
            // and get an empty name.
            const QString name = scenario.qml.section(QStringLiteral("//"), 1);

            // Declared after the presenter, configuration and keychain so it is destroyed before
            // them; root, declared later, goes first of all.
            QQmlEngine engine;
            engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
            engine.rootContext()->setContextProperty(QStringLiteral("shotPresenter"), &presenter);
            engine.rootContext()->setContextProperty(QStringLiteral("shotIntegration"), name);
            QQmlComponent component(&engine);
            // Only the part before the first "//" is QML; the empty URL gives the component no
            // base for relative imports.
            component.setData(scenario.qml.section(QStringLiteral("//"), 0, 0).toUtf8(), QUrl());
            std::unique_ptr<QObject> root(component.create());
            // A QML error leaves create() returning null, which is reported with the component's
            // errors and counted.
            auto *window = qobject_cast<QQuickWindow *>(root.get());
            if (!window) {
                std::fprintf(stderr, "%s: %s\n", qPrintable(scenario.file), qPrintable(component.errorString()));
                ++failures;
                continue;
            }
            window->show();
            pump(150);
            // "save" calls the presenter directly instead of clicking, then waits longer so its
            // outcome, such as an alert, is drawn.
            if (scenario.action == QLatin1String("save")) {
                presenter.handleSave();
                pump(300);
            }
            // For example dir "screenshots/sheets", file "apikey-stored" and the Light theme give
            // screenshots/sheets/apikey-stored- followed by Light's theme name and ".png".
            const QString file = QStringLiteral("%1/%2-%3.png").arg(dir, scenario.file, ThemeManager::themeName(theme));
            if (!window->grabWindow().save(file)) {
                std::fprintf(stderr, "could not write %s\n", qPrintable(file));
                ++failures;
            } else {
                std::printf("%s\n", qPrintable(file));
            }
        }
    }
    // Exit status 1 if any scenario failed to load or to be written.
    return failures == 0 ? 0 : 1;
}
