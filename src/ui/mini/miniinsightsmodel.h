#pragma once

#include "ui/livecall/liveanalysistab.h"

#include <QString>

// The mini window's "Insights" tab: the overall sentiment, the analysis'
// confidence and the number of speakers, or an empty state that tells whether
// a call is live.
class MiniInsightsModel : public LiveAnalysisTab
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool hasSummary READ hasSummary NOTIFY changed)
    Q_PROPERTY(QString sentimentEmoji READ sentimentEmoji NOTIFY changed)
    Q_PROPERTY(QString sentimentLabel READ sentimentLabel NOTIFY changed)
    Q_PROPERTY(QString confidenceText READ confidenceText NOTIFY changed)
    Q_PROPERTY(QString speakerCountText READ speakerCountText NOTIFY changed)
    Q_PROPERTY(QString emptySymbol READ emptySymbol NOTIFY changed)
    Q_PROPERTY(QString emptyText READ emptyText NOTIFY changed)

public:
    explicit MiniInsightsModel(QObject *parent = nullptr);
    MiniInsightsModel(Theme &theme, StatusColors &colors, QObject *parent = nullptr);

    bool hasSummary() const;
    QString sentimentEmoji() const;
    QString sentimentLabel() const;
    QString confidenceText() const;
    QString speakerCountText() const;
    QString emptySymbol() const;
    QString emptyText() const;
};
