#pragma once

#include "agent/localtoolmanager.h"
#include "agent/remotetoolservice.h"
#include "capture/transcriptionviewmodel.h"
#include "capture/zudicontroller.h"
#include "history/zudihistorycache.h"
#include "session/summarymodel.h"
#include "ui/livecall/livecalldrafts.h"

#include <QObject>
#include <QQmlParserStatus>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <memory>

class ConfigurationManager;

// The owner of one signed-in session: the live transcript, the call
// controller, the remote-server service, the agent tool registry, the
// call-history cache and what the user left on the call page (the call's
// drafts). They are made once, for the user the container is given,
// and go when the container goes (at sign-out); the next sign-in gets a new
// container with new objects. The user id changing away from the session's
// user is the sign-out: the call-history cache is deleted at that moment, and
// whatever of it is still on screen goes. The end of a call makes the
// call-history list stale until the backend lists that call (known by the id
// its session received, or by its start), and the start or end of one the
// usage figures.
//
// Once, shortly after it is first shown, the container attaches the
// remote-server service to the registry, hands the registry to the shared
// configuration manager and refreshes the tool configuration.
class ZudiControlContainer : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    // Read once, when the session is made; a later change is ignored.
    Q_PROPERTY(QString userId READ userId WRITE setUserId NOTIFY userIdChanged)
    Q_PROPERTY(TranscriptionViewModel *transcriptionViewModel READ transcriptionViewModel NOTIFY sessionCreated)
    Q_PROPERTY(SummaryModel *summaryModel READ summaryModel NOTIFY sessionCreated)
    Q_PROPERTY(ZudiController *zudiController READ zudiController NOTIFY sessionCreated)
    Q_PROPERTY(LocalToolManager *localToolManager READ localToolManager NOTIFY sessionCreated)
    Q_PROPERTY(RemoteToolService *mcpService READ mcpService NOTIFY sessionCreated)
    Q_PROPERTY(ZudiHistoryCache *historyCache READ historyCache NOTIFY sessionCreated)
    Q_PROPERTY(LiveCallDrafts *callDrafts READ callDrafts NOTIFY sessionCreated)
    Q_PROPERTY(bool hasSetupServices READ hasSetupServices NOTIFY hasSetupServicesChanged)

public:
    // How the session's objects are made. Tests give doubles; anything left
    // empty makes the application's own.
    struct Factory {
        std::function<std::unique_ptr<ZudiController>(const QString &userId, TranscriptionViewModel *, SummaryModel *)>
            zudiController;
        std::function<std::unique_ptr<RemoteToolService>()> mcpService;
        std::function<std::unique_ptr<ZudiHistoryCache>(const QString &userId)> historyCache;
    };

    explicit ZudiControlContainer(QObject *parent = nullptr);
    ZudiControlContainer(Factory factory, ConfigurationManager &configuration, QObject *parent = nullptr);
    ~ZudiControlContainer() override;

    QString userId() const { return m_userId; }
    void setUserId(const QString &userId);

    // Makes the session's objects for the user, once.
    void createSession();
    bool hasSession() const { return m_zudiController != nullptr; }

    TranscriptionViewModel *transcriptionViewModel() const { return m_transcriptionViewModel.get(); }
    SummaryModel *summaryModel() const { return m_summaryModel.get(); }
    ZudiController *zudiController() const { return m_zudiController.get(); }
    LocalToolManager *localToolManager() const { return m_localToolManager.get(); }
    RemoteToolService *mcpService() const { return m_mcpService.get(); }
    ZudiHistoryCache *historyCache() const { return m_historyCache.get(); }
    LiveCallDrafts *callDrafts() const { return m_callDrafts.get(); }

    bool hasSetupServices() const { return m_hasSetupServices; }
    // Each time the content is shown: queues the one-time set-up, the first
    // time only.
    Q_INVOKABLE void handleAppear();

    void classBegin() override {}
    void componentComplete() override;

Q_SIGNALS:
    void userIdChanged();
    void sessionCreated();
    void hasSetupServicesChanged();
    // The set-up ran.
    void servicesSetUp();

private:
    void setupServices();
    void onCallStartedOrEnded();

    Factory m_factory;
    ConfigurationManager &m_configuration;
    QString m_userId;
    bool m_hasSetupServices = false;

    // In creation order; torn down in reverse.
    std::unique_ptr<TranscriptionViewModel> m_transcriptionViewModel;
    std::unique_ptr<SummaryModel> m_summaryModel;
    std::unique_ptr<ZudiController> m_zudiController;
    std::unique_ptr<RemoteToolService> m_mcpService;
    std::unique_ptr<LocalToolManager> m_localToolManager;
    std::unique_ptr<ZudiHistoryCache> m_historyCache;
    std::unique_ptr<LiveCallDrafts> m_callDrafts;
};
