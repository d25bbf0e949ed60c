#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

class ConfigurationManager;
class MCPRemoteService;

// The integrations page around the MCP screen: it reloads which integrations
// are switched on each time it comes on screen and says so on the console.
class IntegrationsPage : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject *service READ serviceObject WRITE setService NOTIFY serviceChanged)
    Q_PROPERTY(QString debugViewId READ debugViewId CONSTANT)

public:
    explicit IntegrationsPage(QObject *parent = nullptr);
    explicit IntegrationsPage(ConfigurationManager &configuration, QObject *parent = nullptr);

    QObject *serviceObject() const;
    void setService(QObject *service);
    QString debugViewId() const { return m_debugViewId; }

    Q_INVOKABLE void appeared();

Q_SIGNALS:
    void serviceChanged();

private:
    ConfigurationManager &m_configuration;
    QPointer<MCPRemoteService> m_service;
    QString m_debugViewId;
};
