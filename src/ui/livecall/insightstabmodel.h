#pragma once

#include "ui/livecall/liveanalysistab.h"

#include <QString>
#include <QVariantList>

// The Insights tab: while a call is live, the backend's sentiment, the first
// three speakers and a few call metrics.
class InsightsTabModel : public LiveAnalysisTab
{
    Q_OBJECT
    QML_ELEMENT
    // Before and after a call: the placeholder.
    Q_PROPERTY(bool showsPlaceholder READ showsPlaceholder NOTIFY changed)
    // During a call whose analysis cannot be reached yet.
    Q_PROPERTY(bool showsInitializing READ showsInitializing NOTIFY changed)
    // During a call: the cards.
    Q_PROPERTY(bool showsCards READ showsCards NOTIFY changed)
    // The sentiment card, once the backend's first analysis arrived.
    Q_PROPERTY(bool showsSentiment READ showsSentiment NOTIFY changed)
    Q_PROPERTY(QString sentimentSymbol READ sentimentSymbol NOTIFY changed)
    Q_PROPERTY(QString sentimentLabel READ sentimentLabel NOTIFY changed)
    Q_PROPERTY(QString scoreText READ scoreText NOTIFY changed)
    // One map per shown speaker: name, role, hasRole.
    Q_PROPERTY(QVariantList speakers READ speakers NOTIFY changed)
    Q_PROPERTY(bool showsSpeakers READ showsSpeakers NOTIFY changed)
    // One map per metric row: label, value.
    Q_PROPERTY(QVariantList metrics READ metrics NOTIFY changed)

public:
    explicit InsightsTabModel(QObject *parent = nullptr);
    InsightsTabModel(Theme &theme, StatusColors &colors, QObject *parent = nullptr);

    bool showsPlaceholder() const { return !isLive(); }
    bool showsInitializing() const { return isLive() && !hasSummaryModel(); }
    bool showsCards() const { return isLive() && hasSummaryModel(); }
    bool showsSentiment() const;
    QString sentimentSymbol() const;
    QString sentimentLabel() const;
    QString scoreText() const;
    QVariantList speakers() const;
    bool showsSpeakers() const { return !speakers().isEmpty(); }
    QVariantList metrics() const;
};
