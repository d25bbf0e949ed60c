#pragma once

#include "ui/livecall/liveanalysistab.h"

#include <QStringList>

// The mini window's "Summary" tab: the first four key points of the call's
// analysis and how many more there are, or an empty state that tells whether
// a call is live. A summary still held after the call stays on screen.
class MiniSummaryModel : public LiveAnalysisTab
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool hasSummary READ hasSummary NOTIFY changed)
    Q_PROPERTY(QStringList keyPoints READ shownKeyPoints NOTIFY changed)
    // Empty while nothing is left out.
    Q_PROPERTY(QString moreLine READ moreLine NOTIFY changed)
    Q_PROPERTY(QString emptySymbol READ emptySymbol NOTIFY changed)
    Q_PROPERTY(QString emptyText READ emptyText NOTIFY changed)

public:
    explicit MiniSummaryModel(QObject *parent = nullptr);
    MiniSummaryModel(Theme &theme, StatusColors &colors, QObject *parent = nullptr);

    bool hasSummary() const;
    QStringList shownKeyPoints() const;
    QString moreLine() const;
    QString emptySymbol() const;
    QString emptyText() const;

private:
    QStringList keyPoints() const;
};
