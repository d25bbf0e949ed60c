#pragma once

#include "session/summarymodelerror.h"
#include "session/summaryresponses.h"
#include "session/zudisummary.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <optional>

class SocketController;

// The backend's live analysis of the current call, for the screens: the current
// summary with its key points, the analyses delivered with transcripts, the
// backend's latest transcript texts, a processing indicator, a status text and
// the last error. Fed by the backend session; sends the periodic summary
// request back through it.
//
// One per signed-in session; nothing resets it between calls. Published state
// changes on the main thread.
class SummaryModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QStringList summaryPoints READ summaryPoints NOTIFY summaryPointsChanged)
    // A zudiSummary, or null before the first analysis.
    Q_PROPERTY(QVariant currentSummary READ currentSummaryForQml NOTIFY currentSummaryChanged)
    // Invalid until an event updated the model.
    Q_PROPERTY(QDateTime lastUpdated READ lastUpdatedOrInvalid NOTIFY lastUpdatedChanged)
    Q_PROPERTY(bool isProcessing READ isProcessing NOTIFY isProcessingChanged)
    Q_PROPERTY(QString errorMessage READ errorMessageText NOTIFY errorMessageChanged)
    Q_PROPERTY(bool hasErrorMessage READ hasErrorMessage NOTIFY errorMessageChanged)
    Q_PROPERTY(QString connectionStatus READ connectionStatus NOTIFY connectionStatusChanged)
    Q_PROPERTY(QStringList recentTranscriptions READ recentTranscriptions NOTIFY recentTranscriptionsChanged)
    Q_PROPERTY(int summaryHistoryCount READ summaryHistoryCount NOTIFY summaryHistoryChanged)
    Q_PROPERTY(QString summaryText READ summaryText NOTIFY currentSummaryChanged)
    // topic values, the five most important.
    Q_PROPERTY(QVariantList displayTopics READ displayTopicsForQml NOTIFY currentSummaryChanged)
    Q_PROPERTY(QString confidenceText READ confidenceText NOTIFY currentSummaryChanged)
    Q_PROPERTY(QString durationText READ durationText NOTIFY currentSummaryChanged)

public:
    static constexpr int maxRecentTranscriptions = 20;
    static constexpr int maxDisplayTopics = 5;
    // What the live call screen sends every minute.
    static inline const QString periodicSummaryText = QStringLiteral("Periodic summary update");
    static inline const QString keyPointSeparator = QStringLiteral(" • ");

    explicit SummaryModel(QObject *parent = nullptr);
    ~SummaryModel() override;

    // Published state.
    QStringList summaryPoints() const { return m_summaryPoints; }
    const std::optional<ZudiSummary> &currentSummary() const { return m_currentSummary; }
    const std::optional<QDateTime> &lastUpdated() const { return m_lastUpdated; }
    bool isProcessing() const { return m_isProcessing; }
    const std::optional<QString> &errorMessage() const { return m_errorMessage; }
    QString connectionStatus() const { return m_connectionStatus; }
    QStringList recentTranscriptions() const { return m_recentTranscriptions; }
    const QList<EnhancedSummaryResponse> &summaryHistory() const { return m_summaryHistory; }

    // The session controller the periodic request goes through.
    SocketController *socketController() const;
    void setSocketController(SocketController *controller);
    void setConnectionStatus(const QString &status);

    // Event entries, with the first item of the backend's event.
    void handleTranscriptionReceived(const QJsonObject &payload); // "transcriptionReceived"
    void handleSummaryUpdate(const QJsonObject &payload);         // "transcriptionSummary", "accumulated_summary"
    void handleTranscriptionUpdate(const QJsonObject &payload);   // "transcription", "clientTranscriptionProcessed"

    // Builds an analysis from the nested ("summary": {...}) or the flat form.
    // Never fails: what is missing or unusable takes its default, and list
    // elements that do not qualify are skipped.
    static ZudiSummary parseBackendSummary(const QJsonObject &payload);

    // The periodic request: "transcriptionSummary" and a "system" transcript
    // line. A failure ends up in errorMessage.
    Q_INVOKABLE void sendTranscriptionSummary(const QString &text);
    std::optional<SummaryModelError> sendTranscriptionSummaryViaWebSocket(const QString &text);

    // Derived display values.
    QString summaryText() const;
    QList<Topic> displayTopics() const;
    QString confidenceText() const;
    QString durationText() const;

Q_SIGNALS:
    void summaryPointsChanged();
    void currentSummaryChanged();
    void lastUpdatedChanged();
    void isProcessingChanged();
    void errorMessageChanged();
    void connectionStatusChanged();
    void recentTranscriptionsChanged();
    void summaryHistoryChanged();

private:
    template<typename F>
    void onMainThread(F &&work);
    void setSummaryPoints(const QStringList &points);
    void setCurrentSummary(const ZudiSummary &summary);
    void touchLastUpdated();
    void setIsProcessing(bool value);
    void setErrorMessage(const std::optional<QString> &message);

    QVariant currentSummaryForQml() const;
    QDateTime lastUpdatedOrInvalid() const { return m_lastUpdated.value_or(QDateTime()); }
    QString errorMessageText() const { return m_errorMessage.value_or(QString()); }
    bool hasErrorMessage() const { return m_errorMessage.has_value(); }
    int summaryHistoryCount() const { return static_cast<int>(m_summaryHistory.size()); }
    QVariantList displayTopicsForQml() const;

    QStringList m_summaryPoints;
    std::optional<ZudiSummary> m_currentSummary;
    std::optional<QDateTime> m_lastUpdated;
    bool m_isProcessing = false;
    std::optional<QString> m_errorMessage;
    QString m_connectionStatus = QStringLiteral("Disconnected");
    QStringList m_recentTranscriptions;
    QList<EnhancedSummaryResponse> m_summaryHistory;
    QPointer<SocketController> m_socketController;
};
