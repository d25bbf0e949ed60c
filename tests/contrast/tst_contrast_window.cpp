// Every text, icon and control of the window's own screens readable in every theme:
// sign-in, loading, the connection error and the expired session, and the
// signed-in window (its sidebar with the account panel, for a paying user
// and with the free plan's upgrade prompt) on the first run,
// while the speech model is prepared, and once it is ready.
// Each of them is measured again after the appearance changes while it is
// shown (ContrastStage::flip()).
#include <QtTest>

#include "../account/accountfixture.h"
#include "../capture/capturefakes.h"
#include "account/authenticationservice.h"
#include "account/configurationmanager.h"
#include "account/usermodel.h"
#include "agent/emptyremotetoolservice.h"
#include "app/rootcontent.h"
#include "capture/audiodevicemanager.h"
#include "contraststage.h"
#include "history/zudihistorycache.h"
#include "memorysecretstore.h"
#include "platform/console.h"
#include "requirement.h"
#include "ui/main/zudicontrolcontainer.h"

#include <QTemporaryDir>

namespace {

// A paying user, or one on the free plan (no subscription), whom the account
// panel offers the upgrade.
QVariant user(bool paying = true)
{
    UserModel user;
    user.id = QStringLiteral("user-42");
    user.fullName = QStringLiteral("Ada Lovelace");
    user.email = QStringLiteral("ada@example.com");
    // Without a subscription the user is on the free plan; the other fields match the paying user,
    // so the two screens differ only in the plan.
    if (paying)
        user.subscription = SubscriptionType::pro;
    return QVariant::fromValue(user);
}

// The objects of one signed-in session over the capture doubles, the speech
// model's download held until the test lets it finish.
struct Session {
    // Clock, permissions and models are shared pointers, so every controller the factory builds
    // gets these same objects, and the test reaches the model double through the Session to
    // release its held download.
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    std::shared_ptr<FakePermissions> permissions = std::make_shared<FakePermissions>();
    std::shared_ptr<FakeModels> models = std::make_shared<FakeModels>();
    // The environment takes the device manager by pointer. It is declared before the container, so
    // it is destroyed after it, because members are destroyed in reverse order of declaration.
    AudioDeviceManager devices{std::make_unique<FakeDeviceList>()};
    QTemporaryDir debugDir;
    QTemporaryDir historyDir;
    // The configuration is built from this keychain, so the keychain must be declared first; it
    // sits over a MemorySecretStore rather than the shared keychain.
    KeychainManager keychain{std::make_unique<MemorySecretStore>(), QStringLiteral("LumenquayContrastWindow")};
    ConfigurationManager configuration{keychain};
    // Declared last so it is destroyed first, while the directories, keychain, configuration and
    // devices it points to still exist.
    std::unique_ptr<ZudiControlContainer> container;

    Session()
    {
        // Set before the container is built, so the first model download a controller starts stays
        // pending and its completion waits in pendingDone.
        models->holdDownload = true;
        ZudiControlContainer::Factory factory;
        // These lambdas capture this and hand out pointers to this Session's members, so what they
        // build must not outlive the Session.
        factory.zudiController = [this](const QString &id, TranscriptionViewModel *transcript, SummaryModel *summary) {
            ZudiController::Environment env;
            env.clock = clock;
            env.audioSource = std::make_shared<FakeAudioSource>();
            env.permissions = permissions;
            env.models = models;
            env.createSpeechContext = [](const QString &) { return std::make_shared<RecordingSpeechContext>(); };
            env.audioDevices = &devices;
            env.debugAudioDirectory = debugDir.path();
            env.backendUrl = QUrl(QStringLiteral("http://127.0.0.1:9"));
            env.configuration = &configuration;
            return std::make_unique<ZudiController>(id, transcript, summary, env);
        };
        factory.mcpService = [] { return std::make_unique<EmptyRemoteToolService>(); };
        factory.historyCache = [this](const QString &id) {
            return std::make_unique<ZudiHistoryCache>(id, historyDir.path());
        };
        // setUserId comes before componentComplete, which is called directly because no QML engine
        // creates this container.
        container = std::make_unique<ZudiControlContainer>(factory, configuration);
        container->setUserId(QStringLiteral("user-42"));
        container->componentComplete();
    }
    ~Session()
    {
        // If the test stopped before releasing the download, it is released here. std::exchange
        // clears pendingDone before the call, so it runs at most once. The background work then
        // finishes before any member is destroyed.
        if (models->pendingDone)
            std::exchange(models->pendingDone, nullptr)();
        container->zudiController()->waitForBackgroundWork();
    }
};

} // namespace

class ContrastWindowTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<BackendFixture> backend;
    std::unique_ptr<AuthenticationService> account;

    // Each screen gets a fresh stage, so only that view is measured. A view that fails to load
    // becomes one failure line rather than an abort, so the remaining screens are still checked.
    QStringList screen(const QByteArray &qml, const QString &what)
    {
        ContrastStage stage;
        if (!stage.show(qml, {}, QSize(1247, 708), 0))
            return {what + QStringLiteral(": does not load")};
        return stage.checkAndFlip(what);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        Console::setSink([](const QString &) {});
        backend = std::make_unique<BackendFixture>(QStringLiteral("LumenquayContrastWindow"));
        account = std::make_unique<AuthenticationService>(backend->keychain, backend->client);
        // Attached before any screen is loaded, so the views shown later can reach this account
        // through RootContent.
        RootContent::instance().attach(*account);
    }
    void cleanupTestCase()
    {
        // The account goes first: it was built from the fixture's keychain and client.
        account.reset();
        backend.reset();
    }

    void windowScreens_data() { ContrastStage::appearanceRows(); }
    void windowScreens()
    {
        ContrastStage::applyRow();
        QStringList failures;
        failures += screen("import Lumenquay\nAuthenticationView {}", QStringLiteral("sign-in"));
        failures += screen("import Lumenquay\nLoadingView {}", QStringLiteral("loading"));
        // The error is set before screen() loads the view; the same ConnectionErrorView is
        // measured with two different messages.
        account->setAuthenticationError(
            QStringLiteral("Cannot connect to server. Please check your internet connection and try again."));
        failures += screen("import Lumenquay\nConnectionErrorView {}", QStringLiteral("connection error"));
        account->setAuthenticationError(AuthenticationService::sessionExpiredMessage);
        failures += screen("import Lumenquay\nConnectionErrorView {}", QStringLiteral("session expired"));
        // Cleared so the next appearance row and the next test start without an error.
        account->setAuthenticationError(std::nullopt);
        CONTRAST_VERIFY(failures);
    }

    void signedInWindow_data() { ContrastStage::appearanceRows(); }
    void signedInWindow()
    {
        ContrastStage::applyRow();
        // The Session is declared before the stage, so the stage and its view are destroyed first
        // and let go of the container before it goes.
        Session session;
        ContrastStage stage;
        QVERIFY(stage.show("import Lumenquay\nContentViewBody {}",
                           {{"container", QVariant::fromValue(session.container.get())}}, QSize(1247, 708), 0));
        QObject *shell = stage.page()->findChild<QObject *>(QStringLiteral("mainWindowShell"));
        QVERIFY(shell);
        shell->setProperty("user", user());
        // The download is still held here, so the window stays on the initialization view of the
        // first run.
        QTRY_VERIFY(stage.shows(QStringLiteral("initializationView")));
        QStringList failures = stage.checkAndFlip(QStringLiteral("first run, preparing the speech model"));

        // Releasing the download lets the model become ready; clearing pendingDone keeps the
        // Session's destructor from calling it again.
        std::exchange(session.models->pendingDone, nullptr)();
        QTRY_VERIFY_WITH_TIMEOUT(stage.shows(QStringLiteral("zudiControlPage")), 10000);
        failures += stage.checkAndFlip(QStringLiteral("signed-in window"));
        // The same window, switched to the free-plan user, must show the upgrade prompt in the
        // account panel.
        shell->setProperty("user", user(false));
        QTRY_VERIFY(stage.shows(QStringLiteral("upgradeButton")));
        failures += stage.checkAndFlip(QStringLiteral("signed-in window, free plan"));
        CONTRAST_VERIFY(failures);
    }
};

QTEST_MAIN(ContrastWindowTest)
#include "tst_contrast_window.moc"
