#pragma once

#include <QObject>
#include <QStringList>
#include <QUrl>
#include <QtQml/qqmlregistration.h>
#include <optional>

class UrlOpener;

// The texts of the sheet that explains a remote server's OAuth sign-in, and
// the provider page its button opens.
class OAuthInfo : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString integrationName READ integrationName WRITE setIntegrationName NOTIFY changed)
    // The screen's last connection error; empty when there is none.
    Q_PROPERTY(QString lastError READ lastError WRITE setLastError NOTIFY changed)
    Q_PROPERTY(bool hasDetails READ hasDetails NOTIFY changed)
    Q_PROPERTY(QString summary READ summary NOTIFY changed)
    Q_PROPERTY(QStringList steps READ steps NOTIFY changed)
    Q_PROPERTY(bool hasAuthorizationPage READ hasAuthorizationPage NOTIFY changed)

public:
    explicit OAuthInfo(QObject *parent = nullptr);

    QString integrationName() const { return m_integrationName; }
    void setIntegrationName(const QString &name);
    QString lastError() const { return m_lastError; }
    void setLastError(const QString &error);
    bool hasDetails() const { return !m_lastError.isEmpty(); }
    QString summary() const;
    QStringList steps() const;
    bool hasAuthorizationPage() const { return authorizationURL(m_integrationName).has_value(); }

    // The provider's page for a server name: seven providers known by name
    // (any case), else the preset of exactly that name with "/sse" replaced
    // by "/authorize"; nothing otherwise.
    static std::optional<QUrl> authorizationURL(const QString &integrationName);

    // Opens the page when there is one; the sheet stays open either way.
    Q_INVOKABLE void openAuthenticationPage();

    // The desktop's opener (LUMENQUAY_URL_OPENER honoured) unless set.
    void setOpener(UrlOpener *opener) { m_opener = opener; }

Q_SIGNALS:
    void changed();

private:
    QString m_integrationName;
    QString m_lastError;
    UrlOpener *m_opener = nullptr;
};
