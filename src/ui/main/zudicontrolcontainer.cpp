#include "ui/main/zudicontrolcontainer.h"

#include "account/configurationmanager.h"
#include "account/usageservice.h"
#include "agent/localtoolmanager.h"
#include "capture/transcriptionviewmodel.h"
#include "capture/zudicontroller.h"
#include "mcp/mcpremoteservice.h"
#include "tools/serviceclient.h"
#include "tools/servicetools.h"

ZudiControlContainer::ZudiControlContainer(QObject *parent)
    : ZudiControlContainer(Factory{}, ConfigurationManager::shared(), parent)
{
}

ZudiControlContainer::ZudiControlContainer(Factory factory, ConfigurationManager &configuration, QObject *parent)
    : QObject(parent), m_factory(std::move(factory)), m_configuration(configuration)
{
    if (!m_factory.zudiController) {
        m_factory.zudiController = [](const QString &userId, TranscriptionViewModel *transcript,
                                      SummaryModel *summary) {
            return std::make_unique<ZudiController>(userId, transcript, summary);
        };
    }
    if (!m_factory.mcpService)
        m_factory.mcpService = [] { return std::make_unique<MCPRemoteService>(); };
    if (!m_factory.historyCache)
        m_factory.historyCache = [](const QString &userId) { return std::make_unique<ZudiHistoryCache>(userId); };
}

ZudiControlContainer::~ZudiControlContainer()
{
    // Nothing of this session may serve the next one: the configuration
    // manager lets go of the registry, and the objects go in reverse order of
    // creation, the registry (and with it its hold on the service) first.
    if (m_localToolManager && m_configuration.localToolManager() == m_localToolManager.get())
        m_configuration.setLocalToolManager(nullptr);
    m_callDrafts.reset();
    m_historyCache.reset();
    m_localToolManager.reset();
    m_mcpService.reset();
    m_zudiController.reset();
    m_summaryModel.reset();
    m_transcriptionViewModel.reset();
}

void ZudiControlContainer::setUserId(const QString &userId)
{
    if (userId == m_userId)
        return;
    if (hasSession()) {
        // The session's user is gone (signed out): none of their calls may
        // outlive this moment, on disk or on screen.
        if (m_historyCache)
            m_historyCache->endSession();
        return;
    }
    m_userId = userId;
    Q_EMIT userIdChanged();
}

void ZudiControlContainer::componentComplete()
{
    createSession();
}

void ZudiControlContainer::createSession()
{
    if (hasSession())
        return;
    m_transcriptionViewModel = std::make_unique<TranscriptionViewModel>();
    m_summaryModel = std::make_unique<SummaryModel>();
    m_zudiController = m_factory.zudiController(m_userId, m_transcriptionViewModel.get(), m_summaryModel.get());
    m_mcpService = m_factory.mcpService();
    m_localToolManager = std::make_unique<LocalToolManager>();
    m_localToolManager->registerTools(
        serviceTools(m_localToolManager->keychainManager(), std::make_shared<ServiceClient>()));
    m_historyCache = m_factory.historyCache(m_userId);
    m_callDrafts = std::make_unique<LiveCallDrafts>();
    m_callDrafts->setZudiController(m_zudiController.get());
    connect(m_zudiController.get(), &ZudiController::isLiveChanged, this,
            &ZudiControlContainer::onCallStartedOrEnded);
    Q_EMIT sessionCreated();
}

void ZudiControlContainer::onCallStartedOrEnded()
{
    // The figures count the call's minutes and messages.
    UsageService::markSharedStale();
    if (m_zudiController->isLive() || !m_historyCache)
        return;
    // Told before the end is applied: the record still holds the call's
    // start and the id its session received.
    const ZudiModel &call = m_zudiController->zudiModel();
    m_historyCache->markStale(ZudiEndedCall{call.wsConnectionId, call.startTime});
}

void ZudiControlContainer::handleAppear()
{
    if (m_hasSetupServices)
        return;
    m_hasSetupServices = true;
    Q_EMIT hasSetupServicesChanged();
    QMetaObject::invokeMethod(this, &ZudiControlContainer::setupServices, Qt::QueuedConnection);
}

void ZudiControlContainer::setupServices()
{
    if (!hasSession())
        return;
    m_localToolManager->setMCPService(m_mcpService.get());
    m_configuration.setLocalToolManager(m_localToolManager.get());
    m_configuration.refreshToolConfiguration();
    Q_EMIT servicesSetUp();
}
