/*
 * Drives the MCP integrations screen: it builds QVariantMap rows for the pre-built and custom
 * remote servers, for the local integrations from the configuration and for the cards of connected
 * servers, all filtered by the search text, and carries out connect, cancel, remove, add and
 * enable actions. rebuild() is where rows are made; it runs on configuration and palette changes,
 * on the service's signals, on search edits and after actions, and signals rowsChanged only when a
 * list differs. Each connection attempt gets a number, so a result that arrives after a cancel is
 * ignored or undone. Alert state and the add sheet's form live here too.
 */
#include "ui/integrations/mcpintegrationsscreen.h"

#include "account/configurationmanager.h"
#include "theme/designtokens.h"
#include "theme/thememanager.h"
#include "agent/localtoolerror.h"
#include "mcp/mcpfutures.h"
#include "mcp/mcpremoteconfig.h"
#include "mcp/mcpremoteservice.h"
#include "platform/console.h"
#include "ui/integrations/integrationrows.h"
#include "ui/integrations/integrationslog.h"

#include <QLocale>
#include <QUuid>

using namespace IntegrationRows;

namespace {

// Errors containing this phrase open the OAuth info alert for the server instead of the generic
// connect error, which showingConnectError hides for them.
const QString oauthRequiredPhrase = QStringLiteral("OAuth authentication required");

QString readable(const std::exception_ptr &error)
{
    // Rethrows to single out LocalToolError, whose own description is used; any other exception
    // falls through to describeError.
    try {
        std::rethrow_exception(error);
    } catch (const LocalToolError &e) {
        return e.errorDescription();
    } catch (...) {
    }
    return describeError(error);
}

QString idText(const QUuid &id)
{
    // The braceless, uppercased form is what rows carry; removeServer, setIntegrationEnabled and
    // configure uppercase the id they receive before comparing with it.
    return id.toString(QUuid::WithoutBraces).toUpper();
}

QString authTypeName(AuthenticationType type)
{
    switch (type) {
    case AuthenticationType::none: return QStringLiteral("none");
    case AuthenticationType::apiKey: return QStringLiteral("apiKey");
    case AuthenticationType::oauth: return QStringLiteral("oauth");
    case AuthenticationType::basicAuth: return QStringLiteral("basicAuth");
    }
    // Reached only for a value outside the four enumerators.
    return QStringLiteral("none");
}

// The abbreviated date alone, in the user's language.
QString addedText(const QDateTime &dateAdded)
{
    const QLocale locale = QLocale::system();
    // The time is moved to local time first, so the shown day is the user's day; the month name
    // follows the system locale.
    return QStringLiteral("Added: ") + locale.toString(dateAdded.toLocalTime().date(), QStringLiteral("MMM d, yyyy"));
}

template <typename T>
std::optional<T> entry(const QMap<QString, T> &map, const QString &key)
{
    // A missing key gives nullopt, kept apart from an empty list or a false status as ServerState
    // needs.
    const auto it = map.constFind(key);
    return it == map.constEnd() ? std::nullopt : std::optional<T>(*it);
}

} // namespace

MCPIntegrationsScreen::MCPIntegrationsScreen(QObject *parent)
    : MCPIntegrationsScreen(ConfigurationManager::shared(), parent)
{
}

MCPIntegrationsScreen::MCPIntegrationsScreen(ConfigurationManager &configuration, QObject *parent)
    : QObject(parent)
    , m_configuration(configuration)
    , m_debugViewId(QUuid::createUuid().toString(QUuid::WithoutBraces).left(8).toUpper())
{
    // Any change to the configuration's integrations rebuilds the local rows.
    connect(&m_configuration, &ConfigurationManager::integrationsConfigChanged, this, &MCPIntegrationsScreen::rebuild);
    // The rows carry the integrations' icon colours as the palette draws them.
    connect(&ThemeManager::shared(), &ThemeManager::appearanceChanged, this, &MCPIntegrationsScreen::rebuild);
    // Rows exist before any view reads them, even with no service set yet.
    rebuild();
}

MCPIntegrationsScreen::~MCPIntegrationsScreen() = default;

QObject *MCPIntegrationsScreen::serviceObject() const
{
    return m_service.data();
}

void MCPIntegrationsScreen::setService(QObject *service)
{
    auto *remote = qobject_cast<MCPRemoteService *>(service);
    if (remote == m_service)
        return;
    // Cuts every connection from the old service to this screen, so its signals stop rebuilding
    // the rows.
    if (m_service)
        disconnect(m_service, nullptr, this, nullptr);
    m_service = remote;
    if (m_service) {
        for (auto signal : {&MCPRemoteService::availableToolsChanged, &MCPRemoteService::connectionStatusChanged,
                            &MCPRemoteService::connectedIntegrationsChanged,
                            &MCPRemoteService::customIntegrationsChanged})
            connect(m_service, signal, this, &MCPIntegrationsScreen::rebuild);
        // The QPointer is already null when destroyed is handled, so this rebuild drops the gone
        // service's custom rows and cards.
        connect(m_service, &QObject::destroyed, this, &MCPIntegrationsScreen::rebuild);
        connect(m_service, &MCPRemoteService::customListUnreadableChanged, this, &MCPIntegrationsScreen::customListChanged);
        connect(m_service, &QObject::destroyed, this, &MCPIntegrationsScreen::customListChanged);
    }
    // Runs also when the service is cleared, so the rows lose their service state at once.
    rebuild();
    Q_EMIT serviceChanged();
    Q_EMIT customListChanged();
}

void MCPIntegrationsScreen::setSearchText(const QString &text)
{
    if (text == m_searchText)
        return;
    m_searchText = text;
    Q_EMIT searchTextChanged();
    rebuild();
}

int MCPIntegrationsScreen::customCount() const
{
    // Zero without a service.
    return m_service ? int(m_service->customIntegrations().size()) : 0;
}

bool MCPIntegrationsScreen::nothingFound() const
{
    // Only a real search can report nothing found; blank text matches every row, so empty lists
    // then mean there is nothing to list.
    return !m_searchText.trimmed().isEmpty() && m_prebuiltRows.isEmpty() && m_localRows.isEmpty()
        && m_customRows.isEmpty() && m_connectedCards.isEmpty();
}

bool MCPIntegrationsScreen::customListUnreadable() const
{
    return m_service && m_service->customListUnreadable();
}

QString MCPIntegrationsScreen::customListMessage() const
{
    return customListUnreadable() ? MCPRemoteService::unreadableListText() : QString();
}

void MCPIntegrationsScreen::startNewCustomList()
{
    if (m_service)
        m_service->startNewCustomList();
}

// Rows ---------------------------------------------------------------------

QVariantMap MCPIntegrationsScreen::serverRow(const MCPRemoteConfig &config) const
{
    const QString name = config.name;
    ServerState state;
    if (m_service) {
        state.isConnected = m_service->connectedIntegrations().contains(name);
        // Tools and status stay optional so prebuiltStatusLine and connectButtonLabel can tell a
        // missing entry from an empty or false one.
        state.tools = entry(m_service->availableTools(), name);
        state.status = entry(m_service->connectionStatus(), name);
    }
    // Whether a connect is running comes from this screen's attempt map, not from the service.
    state.isConnecting = m_isConnecting.contains(name);
    const QString id = idText(config.id);
    const ConnectLabel label = connectButtonLabel(state.isConnecting, state.status);
    // The badge reads the secret store on every draw, uncached.
    const bool hasToken = m_service && m_service->tokenStore().hasToken(config);
    const QStringList tools = state.tools.value_or(QStringList());
    const bool incomplete = m_service && m_service->connectedIntegrations().value(name).toolListIncomplete;

    QString statusLine;
    // The status kind becomes a string the view switches on.
    switch (prebuiltStatusLine(name, state)) {
    case StatusLine::toolList: statusLine = QStringLiteral("tools"); break;
    case StatusLine::placeholder: statusLine = QStringLiteral("placeholder"); break;
    case StatusLine::zeroTools: statusLine = QStringLiteral("zeroTools"); break;
    case StatusLine::indicatorOnly: statusLine = QStringLiteral("indicator"); break;
    case StatusLine::failed: statusLine = QStringLiteral("failed"); break;
    case StatusLine::none: statusLine = QStringLiteral("none"); break;
    }

    return {
        {QStringLiteral("id"), id},
        {QStringLiteral("name"), name},
        {QStringLiteral("description"), config.description},
        {QStringLiteral("url"), config.url},
        {QStringLiteral("requiresAuth"), config.requiresAuth},
        {QStringLiteral("isCustom"), config.isCustom},
        {QStringLiteral("addedText"), addedText(config.dateAdded)},
        {QStringLiteral("isConnected"), state.isConnected},
        {QStringLiteral("status"), state.status.value_or(false)},
        {QStringLiteral("isConnecting"), state.isConnecting},
        {QStringLiteral("statusLine"), statusLine},
        {QStringLiteral("indicatorText"), connectionIndicatorText(state.status.value_or(false))},
        {QStringLiteral("placeholderText"), tools.value(0)},
        {QStringLiteral("tools"), tools},
        {QStringLiteral("toolsLabel"), toolsAvailableText(tools.size(), incomplete)},
        {QStringLiteral("customToolCount"), customToolCountText(state)},
        {QStringLiteral("expanded"), m_expandedToolLists.value(id, false)},
        {QStringLiteral("authRequired"), config.requiresAuth && !hasToken},
        {QStringLiteral("connectIcon"), label.icon},
        {QStringLiteral("connectText"), label.text},
        {QStringLiteral("showInfoButton"), !state.isConnected && config.requiresAuth},
    };
}

void MCPIntegrationsScreen::rebuild()
{
    const QStringList nothing;
    // Each section passes its own fields; custom rows and connected cards also match on the
    // address.
    auto visible = [this](const QStringList &fields) { return matchesSearch(m_searchText, fields); };

    QVariantList prebuilt;
    for (const MCPRemoteConfig &config : MCPRemoteConfig::prebuiltIntegrations()) {
        if (visible({config.name, config.description}))
            prebuilt.append(serverRow(config));
    }

    QVariantList local;
    for (const IntegrationItem &item : m_configuration.integrationsConfig().integrations) {
        // Coming-soon items are never listed, whatever the search.
        if (item.isComingSoon || !visible({item.name, item.description}))
            continue;
        // setupRequired holds only for an enabled item without a valid key.
        const LocalState state = localState(item.isEnabled, m_configuration.hasValidAPIKey(item));
        local.append(QVariantMap{
            {QStringLiteral("id"), idText(item.id)},
            {QStringLiteral("name"), item.name},
            {QStringLiteral("description"), item.description},
            {QStringLiteral("iconName"), item.iconName},
            {QStringLiteral("iconColor"), DesignTokens::readable(item.iconColor, ThemeManager::shared().palette())},
            {QStringLiteral("authType"), authTypeName(item.authType)},
            {QStringLiteral("requiresAPIKey"), item.requiresAPIKey},
            {QStringLiteral("isEnabled"), item.isEnabled},
            {QStringLiteral("setupRequired"), state == LocalState::setupRequired},
            {QStringLiteral("statusText"), item.isEnabled ? QStringLiteral("Connected") : QStringLiteral("Disconnected")},
            {QStringLiteral("item"), QVariant::fromValue(item)},
        });
    }

    QVariantList custom;
    QVariantList connected;
    if (m_service) {
        for (const MCPRemoteConfig &config : m_service->customIntegrations()) {
            if (visible({config.name, config.description, config.url}))
                custom.append(serverRow(config));
        }
        const auto &connections = m_service->connectedIntegrations();
        // Cards follow the service's connected map in key order.
        for (auto it = connections.constBegin(); it != connections.constEnd(); ++it) {
            const QString name = it.key();
            if (!visible({name, it->config.description, it->config.url}))
                continue;
            const std::optional<QStringList> tools = entry(m_service->availableTools(), name);
            // A server without a tool entry gets no chips and a count of 0.
            const ToolChips chips = toolChips(tools.value_or(nothing));
            // A missing status counts as an error.
            const bool healthy = m_service->connectionStatus().value(name, false);
            connected.append(QVariantMap{
                {QStringLiteral("name"), name},
                {QStringLiteral("toolsLabel"), toolsAvailableText(tools ? tools->size() : 0, it->toolListIncomplete)},
                {QStringLiteral("healthy"), healthy},
                {QStringLiteral("healthText"), healthy ? QStringLiteral("Healthy") : QStringLiteral("Error")},
                {QStringLiteral("url"), it->config.url},
                {QStringLiteral("chips"), chips.shown},
                {QStringLiteral("moreText"), chips.more},
            });
        }
    }

    // The views draw every row anew on a change: nothing changed, nothing drawn.
    if (prebuilt == m_prebuiltRows && local == m_localRows && custom == m_customRows && connected == m_connectedCards)
        return;
    // The debug lines print only when the card list changed, once for every card in the new list.
    if (connected != m_connectedCards) {
        for (const QVariant &card : std::as_const(connected))
            printConnectedCardLines(card.toMap().value(QStringLiteral("name")).toString());
    }
    // Stored only after the comparison above, so the next rebuild compares against what the views
    // last got.
    m_prebuiltRows = prebuilt;
    m_localRows = local;
    m_customRows = custom;
    m_connectedCards = connected;
    Q_EMIT rowsChanged();
}

void MCPIntegrationsScreen::printConnectedCardLines(const QString &name) const
{
    // Only reached from rebuild with cards present, which needs a service, so m_service is not
    // checked here.
    const auto tools = entry(m_service->availableTools(), name);
    if (tools)
        Console::print(QStringLiteral("🔧 DEBUG: %1 has %2 tools: %3")
                           .arg(name, QString::number(tools->size()), IntegrationsLog::list(*tools)));
    else
        Console::print(QStringLiteral("🔧 DEBUG: %1 has no tools in availableTools dictionary").arg(name));
    // A server missing from the connected map gives an empty list.
    const QStringList connectionTools = m_service->connectedIntegrations().value(name).toolNames;
    Console::print(QStringLiteral("🔧 DEBUG: %1 connection.toolNames: %2").arg(name, IntegrationsLog::list(connectionTools)));
}

void MCPIntegrationsScreen::appeared()
{
    const QString prefix = QStringLiteral("🔗 MCPIntegrationsView[") + m_debugViewId + QStringLiteral("]: ");
    Console::print(prefix + QStringLiteral("Appeared"));
    // Without a service only "none" is logged.
    if (!m_service) {
        Console::print(prefix + QStringLiteral("Using MCP Service instance: none"));
        return;
    }
    Console::print(prefix + QStringLiteral("Using MCP Service instance: ") + IntegrationsLog::identity(m_service));
    Console::print(prefix + QStringLiteral("Connected integrations: ")
                   + IntegrationsLog::list(m_service->connectedIntegrations().keys()));
    Console::print(prefix + QStringLiteral("Connection status: ") + IntegrationsLog::map(m_service->connectionStatus()));
}

// Remote servers -------------------------------------------------------------

std::optional<MCPRemoteConfig> MCPIntegrationsScreen::findServer(const QString &name) const
{
    // Pre-built servers are searched first, so a custom server with a pre-built server's name is
    // never found by name.
    for (const MCPRemoteConfig &config : MCPRemoteConfig::prebuiltIntegrations()) {
        if (config.name == name)
            return config;
    }
    if (m_service) {
        for (const MCPRemoteConfig &config : m_service->customIntegrations()) {
            if (config.name == name)
                return config;
        }
    }
    return std::nullopt;
}

void MCPIntegrationsScreen::connectServer(const QString &name)
{
    const std::optional<MCPRemoteConfig> config = findServer(name);
    // Nothing happens without a service, for an unknown name, or while an attempt for that name
    // runs.
    if (!m_service || !config || m_isConnecting.contains(name))
        return;
    // The counter only grows, so attempts differ: connect A gets 1, cancel, connect A again gets
    // 2.
    const quint64 attempt = ++m_nextAttempt;
    m_isConnecting.insert(name, attempt);
    rebuild();

    // Clears the spinner only if this attempt is still the current one for the name; in the
    // example, attempt 1 finishing leaves attempt 2's entry alone. It returns whether the attempt
    // had been cancelled, removing that mark.
    auto finish = [this, name, attempt] {
        if (m_isConnecting.value(name) == attempt) {
            m_isConnecting.remove(name);
            rebuild();
        }
        return m_cancelledAttempts.remove(attempt);
    };
    MCPFutures::whenFinished(
        m_service->connectToIntegration(*config), this,
        [this, name, finish] {
            if (finish()) {
                // Cancelled too late to stop it: the user asked not to be connected.
                if (m_service)
                    m_service->disconnectFromIntegration(name);
                return;
            }
            // A connect that succeeded clears any earlier error alert.
            setLastError(std::nullopt);
        },
        [this, name, finish](std::exception_ptr error) {
            if (finish())
                return;
            // The error is stored even for OAuth; it then opens the info alert and the generic
            // error stays hidden.
            const QString description = readable(error);
            setLastError(description);
            if (description.contains(oauthRequiredPhrase)) {
                m_showingOAuthInfo = name;
                Q_EMIT alertsChanged();
            }
        });
}

void MCPIntegrationsScreen::cancelConnect(const QString &name)
{
    const auto it = m_isConnecting.constFind(name);
    if (it == m_isConnecting.constEnd())
        return;
    // The attempt is marked cancelled so its late result is undone or ignored, and its entry goes
    // at once so the button stops spinning.
    m_cancelledAttempts.insert(*it);
    m_isConnecting.erase(it);
    // Also stops an OAuth sign-in the service may have started for this server.
    if (m_service)
        m_service->cancelOAuthAuthentication(name);
    rebuild();
}

void MCPIntegrationsScreen::disconnectServer(const QString &name)
{
    // No rebuild here; the service's change signals bring the row up to date.
    if (m_service)
        m_service->disconnectFromIntegration(name);
}

void MCPIntegrationsScreen::refresh()
{
    if (m_service)
        m_service->checkConnectionHealth();
}

void MCPIntegrationsScreen::removeServer(const QString &id)
{
    if (!m_service)
        return;
    for (const MCPRemoteConfig &config : m_service->customIntegrations()) {
        // Only custom servers can be removed; a running connect is cancelled first so its late
        // success is undone rather than left connected.
        if (idText(config.id) == id.toUpper()) {
            if (m_isConnecting.contains(config.name))
                cancelConnect(config.name);
            m_service->removeCustomIntegration(config);
            return;
        }
    }
}

void MCPIntegrationsScreen::toggleToolList(const QString &id)
{
    // A missing entry counts as collapsed, so the first toggle expands.
    m_expandedToolLists.insert(id, !m_expandedToolLists.value(id, false));
    rebuild();
}

void MCPIntegrationsScreen::openOAuthInfo(const QString &name)
{
    m_showingOAuthInfo = name;
    Q_EMIT alertsChanged();
}

void MCPIntegrationsScreen::closeOAuthInfo()
{
    // Emits only when an info alert was showing.
    if (m_showingOAuthInfo.isEmpty())
        return;
    m_showingOAuthInfo.clear();
    Q_EMIT alertsChanged();
}

void MCPIntegrationsScreen::setLastError(const std::optional<QString> &error)
{
    m_lastError = error;
    Q_EMIT alertsChanged();
}

bool MCPIntegrationsScreen::showingConnectError() const
{
    // An OAuth error is kept but not shown here; the info alert covers it.
    return m_lastError && !m_lastError->contains(oauthRequiredPhrase);
}

void MCPIntegrationsScreen::dismissConnectError()
{
    setLastError(std::nullopt);
}

QString MCPIntegrationsScreen::errorMessageText() const
{
    // The add error's text, "Unknown error" when none was stored.
    return m_errorMessage.value_or(QStringLiteral("Unknown error"));
}

void MCPIntegrationsScreen::dismissAddError()
{
    m_showingError = false;
    Q_EMIT alertsChanged();
}

// The add sheet ----------------------------------------------------------------

void MCPIntegrationsScreen::openAddSheet()
{
    m_showingCustomIntegration = true;
    Q_EMIT addSheetChanged();
}

void MCPIntegrationsScreen::setCustomName(const QString &name)
{
    if (name == m_customName)
        return;
    m_customName = name;
    Q_EMIT addSheetChanged();
}

void MCPIntegrationsScreen::setCustomURL(const QString &url)
{
    if (url == m_customURL)
        return;
    m_customURL = url;
    const URLFeedback feedback = urlFeedback(url);
    m_urlValidationMessage = feedback.message;
    m_urlValidationColor = colorName(feedback.color);
    Q_EMIT addSheetChanged();
}

void MCPIntegrationsScreen::setCustomDescription(const QString &description)
{
    if (description == m_customDescription)
        return;
    m_customDescription = description;
    Q_EMIT addSheetChanged();
}

void MCPIntegrationsScreen::setCustomRequiresAuth(bool requiresAuth)
{
    if (requiresAuth == m_customRequiresAuth)
        return;
    m_customRequiresAuth = requiresAuth;
    Q_EMIT addSheetChanged();
}

bool MCPIntegrationsScreen::canAdd() const
{
    // The colour is held as a name for the view, so it is mapped back; any other name counts as
    // red.
    const FeedbackColor color = m_urlValidationColor == QLatin1String("orange") ? FeedbackColor::orange
        : m_urlValidationColor == QLatin1String("green")                      ? FeedbackColor::green
                                                                                : FeedbackColor::red;
    return IntegrationRows::canAdd(m_customName, m_customURL, m_urlValidationMessage, color);
}

void MCPIntegrationsScreen::resetForm()
{
    // The colour stays: it only shows with a message.
    m_customName.clear();
    m_customURL.clear();
    m_customDescription.clear();
    // Requires-auth goes back to its default of on.
    m_customRequiresAuth = true;
    m_urlValidationMessage.reset();
}

void MCPIntegrationsScreen::cancelAddSheet()
{
    m_showingCustomIntegration = false;
    // Cancel also clears the form, while closeAddSheet keeps what was typed.
    resetForm();
    Q_EMIT addSheetChanged();
}

void MCPIntegrationsScreen::closeAddSheet()
{
    // Emits only when the sheet was open.
    if (!m_showingCustomIntegration)
        return;
    m_showingCustomIntegration = false;
    Q_EMIT addSheetChanged();
}

bool MCPIntegrationsScreen::add()
{
    // Refused without a service, when the sheet is closed, or when canAdd fails.
    if (!m_service || !m_showingCustomIntegration || !canAdd())
        return false;
    try {
        m_service->addCustomIntegration(m_customName, m_customURL, m_customRequiresAuth,
                                        descriptionOrDefault(m_customDescription));
    } catch (...) {
        // A failure shows the add-error alert and leaves the sheet open with its fields, so the
        // user can correct them.
        m_errorMessage = readable(std::current_exception());
        m_showingError = true;
        Q_EMIT alertsChanged();
        return false;
    }
    m_showingCustomIntegration = false;
    resetForm();
    Q_EMIT addSheetChanged();
    return true;
}

// Local integrations -------------------------------------------------------------

bool MCPIntegrationsScreen::setIntegrationEnabled(const QString &id, bool enabled)
{
    // Works on a copy: the edited item is written back as a whole configuration, then saved.
    IntegrationsConfig config = m_configuration.integrationsConfig();
    for (IntegrationItem &item : config.integrations) {
        if (idText(item.id) != id.toUpper())
            continue;
        item.isEnabled = enabled;
        m_configuration.setIntegrationsConfig(config);
        m_configuration.saveConfiguration();
        return true;
    }
    // An unknown id changes and saves nothing.
    return false;
}

void MCPIntegrationsScreen::configure(const QString &id)
{
    // The row is taken from the last built local rows, so an item hidden by the search cannot be
    // opened until it is visible again.
    for (const QVariant &row : std::as_const(m_localRows)) {
        const QVariantMap map = row.toMap();
        if (map.value(QStringLiteral("id")).toString() == id.toUpper()) {
            m_configuringIntegration = map;
            Q_EMIT configuringIntegrationChanged();
            return;
        }
    }
}

void MCPIntegrationsScreen::configurationCompleted(bool success)
{
    if (m_configuringIntegration.isEmpty())
        return;
    // On success the configuration's own change signal is emitted, so every listener, this
    // screen's rebuild included, rereads the key state.
    if (success)
        Q_EMIT m_configuration.integrationsConfigChanged();
    m_configuringIntegration.clear();
    Q_EMIT configuringIntegrationChanged();
}

void MCPIntegrationsScreen::configurationDismissed()
{
    if (m_configuringIntegration.isEmpty())
        return;
    // Dismissing closes the sheet without touching the configuration.
    m_configuringIntegration.clear();
    Q_EMIT configuringIntegrationChanged();
}
