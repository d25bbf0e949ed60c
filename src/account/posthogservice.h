#pragma once

#include <QObject>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

class AnalyticsClient;
class QJSEngine;
class QQmlEngine;

// The application's gateway to product analytics: named events with
// properties, the signed-in user's identity and properties. Every operation
// but initialize() does nothing except print a warning until the service is
// initialised, which the launch sequence does once.
class PostHogService : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    // Where the project key may come from when POSTHOG_API_KEY is not set; no key is shipped.
    static constexpr auto apiKeySetting = "analytics/posthogApiKey";
    static constexpr int flushAt = 20;

    // Uses the process-wide client unless given one (not owned).
    explicit PostHogService(AnalyticsClient *client, QObject *parent = nullptr);

    static PostHogService &shared();
    static PostHogService *create(QQmlEngine *, QJSEngine *);

    bool isInitialized() const { return m_isInitialized; }
    AnalyticsClient &client() { return *m_client; }

    Q_INVOKABLE void initialize();
    Q_INVOKABLE void capture(const QString &event, const QVariantMap &properties = {});
    Q_INVOKABLE void trackZudiStarted(const QString &zudiType);
    Q_INVOKABLE void trackZudiEnded(const QString &zudiType, double duration);
    Q_INVOKABLE void trackNavigation(const QString &destination);
    Q_INVOKABLE void trackScreenView(const QString &screenName, const QVariantMap &properties = {});
    Q_INVOKABLE void trackFeatureUsed(const QString &featureName, const QVariantMap &properties = {});
    Q_INVOKABLE void trackAppLaunched();
    Q_INVOKABLE void trackUserAuthenticated(const QString &userId, const QString &method);
    Q_INVOKABLE void trackUserLoggedOut();
    Q_INVOKABLE void setUserProperties(const QVariantMap &properties);

    // Sends the queued events before the process ends.
    void flushAtQuit();

private:
    bool guard() const;

    AnalyticsClient *m_client;
    bool m_isInitialized = false;
};
