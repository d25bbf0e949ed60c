#pragma once

#include "session/zudisummary.h"
#include "ui/livecall/copyfeedback.h"
#include "ui/livecall/liveanalysistab.h"
#include "ui/livecall/markdownexport.h"

#include <QList>
#include <QVariantList>

// The Actions tab: the action items of the backend's current analysis as
// cards with their priority, assignee and deadline, and their copy as
// Markdown.
class ActionsTabModel : public LiveAnalysisTab
{
    Q_OBJECT
    QML_ELEMENT
    // One map per item, in the analysis' order: id, description, assignee,
    // hasAssignee, deadline, hasDeadline, priorityLabel, priorityMarker,
    // priorityColor.
    Q_PROPERTY(QVariantList actionItems READ cards NOTIFY changed)
    Q_PROPERTY(bool hasActionItems READ hasActionItems NOTIFY changed)
    Q_PROPERTY(CopyFeedback *copyFeedback READ copyFeedback CONSTANT)

public:
    explicit ActionsTabModel(QObject *parent = nullptr);
    ActionsTabModel(Theme &theme, StatusColors &colors, QObject *parent = nullptr);

    // The current analysis' items; none while a link is missing.
    QList<ActionItem> actionItems() const;
    bool hasActionItems() const { return !actionItems().isEmpty(); }
    QVariantList cards() const;
    CopyFeedback *copyFeedback() const { return m_copyFeedback; }

    void setStamp(MarkdownExport::Stamp stamp) { m_stamp = std::move(stamp); }
    Q_INVOKABLE void copyActionItems();

private:
    CopyFeedback *m_copyFeedback;
    MarkdownExport::Stamp m_stamp;
};
