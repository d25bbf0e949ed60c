#pragma once

#include "agent/chatviewmodel.h"
#include "ui/chat/chatpalette.h"

#include <QIdentityProxyModel>
#include <QPointer>
#include <QTimeZone>
#include <QtQml/qqmlregistration.h>

class ThemeManager;

// The chat's messages as the chat box draws them: the records' own roles and,
// worked out here, the bubble's colours, the meta line, which cards a message
// shows, the approval card's texts and whether its buttons take a press, the
// tool call and result cards, and the part of a long text laid out at once.
class ChatMessageRows : public QIdentityProxyModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the chat box")

public:
    enum Role {
        BubbleFillRole = ChatMessageListModel::IsAgentSuggestionRole + 100,
        BubbleBorderRole,
        BubbleTextColorRole,
        TimeTextRole,
        ProcessingTimeTextRole,  // empty when not shown (user messages, no time)
        ShowsApprovalCardRole,
        ApprovalRole,            // {isSuggestion, headerSymbol, headerTitle, explanation, denyText, approveSymbol, approveText}
        DecisionsEnabledRole,    // the card's buttons take a press
        ToolCardsRole,           // [{id, symbol, label, arguments: [{name, value}]}]
        ShowsToolResultsRole,
        ToolResultsTitleRole,    // "Tool Results (2)"
        ToolResultCardsRole,     // [{id, success, statusText, statusSymbol, shortText, previewText, isTruncated, note}]
        ShowsWrenchRole,
        PreviewRole,             // the bubble's text: {text, isTruncated, note}
        EntryIdRole,             // the message's own id, what its card answers with
    };
    Q_ENUM(Role)

    ChatMessageRows(ChatViewModel *chat, ThemeManager &themes, const QTimeZone &timeZone, QObject *parent = nullptr);

    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    ChatViewModel *chat() const { return m_chat; }
    // The whole text of a message or of one of its results, for the reader
    // that shows what a bubble leaves out.
    Q_INVOKABLE QString fullText(int row, const QString &resultId = QString()) const;

private:
    void refreshAll(const QList<int> &roles);

    QPointer<ChatViewModel> m_chat;
    ThemeManager &m_themes;
    QTimeZone m_timeZone;
    ChatPalette m_palette;
};
