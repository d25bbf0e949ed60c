#pragma once

#include <QHash>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <optional>

class ConfigurationManager;
class MCPRemoteService;
struct MCPRemoteConfig;

// The state and actions of the integrations screen: the rows of the preset and
// custom remote servers, the cards of the connected ones, the rows of the
// local integrations, the add sheet and the alerts and sheets the actions open.
// The views only lay out what it publishes.
class MCPIntegrationsScreen : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // The signed-in session's MCPRemoteService (the container hands it over
    // as its tool-service base).
    Q_PROPERTY(QObject *service READ serviceObject WRITE setService NOTIFY serviceChanged)
    // Narrows every list of the screen; empty shows everything.
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY searchTextChanged)
    Q_PROPERTY(QString debugViewId READ debugViewId CONSTANT)

    Q_PROPERTY(QVariantList prebuiltRows READ prebuiltRows NOTIFY rowsChanged)
    Q_PROPERTY(QVariantList localRows READ localRows NOTIFY rowsChanged)
    Q_PROPERTY(QVariantList customRows READ customRows NOTIFY rowsChanged)
    Q_PROPERTY(QVariantList connectedCards READ connectedCards NOTIFY rowsChanged)
    // Every custom server, whatever the search shows.
    Q_PROPERTY(int customCount READ customCount NOTIFY rowsChanged)
    Q_PROPERTY(bool hasCustom READ hasCustom NOTIFY rowsChanged)
    Q_PROPERTY(bool hasConnected READ hasConnected NOTIFY rowsChanged)
    Q_PROPERTY(bool nothingFound READ nothingFound NOTIFY rowsChanged)
    // The stored list of custom servers could not be read: what happened and
    // what it means, for the notice with "Start a New List".
    Q_PROPERTY(bool customListUnreadable READ customListUnreadable NOTIFY customListChanged)
    Q_PROPERTY(QString customListMessage READ customListMessage NOTIFY customListChanged)

    // The add sheet.
    Q_PROPERTY(bool showingCustomIntegration READ showingCustomIntegration NOTIFY addSheetChanged)
    Q_PROPERTY(QString customName READ customName WRITE setCustomName NOTIFY addSheetChanged)
    Q_PROPERTY(QString customURL READ customURL WRITE setCustomURL NOTIFY addSheetChanged)
    Q_PROPERTY(QString customDescription READ customDescription WRITE setCustomDescription NOTIFY addSheetChanged)
    Q_PROPERTY(bool customRequiresAuth READ customRequiresAuth WRITE setCustomRequiresAuth NOTIFY addSheetChanged)
    Q_PROPERTY(QString urlValidationMessage READ urlValidationMessage NOTIFY addSheetChanged)
    Q_PROPERTY(bool hasURLValidationMessage READ hasURLValidationMessage NOTIFY addSheetChanged)
    // "red", "orange" or "green".
    Q_PROPERTY(QString urlValidationColor READ urlValidationColor NOTIFY addSheetChanged)
    Q_PROPERTY(bool canAdd READ canAdd NOTIFY addSheetChanged)

    // The alert of a refused add.
    Q_PROPERTY(bool showingError READ showingError NOTIFY alertsChanged)
    Q_PROPERTY(QString errorMessage READ errorMessageText NOTIFY alertsChanged)
    // The alert of a failed connect, and the OAuth information sheet.
    Q_PROPERTY(QString lastError READ lastErrorText NOTIFY alertsChanged)
    Q_PROPERTY(bool hasLastError READ hasLastError NOTIFY alertsChanged)
    Q_PROPERTY(bool showingConnectError READ showingConnectError NOTIFY alertsChanged)
    Q_PROPERTY(QString showingOAuthInfo READ showingOAuthInfo NOTIFY alertsChanged)

    // The local integration whose configuration sheet is open (see localRows
    // for its keys); empty when none is.
    Q_PROPERTY(QVariantMap configuringIntegration READ configuringIntegration NOTIFY configuringIntegrationChanged)
    Q_PROPERTY(bool isConfiguring READ isConfiguring NOTIFY configuringIntegrationChanged)

public:
    explicit MCPIntegrationsScreen(QObject *parent = nullptr);
    // Tests hand over the configuration; the app uses the shared one.
    explicit MCPIntegrationsScreen(ConfigurationManager &configuration, QObject *parent = nullptr);
    ~MCPIntegrationsScreen() override;

    QObject *serviceObject() const;
    MCPRemoteService *service() const { return m_service; }
    void setService(QObject *service);
    QString searchText() const { return m_searchText; }
    void setSearchText(const QString &text);
    QString debugViewId() const { return m_debugViewId; }

    QVariantList prebuiltRows() const { return m_prebuiltRows; }
    QVariantList localRows() const { return m_localRows; }
    QVariantList customRows() const { return m_customRows; }
    QVariantList connectedCards() const { return m_connectedCards; }
    int customCount() const;
    bool hasCustom() const { return !m_customRows.isEmpty(); }
    bool hasConnected() const { return !m_connectedCards.isEmpty(); }
    bool nothingFound() const;
    bool customListUnreadable() const;
    QString customListMessage() const;

    bool showingCustomIntegration() const { return m_showingCustomIntegration; }
    QString customName() const { return m_customName; }
    void setCustomName(const QString &name);
    QString customURL() const { return m_customURL; }
    // Validates the address as it is typed.
    void setCustomURL(const QString &url);
    QString customDescription() const { return m_customDescription; }
    void setCustomDescription(const QString &description);
    bool customRequiresAuth() const { return m_customRequiresAuth; }
    void setCustomRequiresAuth(bool requiresAuth);
    QString urlValidationMessage() const { return m_urlValidationMessage.value_or(QString()); }
    bool hasURLValidationMessage() const { return m_urlValidationMessage.has_value(); }
    QString urlValidationColor() const { return m_urlValidationColor; }
    bool canAdd() const;

    bool showingError() const { return m_showingError; }
    QString errorMessageText() const;
    QString lastErrorText() const { return m_lastError.value_or(QString()); }
    bool hasLastError() const { return m_lastError.has_value(); }
    bool showingConnectError() const;
    QString showingOAuthInfo() const { return m_showingOAuthInfo; }

    QVariantMap configuringIntegration() const { return m_configuringIntegration; }
    bool isConfiguring() const { return !m_configuringIntegration.isEmpty(); }

    // Writes the screen's diagnostic lines.
    Q_INVOKABLE void appeared();

    // Remote servers, by name (presets and custom servers have unique names).
    Q_INVOKABLE void connectServer(const QString &name);
    // Stops the server's connect: its sign-in in the browser ends, the row
    // leaves "Connecting..." and whatever the attempt still does completes
    // nothing and reports nothing.
    Q_INVOKABLE void cancelConnect(const QString &name);
    Q_INVOKABLE void disconnectServer(const QString &name);
    Q_INVOKABLE void refresh();
    // Custom servers, by id; the server's token goes with it.
    Q_INVOKABLE void removeServer(const QString &id);
    // Sets the unreadable stored list aside and starts an empty one.
    Q_INVOKABLE void startNewCustomList();
    Q_INVOKABLE void toggleToolList(const QString &id);
    Q_INVOKABLE void openOAuthInfo(const QString &name);
    Q_INVOKABLE void closeOAuthInfo();
    Q_INVOKABLE void dismissConnectError();
    Q_INVOKABLE void dismissAddError();

    Q_INVOKABLE void openAddSheet();
    // Closes the sheet and empties the form; nothing is stored.
    Q_INVOKABLE void cancelAddSheet();
    // Closed some other way (Escape): the form keeps what was typed.
    Q_INVOKABLE void closeAddSheet();
    // Stores the server; a refusal opens the add alert and keeps the sheet.
    Q_INVOKABLE bool add();

    // Local integrations, by id.
    Q_INVOKABLE bool setIntegrationEnabled(const QString &id, bool enabled);
    Q_INVOKABLE void configure(const QString &id);
    // The configuration sheet finished: a save announces the configuration once.
    Q_INVOKABLE void configurationCompleted(bool success);
    Q_INVOKABLE void configurationDismissed();

Q_SIGNALS:
    void serviceChanged();
    void searchTextChanged();
    void rowsChanged();
    void addSheetChanged();
    void alertsChanged();
    void configuringIntegrationChanged();
    void customListChanged();

private:
    std::optional<MCPRemoteConfig> findServer(const QString &name) const;
    void resetForm();
    void setLastError(const std::optional<QString> &error);
    void rebuild();
    QVariantMap serverRow(const MCPRemoteConfig &config) const;
    void printConnectedCardLines(const QString &name) const;

    ConfigurationManager &m_configuration;
    QPointer<MCPRemoteService> m_service;
    QString m_searchText;
    QString m_debugViewId;

    QVariantList m_prebuiltRows;
    QVariantList m_localRows;
    QVariantList m_customRows;
    QVariantList m_connectedCards;

    // The screen's own connecting set, by name, with the attempt that holds it.
    QHash<QString, quint64> m_isConnecting;
    QSet<quint64> m_cancelledAttempts;
    quint64 m_nextAttempt = 0;
    QMap<QString, bool> m_expandedToolLists;

    bool m_showingCustomIntegration = false;
    QString m_customName;
    QString m_customURL;
    QString m_customDescription;
    bool m_customRequiresAuth = true;
    std::optional<QString> m_urlValidationMessage;
    QString m_urlValidationColor = QStringLiteral("red");

    std::optional<QString> m_errorMessage;
    bool m_showingError = false;
    std::optional<QString> m_lastError;
    QString m_showingOAuthInfo;
    QVariantMap m_configuringIntegration;
};
