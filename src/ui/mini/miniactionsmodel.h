#pragma once

#include "session/zudisummary.h"
#include "ui/livecall/liveanalysistab.h"

#include <QList>
#include <QVariantList>

// The mini window's "Actions" tab: the first four action items of the call's
// analysis with their priority, and how many more there are, or an empty state
// that tells whether a call is live.
class MiniActionsModel : public LiveAnalysisTab
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool hasActionItems READ hasActionItems NOTIFY changed)
    // One map per shown item: id, description, priorityLabel, priorityEmoji, priorityColor.
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
    Q_PROPERTY(QString moreLine READ moreLine NOTIFY changed)
    Q_PROPERTY(QString emptySymbol READ emptySymbol NOTIFY changed)
    Q_PROPERTY(QString emptyText READ emptyText NOTIFY changed)

public:
    explicit MiniActionsModel(QObject *parent = nullptr);
    MiniActionsModel(Theme &theme, StatusColors &colors, QObject *parent = nullptr);

    bool hasActionItems() const { return !actionItems().isEmpty(); }
    QVariantList rows() const;
    QString moreLine() const;
    QString emptySymbol() const;
    QString emptyText() const;

private:
    QList<ActionItem> actionItems() const;
};
