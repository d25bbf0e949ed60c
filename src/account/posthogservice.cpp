/*
 * Sends analytics through one client behind an initialised flag that every operation but
 * initialize checks. initialize takes the project key from the POSTHOG_API_KEY environment
 * variable or else from settings, and configures the client only when a key was found. Each track
 * method builds a fixed event name and property map and goes through capture. Logging out captures
 * its event before resetting the client.
 */
#include "account/posthogservice.h"

#include "platform/analyticsclient.h"
#include "platform/appinfo.h"
#include "platform/console.h"
#include "platform/endpoints.h"
#include "platform/processwide.h"

#include <QSettings>

namespace {
constexpr int quitFlushTimeoutMs = 3000;
}

// A null client means the process-wide AnalyticsClient; the service stores the pointer and does
// not own it.
PostHogService::PostHogService(AnalyticsClient *client, QObject *parent)
    : QObject(parent), m_client(client ? client : &AnalyticsClient::shared())
{
}

PostHogService &PostHogService::shared()
{
    // Created on first call and not destroyed by this code; QML's create() hands out this same
    // instance.
    static PostHogService *instance = new PostHogService(nullptr);
    return *instance;
}

PostHogService *PostHogService::create(QQmlEngine *, QJSEngine *)
{
    return sharedForQml(shared());
}

bool PostHogService::guard() const
{
    // The warning is printed on every guarded call made before initialize.
    if (!m_isInitialized)
        Console::print(QStringLiteral("⚠️ PostHog not initialized. Zudi initialize() first."));
    return m_isInitialized;
}

void PostHogService::initialize()
{
    if (m_isInitialized)
        return;
    // The flag is set before the key lookup, so a missing key is not looked up again on a later
    // call; the service then counts as initialised with an unconfigured client.
    m_isInitialized = true;

    QString apiKey;
    if (qEnvironmentVariableIsSet("POSTHOG_API_KEY"))
        apiKey = qEnvironmentVariable("POSTHOG_API_KEY");
    else
        apiKey = QSettings().value(QLatin1String(apiKeySetting)).toString();
    if (apiKey.isEmpty()) {
        // The client stays unset, so every event is dropped right here.
        Console::print(QStringLiteral("⚠️ PostHog project key not configured (POSTHOG_API_KEY); analytics events are not sent"));
        return;
    }

    AnalyticsClient::Configuration configuration;
    configuration.apiKey = apiKey;
    configuration.host = Endpoints::analyticsHost().toString();
    configuration.flushAt = flushAt;
    configuration.debug = false;
    m_client->setup(configuration);
    Console::print(QStringLiteral("📊 PostHog initialized for production environment"));
}

void PostHogService::capture(const QString &event, const QVariantMap &properties)
{
    if (guard())
        m_client->capture(event, properties);
}

void PostHogService::trackZudiStarted(const QString &zudiType)
{
    capture(QStringLiteral("Zudi Started"), {{QStringLiteral("zudi_type"), zudiType}});
}

void PostHogService::trackZudiEnded(const QString &zudiType, double duration)
{
    capture(QStringLiteral("Zudi Ended"),
            {{QStringLiteral("duration_seconds"), duration}, {QStringLiteral("zudi_type"), zudiType}});
}

void PostHogService::trackNavigation(const QString &destination)
{
    capture(QStringLiteral("Navigation"), {{QStringLiteral("destination"), destination}});
}

void PostHogService::trackScreenView(const QString &screenName, const QVariantMap &properties)
{
    // screen_name is inserted after copying, so it replaces any caller property of the same name;
    // trackFeatureUsed does the same with feature_name.
    QVariantMap merged = properties;
    merged.insert(QStringLiteral("screen_name"), screenName);
    capture(QStringLiteral("Screen Viewed"), merged);
}

void PostHogService::trackFeatureUsed(const QString &featureName, const QVariantMap &properties)
{
    QVariantMap merged = properties;
    merged.insert(QStringLiteral("feature_name"), featureName);
    capture(QStringLiteral("Feature Used"), merged);
}

void PostHogService::trackAppLaunched()
{
    capture(QStringLiteral("App Launched"), {
                                                {QStringLiteral("app_version"), AppInfo::version().value_or(QStringLiteral("unknown"))},
                                                {QStringLiteral("build_number"), AppInfo::buildNumber().value_or(QStringLiteral("unknown"))},
                                                {QStringLiteral("platform"), QStringLiteral("Linux")},
                                            });
}

void PostHogService::trackUserAuthenticated(const QString &userId, const QString &method)
{
    // identify and capture each check the flag, so an uninitialised call prints the warning twice.
    if (guard())
        m_client->identify(userId);
    capture(QStringLiteral("User Authenticated"), {{QStringLiteral("auth_method"), method}});
}

void PostHogService::trackUserLoggedOut()
{
    // The logout event is captured before reset, so it is sent while the signed-in identity is
    // still set.
    capture(QStringLiteral("User Logged Out"));
    // Checks the flag directly rather than through guard, so only capture prints a warning when
    // uninitialised.
    if (m_isInitialized)
        m_client->reset();
}

void PostHogService::setUserProperties(const QVariantMap &properties)
{
    // identify with the client's current distinct id attaches the properties to whoever is
    // identified now.
    if (guard())
        m_client->identify(m_client->distinctId(), properties);
}

void PostHogService::flushAtQuit()
{
    // Waits at most quitFlushTimeoutMs (3000 ms) so quitting cannot hang on the network.
    if (m_isInitialized)
        m_client->flushAndWait(quitFlushTimeoutMs);
}
