#pragma once

#include "ui/livecall/copyfeedback.h"
#include "ui/livecall/liveanalysistab.h"
#include "ui/livecall/markdownexport.h"

#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <chrono>

// The Summary tab: the live analysis while a call runs (overview, key points,
// the two newest transcript texts, duration, confidence), the copy of it as
// Markdown, and the request for a fresh summary once a minute while the live
// summary is on screen.
//
// There is one request timer per tab: the live summary coming on screen again
// restarts it rather than adding a second one, and it stops when the live
// summary leaves the screen or the call ends.
class SummaryTabModel : public LiveAnalysisTab
{
    Q_OBJECT
    QML_ELEMENT
    // The copy button: there is a usable summary to copy.
    Q_PROPERTY(bool hasSummary READ hasSummary NOTIFY changed)
    Q_PROPERTY(bool showsOverview READ showsOverview NOTIFY changed)
    Q_PROPERTY(QString overview READ overview NOTIFY changed)
    Q_PROPERTY(QStringList keyPoints READ keyPoints NOTIFY changed)
    Q_PROPERTY(QStringList recentActivity READ recentActivity NOTIFY changed)
    Q_PROPERTY(bool showsKeyPoints READ showsKeyPoints NOTIFY changed)
    Q_PROPERTY(bool showsRecentActivity READ showsRecentActivity NOTIFY changed)
    Q_PROPERTY(QString durationText READ durationText NOTIFY changed)
    Q_PROPERTY(QString confidenceText READ confidenceText NOTIFY changed)
    // The "Status" column, once the backend's first analysis arrived.
    Q_PROPERTY(bool showsStatus READ showsStatus NOTIFY changed)
    // Shown in place of the overview while there is none.
    Q_PROPERTY(QString waitingText READ waitingText NOTIFY changed)
    Q_PROPERTY(CopyFeedback *copyFeedback READ copyFeedback CONSTANT)
    Q_PROPERTY(bool isSendingPeriodically READ isSendingPeriodically NOTIFY isSendingPeriodicallyChanged)

public:
    static constexpr std::chrono::milliseconds defaultSendInterval{60000};

    explicit SummaryTabModel(QObject *parent = nullptr);
    SummaryTabModel(Theme &theme, StatusColors &colors, QObject *parent = nullptr);

    bool hasSummary() const;
    bool showsOverview() const { return hasSummary(); }
    QString overview() const;
    QStringList keyPoints() const;
    QStringList recentActivity() const;
    bool showsKeyPoints() const { return !keyPoints().isEmpty(); }
    bool showsRecentActivity() const { return !recentActivity().isEmpty(); }
    QString durationText() const;
    QString confidenceText() const;
    bool showsStatus() const;
    QString waitingText() const;
    CopyFeedback *copyFeedback() const { return m_copyFeedback; }

    void setStamp(MarkdownExport::Stamp stamp) { m_stamp = std::move(stamp); }
    void setSendInterval(std::chrono::milliseconds interval);

    // The live summary came on screen / left it.
    Q_INVOKABLE void startPeriodicUpdates();
    Q_INVOKABLE void stopPeriodicUpdates();
    bool isSendingPeriodically() const { return m_timer.isActive(); }
    // The timer's action: "Periodic summary update" to the analysis model the
    // live summary showed when the timer started.
    void sendPeriodicSummary();

    Q_INVOKABLE void copySummaryToClipboard();

Q_SIGNALS:
    void isSendingPeriodicallyChanged();

private:
    void onChanged();

    CopyFeedback *m_copyFeedback;
    MarkdownExport::Stamp m_stamp;
    QTimer m_timer;
    QPointer<SummaryModel> m_timerModel;
};
