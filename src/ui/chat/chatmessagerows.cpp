/*
 * Presents the chat view model's message list to QML row for row, through a QIdentityProxyModel.
 * The source's own roles pass through, and the extra display roles are worked out on each data()
 * call from the ChatMessage at that row, using ChatFormat and the current ChatPalette. Nothing is
 * cached per row. The constructor's connections therefore only emit dataChanged over every row,
 * limited to the roles affected, when the theme or the chat's tool-running or pending-approval
 * state changes. fullText returns the whole text that the preview roles may cut.
 */
#include "ui/chat/chatmessagerows.h"

#include "theme/thememanager.h"
#include "ui/chat/chatformat.h"

#include <QVariantMap>

// chat is dereferenced here, so it must not be null at construction. It is later held in a
// QPointer, and data() and fullText check it.
ChatMessageRows::ChatMessageRows(ChatViewModel *chat, ThemeManager &themes, const QTimeZone &timeZone,
                                 QObject *parent)
    : QIdentityProxyModel(parent),
      m_chat(chat),
      m_themes(themes),
      m_timeZone(timeZone),
      m_palette(ChatPalette::forPalette(themes.palette()))
{
    setSourceModel(chat->messages());
    // A theme change rebuilds the palette and refreshes only the three colour roles, since no
    // other role reads the palette.
    connect(&m_themes, &ThemeManager::appearanceChanged, this, [this] {
        m_palette = ChatPalette::forPalette(m_themes.palette());
        refreshAll({BubbleFillRole, BubbleBorderRole, BubbleTextColorRole});
    });
    // DecisionsEnabledRole reads both isRunningTools and pendingToolApprovals, so a change to
    // either refreshes it.
    connect(chat, &ChatViewModel::isRunningToolsChanged, this, [this] { refreshAll({DecisionsEnabledRole}); });
    connect(chat, &ChatViewModel::pendingToolApprovalsChanged, this, [this] { refreshAll({DecisionsEnabledRole}); });
}

void ChatMessageRows::refreshAll(const QList<int> &roles)
{
    // With no rows, index(rowCount() - 1, 0) would be invalid, so nothing is emitted. Only column
    // 0 is covered.
    if (rowCount() > 0)
        Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, 0), roles);
}

QHash<int, QByteArray> ChatMessageRows::roleNames() const
{
    // Starts from the source's names so that QML sees the record roles and the display roles
    // together.
    QHash<int, QByteArray> names = QIdentityProxyModel::roleNames();
    names.insert({
        {BubbleFillRole, "bubbleFill"},
        {BubbleBorderRole, "bubbleBorder"},
        {BubbleTextColorRole, "bubbleTextColor"},
        {TimeTextRole, "timeText"},
        {ProcessingTimeTextRole, "processingTimeText"},
        {ShowsApprovalCardRole, "showsApprovalCard"},
        {ApprovalRole, "approval"},
        {DecisionsEnabledRole, "decisionsEnabled"},
        {ToolCardsRole, "toolCards"},
        {ShowsToolResultsRole, "showsToolResults"},
        {ToolResultsTitleRole, "toolResultsTitle"},
        {ToolResultCardsRole, "toolResultCards"},
        {ShowsWrenchRole, "showsWrench"},
        {PreviewRole, "preview"},
        {EntryIdRole, "entryId"},
    });
    return names;
}

namespace {
QVariantMap previewMap(const ChatFormat::TextPreview &preview)
{
    // lineCount is left out; cards and bubbles get only the text, the flag and the note.
    return {{QStringLiteral("text"), preview.text},
            {QStringLiteral("isTruncated"), preview.isTruncated},
            {QStringLiteral("note"), preview.note}};
}
} // namespace

QVariant ChatMessageRows::data(const QModelIndex &index, int role) const
{
    // Any role below BubbleFillRole belongs to the source and passes through. So does every role
    // once the chat is gone or the index is invalid.
    if (role < BubbleFillRole || !m_chat || !index.isValid())
        return QIdentityProxyModel::data(index, role);
    const ChatMessageListModel *messages = m_chat->messages();
    // A row the message list no longer holds yields an empty QVariant rather than reading past the
    // end.
    if (index.row() >= messages->count())
        return {};
    const ChatMessage &message = messages->at(index.row());
    // A message without a messageId counts as a plain user or assistant bubble and a permission
    // card, never a suggestion.
    const QString messageId = message.messageId.value_or(QString());

    switch (role) {
    case BubbleFillRole: return m_palette.bubble(message.isFromUser, messageId).fill;
    case BubbleBorderRole: return m_palette.bubble(message.isFromUser, messageId).border;
    case BubbleTextColorRole: return m_palette.bubble(message.isFromUser, messageId).text;
    case TimeTextRole: return ChatFormat::timeText(message.timestamp, m_timeZone);
    case ProcessingTimeTextRole:
        return message.isFromUser ? QString() : ChatFormat::processingTimeText(message.processingTime);
    case ShowsApprovalCardRole:
        // The card needs the pending flag together with both an id to answer with and calls to
        // show.
        return message.isPendingToolApproval && message.messageId.has_value() && message.toolCalls.has_value();
    case ApprovalRole: {
        const ChatFormat::ApprovalPresentation approval = ChatFormat::approvalPresentation(messageId);
        return QVariantMap{{QStringLiteral("isSuggestion"), approval.isSuggestion},
                           {QStringLiteral("headerSymbol"), approval.headerSymbol},
                           {QStringLiteral("headerTitle"), approval.headerTitle},
                           {QStringLiteral("explanation"), approval.explanation},
                           {QStringLiteral("denyText"), approval.denyText},
                           {QStringLiteral("approveSymbol"), approval.approveSymbol},
                           {QStringLiteral("approveText"), approval.approveText}};
    }
    case DecisionsEnabledRole:
        // Only a card whose calls still wait, and none while approved calls run.
        return !m_chat->isRunningTools() && m_chat->pendingToolApprovals().contains(message.id);
    case ToolCardsRole: {
        QVariantList cards;
        for (const ToolZudi &call : message.toolCalls.value_or(QList<ToolZudi>())) {
            const ChatFormat::ToolPresentation tool = ChatFormat::toolPresentation(call.name);
            QVariantList arguments;
            // Arguments arrive already in code-point order of their names, with each value cut to
            // valueLimit.
            for (const ChatFormat::ArgumentLine &line : ChatFormat::argumentLines(call.parameters))
                arguments.append(QVariantMap{{QStringLiteral("name"), line.name}, {QStringLiteral("value"), line.value}});
            cards.append(QVariantMap{{QStringLiteral("id"), call.id},
                                     {QStringLiteral("symbol"), tool.symbol},
                                     {QStringLiteral("label"), tool.label},
                                     {QStringLiteral("arguments"), arguments}});
        }
        return cards;
    }
    case ShowsToolResultsRole: return message.toolResults.has_value() && !message.toolResults->isEmpty();
    case ToolResultsTitleRole:
        // An absent list counts as 0 and gives "Tool Results (0)". ShowsToolResultsRole hides the
        // section in that case.
        return ChatFormat::countedTitle(QStringLiteral("Tool Results"), message.toolResults.value_or(QList<ToolResult>()).size());
    case ToolResultCardsRole: {
        QVariantList cards;
        for (const ToolResult &result : message.toolResults.value_or(QList<ToolResult>())) {
            QVariantMap card = previewMap(ChatFormat::preview(result.result));
            // The preview's "text" key is moved to "previewText". The card then holds previewText,
            // isTruncated and note, plus the fields added below.
            card.insert(QStringLiteral("previewText"), card.take(QStringLiteral("text")));
            card.insert(QStringLiteral("id"), result.id);
            card.insert(QStringLiteral("success"), result.success);
            card.insert(QStringLiteral("statusText"), result.success ? QStringLiteral("Success") : QStringLiteral("Failed"));
            card.insert(QStringLiteral("statusSymbol"),
                        result.success ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("xmark.circle.fill"));
            // shortText is cut separately by grapheme clusters for the closed card, independent of
            // the open card's preview cut.
            card.insert(QStringLiteral("shortText"), ChatFormat::shortResult(result.result));
            cards.append(card);
        }
        return cards;
    }
    case ShowsWrenchRole: return message.toolCalls.has_value() && !message.toolCalls->isEmpty();
    case PreviewRole: return previewMap(ChatFormat::preview(message.body()));
    case EntryIdRole: return message.id;
    default: return {};
    }
}

QString ChatMessageRows::fullText(int row, const QString &resultId) const
{
    // A gone chat or a row out of range gives an empty string.
    if (!m_chat || row < 0 || row >= m_chat->messages()->count())
        return QString();
    const ChatMessage &message = m_chat->messages()->at(row);
    // An empty resultId asks for the message itself and returns content. Otherwise the matching
    // result's text is returned, and an id with no match gives an empty string.
    if (resultId.isEmpty())
        return message.content;
    for (const ToolResult &result : message.toolResults.value_or(QList<ToolResult>())) {
        if (result.id == resultId)
            return result.result;
    }
    return QString();
}
