#pragma once

#include "account/usageresponse.h"

#include <QObject>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <optional>

class AuthenticationService;
class BackendClient;
class KeychainManager;
class QJSEngine;
class QQmlEngine;

// The account's usage of its plan (standard and premium messages, call
// minutes), fetched from GET "/usage" with the stored access token as it is.
// One instance per process; its figures belong to the account signed in when
// they were fetched, so signing out forgets them. A call's start or end makes
// them stale: the usage section fetches again when it is next shown.
class UsageService : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // A usageData, or null before a successful fetch.
    Q_PROPERTY(QVariant currentUsage READ currentUsageVariant NOTIFY currentUsageChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(QString error READ errorText NOTIFY errorChanged)
    Q_PROPERTY(bool hasError READ hasError NOTIFY errorChanged)

public:
    // Creating the service starts the first fetch. Not default-constructible,
    // so that QML takes the shared instance.
    UsageService(KeychainManager &keychain, BackendClient &client, QObject *parent = nullptr);

    static UsageService &shared();
    static UsageService *create(QQmlEngine *, QJSEngine *);

    const std::optional<UsageData> &currentUsage() const { return m_currentUsage; }
    bool isLoading() const { return m_isLoading; }
    const std::optional<QString> &error() const { return m_error; }

    // Starts one fetch unless one is under way; the outcome lands in the
    // published properties.
    Q_INVOKABLE void fetchUsage();
    // The usage section came on screen: fetches unless the figures held are
    // this account's and younger than the last call's start or end.
    Q_INVOKABLE void fetchUsageIfStale();
    bool isStale() const { return !m_currentUsage || m_freshMark < m_staleMark; }

    // A call started or ended: the figures held no longer count it.
    void markStale();
    // The same for the shared instance, when there is one: figures nobody
    // has fetched cannot be stale.
    static void markSharedStale();

    // Drops the figures and the error, and the answer to a fetch still under
    // way, so that the next account never sees this one's usage.
    void forgetAccount();
    // Forgets the account whenever the session signs out.
    void followSession(AuthenticationService &session);

Q_SIGNALS:
    void currentUsageChanged();
    void isLoadingChanged();
    void errorChanged();

private:
    void setCurrentUsage(const std::optional<UsageData> &usage);
    void setIsLoading(bool value);
    void setError(const std::optional<QString> &error);
    QVariant currentUsageVariant() const;
    QString errorText() const { return m_error.value_or(QString()); }
    bool hasError() const { return m_error.has_value(); }

    KeychainManager &m_keychain;
    BackendClient &m_client;
    std::optional<UsageData> m_currentUsage;
    bool m_isLoading = false;
    std::optional<QString> m_error;
    // Answers to fetches started before the last forgetAccount() are dropped.
    quint64 m_account = 0;
    // Counts the calls started or ended; the figures are fresh while the last
    // successful fetch started after the last of them.
    quint64 m_staleMark = 0;
    quint64 m_freshMark = 0;
};
